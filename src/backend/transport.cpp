/*
 * Carries every JSON request over HTTPS and turns the finished reply into the value and error of a
 * FirebaseCallback. send() checks the URL, encodes the body and starts the operation. deliver()
 * then watches the body size, reads the reply, strips URL queries from the network text and passes
 * everything to a decoder. decode() handles Database and Authentication replies, and
 * decodeFunction() handles callable functions. failureText() keeps a failure from reaching the
 * callback with an empty error.
 */
#include "backend/firebase.h"
#include "backend/reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray encodeBody(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A lone value is written as the only element of an array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Example: 3 gives "[3]", and mid(1, 3 - 2) leaves "3"; a string keeps its quotes, because
    // only the outer brackets are cut.
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue decodeValue(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // A lone value ("null", "true", 3, "text") parses as the first element of an array.
    const QJsonArray wrapped = QJsonDocument::fromJson('[' + body.trimmed() + ']').array();
    return wrapped.isEmpty() ? QJsonValue(QJsonValue::Undefined) : wrapped.first();
}

// A failure must never reach the caller as an empty text, which reads as success.
QString failureText(const QJsonValue &error, bool plainStringCounts, const QString &networkText)
{
    QString text = error.toObject().value(u"message"_s).toString();
    if (text.isEmpty() && plainStringCounts)
        text = error.toString();
    if (text.isEmpty())
        text = networkText;
    if (text.isEmpty())
        text = u"Errore di rete sconosciuto."_s;
    return text;
}

} // namespace

reply::Decoded reply::decode(
    const QByteArray &body, QNetworkReply::NetworkError networkError, const QString &networkText)
{
    const QJsonValue value = decodeValue(body);
    const QJsonObject object = value.toObject();
    // A reply object carrying "error" fails even when the network layer reported no error.
    if (networkError == QNetworkReply::NoError && !object.contains(u"error"_s))
        return { value, QString() };
    // The decoded value is passed on with the failure as well.
    return { value, failureText(object.value(u"error"_s), true, networkText) };
}

reply::Decoded reply::decodeFunction(
    const QByteArray &body, QNetworkReply::NetworkError networkError, const QString &networkText)
{
    // A body that is not an object gives an empty object, so a reply with no network error then
    // succeeds with an undefined result.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue result = object.value(u"result"_s);
    if (networkError == QNetworkReply::NoError && !object.contains(u"error"_s))
        return { result, QString() };
    return { result, failureText(object.value(u"error"_s), false, networkText) };
}

QString reply::withoutQueries(QString text, const QUrl &url)
{
    // The URL's own query first, so that blanks in a decoded path cannot hide it.
    if (url.hasQuery()) {
        // The network text may quote the URL in any of these three spellings, so the query is
        // removed in each.
        for (const auto format : { QUrl::PrettyDecoded, QUrl::FullyEncoded, QUrl::FullyDecoded }) {
            const QString query = url.query(format);
            if (!query.isEmpty())
                text.remove(u'?' + query);
        }
    }
    static const QRegularExpression otherQueries(
        u"([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#]*)\\?[^\\s#]*"_s);
    text.replace(otherQueries, u"\\1"_s);
    return text;
}

void reply::deliver(
    QNetworkReply *reply, QObject *context, Decoder decoder, FirebaseCallback callback)
{
    // The reply buffers its whole body until read: a body past the limit ends the request.
    const auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, tooLarge] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // A Content-Length above the limit, or more buffered bytes than the limit, aborts the
        // reply, which still emits finished() afterwards.
        if (announced > maxBodyBytes || reply->bytesAvailable() > maxBodyBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context,
        [reply, tooLarge, decoder, callback = std::move(callback)] {
            reply->deleteLater(); // never delete a reply inside its own finished()
            QString networkText;
            QByteArray body;
            // After abort() the body stays unread. The decoder sees an empty body and a code other
            // than NoError, so failureText falls through to this text.
            if (*tooLarge) {
                networkText = u"Risposta del server troppo grande."_s;
            } else {
                // Both the requested URL and the reply's final URL are stripped, since the text
                // may quote either one.
                networkText = withoutQueries(
                    withoutQueries(reply->errorString(), reply->request().url()), reply->url());
                body = reply->readAll();
            }
            const auto [value, error] = decoder(body, reply->error(), networkText);
            callback(value, error);
        });
}

void Firebase::send(QNetworkAccessManager::Operation operation, QUrl url, QJsonValue value,
    FirebaseCallback callback)
{
    if (!url.isValid() || url.scheme() != u"https"_s || url.host(QUrl::FullyDecoded).isEmpty()) {
        // The query carries the API key or the ID token.
        callback(QJsonValue(), u"URL HTTPS non valido: "_s + url.toString(QUrl::RemoveQuery));
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // GET and DELETE take no body, so for them this encoding goes unused.
    const QByteArray body = encodeBody(value);

    QNetworkReply *reply = nullptr;
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        reply = network.get(request);
        break;
    case QNetworkAccessManager::PutOperation:
        reply = network.put(request, body);
        break;
    case QNetworkAccessManager::PostOperation:
        reply = network.post(request, body);
        break;
    case QNetworkAccessManager::DeleteOperation:
        reply = network.deleteResource(request);
        break;
    // Any other operation is answered at once, and no request is made.
    default:
        callback(QJsonValue(), u"Operazione non supportata"_s);
        return;
    }
    reply::deliver(reply, this, reply::decode, std::move(callback));
}
