#pragma once

// Reading of backend replies. The decoders are pure, so any bytes can be fed to them without a
// network; deliver() is the one place where a finished reply becomes a callback.

#include "backend/firebase.h"

#include <QByteArray>
#include <QJsonValue>
#include <QNetworkReply>
#include <QString>

class QObject;
class QUrl;

namespace reply {

struct Decoded
{
    QJsonValue value;
    QString error;
};

// Replies are cut off above this size: nothing the backend sends comes close, and a larger
// body would only tie up memory.
constexpr qint64 maxBodyBytes = 32 * 1024 * 1024;

// Database and Authentication replies: an object, an array or a single JSON value. The error
// is error.message, else a string "error", else networkText; empty when the reply succeeded.
Decoded decode(
    const QByteArray &body, QNetworkReply::NetworkError networkError, const QString &networkText);
// Callable function replies: only an object counts and the value is its member "result".
Decoded decodeFunction(
    const QByteArray &body, QNetworkReply::NetworkError networkError, const QString &networkText);

// The network layer quotes request URLs in its texts, and their queries carry the API key or
// the ID token: this leaves out the query of url (in any of its spellings) and of every other
// URL in text.
QString withoutQueries(QString text, const QUrl &url);

using Decoder = Decoded (*)(const QByteArray &, QNetworkReply::NetworkError, const QString &);

// Calls callback once with the decoded reply when it has finished, then releases the reply.
// Nothing is called once context is gone.
void deliver(QNetworkReply *reply, QObject *context, Decoder decoder, FirebaseCallback callback);

} // namespace reply
