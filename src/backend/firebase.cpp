/*
 * Reads apiKey and databaseUrl from the embedded firebase.json once, at construction; ready()
 * tells whether both look usable before any request.
 */
#include "backend/firebase.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

Firebase::Firebase(QObject *parent)
    : QObject(parent)
{
    QFile file(QStringLiteral(":/branding/firebase.json"));
    // A missing resource, or a body that is not a JSON object, leaves both fields empty, so
    // ready() returns false.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
        apiKey = config.value(QStringLiteral("apiKey")).toString();
        databaseUrl = config.value(QStringLiteral("databaseUrl")).toString();
    }
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    databaseUrl.remove(trailingSlashes);
}

Firebase::~Firebase() = default;

bool Firebase::ready() const
{
    if (apiKey.trimmed().isEmpty() || apiKey.startsWith(QStringLiteral("INSERISCI")))
        return false;
    const QUrl url(databaseUrl, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QStringLiteral("https")
        && !url.host(QUrl::FullyDecoded).isEmpty();
}
