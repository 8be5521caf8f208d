#include "backend/firebase.h"

#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

void Firebase::database(QNetworkAccessManager::Operation operation, QString path, QJsonValue value,
    FirebaseCallback callback)
{
    const QUrl base(databaseUrl, QUrl::TolerantMode);
    if (!base.isValid() || base.scheme() != u"https"_s || base.host(QUrl::FullyDecoded).isEmpty()) {
        callback(QJsonValue(), u"databaseUrl Firebase incorporato mancante o non valido."_s);
        return;
    }

    // An empty segment comes from an empty user id or trip key: dropped, it would name another
    // node ("users/" + "" is every user's record), so such a path is never sent.
    const QStringList parts = path.split(u'/');
    if (parts.contains(QString())) {
        callback(QJsonValue(), u"Percorso del database non valido: manca un identificativo."_s);
        return;
    }

    // Each key is encoded on its own, so a key holding "?", "#" or "%" stays one key.
    QStringList segments;
    for (const QString &segment : parts)
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    QUrl url(databaseUrl + u'/' + segments.join(u'/') + u".json"_s, QUrl::TolerantMode);
    // Encoded in full: a "+" or "%" left as it is would reach the backend as another token.
    if (!idToken.isEmpty())
        url.setQuery(u"auth="_s + QString::fromLatin1(QUrl::toPercentEncoding(idToken)));
    send(operation, url, value, std::move(callback));
}

void Firebase::get(const QString &path, FirebaseCallback callback)
{
    database(QNetworkAccessManager::GetOperation, path, QJsonValue(), std::move(callback));
}

void Firebase::put(const QString &path, QJsonValue value, FirebaseCallback callback)
{
    database(QNetworkAccessManager::PutOperation, path, value, std::move(callback));
}
