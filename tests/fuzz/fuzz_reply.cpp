#include "backend/reply.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

// Input: a byte choosing the network error, a byte choosing the decoder, the spelling of the
// URL and the shape of the network text; then the request URL, a line break, the server's
// reason phrase, a line break and the reply body.
//
// The network text is put together as Qt's network layer does and passes through
// withoutQueries() as the transport does, so the query of the request URL (the API key or
// the ID token) must not reach the error text.

namespace {

const QList<QNetworkReply::NetworkError> networkErrors { QNetworkReply::NoError,
    QNetworkReply::ConnectionRefusedError, QNetworkReply::RemoteHostClosedError,
    QNetworkReply::HostNotFoundError, QNetworkReply::TimeoutError,
    QNetworkReply::OperationCanceledError, QNetworkReply::SslHandshakeFailedError,
    QNetworkReply::ProxyConnectionRefusedError, QNetworkReply::ContentAccessDenied,
    QNetworkReply::ContentNotFoundError, QNetworkReply::AuthenticationRequiredError,
    QNetworkReply::ProtocolFailure, QNetworkReply::InternalServerError,
    QNetworkReply::ServiceUnavailableError, QNetworkReply::UnknownContentError,
    QNetworkReply::UnknownNetworkError, QNetworkReply::ProtocolInvalidOperationError };

// The shapes of the texts Qt's network layer gives, with the URL and the reason phrase.
QString networkTextOf(int shape, const QString &url, const QString &reason)
{
    switch (shape) {
    case 0:
        return u"Error transferring %1 - server replied: %2"_s.arg(url, reason);
    case 1:
        return u"Protocol \"%1\" is unknown"_s.arg(url);
    case 2:
        return u"Connection to %1 closed: %2"_s.arg(url, reason);
    case 3:
        return reason;
    default:
        return QString();
    }
}

QByteArray cutLine(QByteArray &rest)
{
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    return line;
}

// What the reply body offers as error text, by the rules of the decoder in use.
QList<QString> bodyErrorTexts(const QJsonObject &reply, bool plainStringCounts)
{
    const QJsonValue error = reply.value(u"error"_s);
    QList<QString> texts { error.toObject().value(u"message"_s).toString() };
    if (plainStringCounts)
        texts.append(error.toString());
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QNetworkReply::NetworkError networkError = networkErrors[data[0] % networkErrors.size()];
    const bool function = data[1] & 1;
    const int spelling = (data[1] >> 1) % 3;
    const int shape = (data[1] >> 3) % 5;
    QByteArray rest(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    QUrl url(QString::fromUtf8(cutLine(rest)), QUrl::TolerantMode);
    url.setFragment(QString()); // request URLs carry none
    const QString reason = QString::fromUtf8(cutLine(rest));
    const QByteArray body = rest;

    const QString spelled = spelling == 0 ? url.toString()
        : spelling == 1                   ? url.toString(QUrl::FullyEncoded)
                                          : url.toDisplayString();
    const QString networkText = reply::withoutQueries(
        reply::withoutQueries(networkTextOf(shape, spelled, reason), url), url);

    // The query the client put in is gone, whatever the spelling. The reason phrase is the
    // server's own text, so only a reason without '?' can be held to that.
    const QString query = url.query(spelling == 1 ? QUrl::FullyEncoded : QUrl::PrettyDecoded);
    if (!query.isEmpty() && !reason.contains(u'?') && networkText.contains(u'?' + query))
        __builtin_trap();
    // No URL anywhere in the text keeps a query.
    static const QRegularExpression urlWithQuery(u"[A-Za-z][A-Za-z0-9+.-]*://[^\\s?#]*\\?"_s);
    if (networkText.contains(urlWithQuery))
        __builtin_trap();

    const reply::Decoded decoded = function ? reply::decodeFunction(body, networkError, networkText)
                                            : reply::decode(body, networkError, networkText);

    // A failure never reads as success, and success needs a good reply without "error". Both
    // decoders read "error" from the reply object: the value for the database and
    // Authentication, the parsed body for callable functions.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject replyObject = function ? document.object() : decoded.value.toObject();
    const bool failed = networkError != QNetworkReply::NoError || replyObject.contains(u"error"_s);
    if (failed == decoded.error.isEmpty())
        __builtin_trap();
    // The error text comes from the reply, the network text or the fixed fallback, nowhere
    // else.
    if (failed && !bodyErrorTexts(replyObject, !function).contains(decoded.error)
        && decoded.error != networkText && decoded.error != u"Errore di rete sconosciuto."_s)
        __builtin_trap();

    if (function) {
        // Only the "result" member of an object reply is the value.
        const QJsonValue expected = document.object().value(u"result"_s);
        if (decoded.value != expected || decoded.value.type() != expected.type())
            __builtin_trap();
    } else if (document.isObject() || document.isArray()) {
        const QJsonValue expected =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        if (decoded.value != expected)
            __builtin_trap();
    } else if (body.trimmed().isEmpty() && !decoded.value.isUndefined()) {
        __builtin_trap();
    }
    return 0;
}
