/*
 * Calls a named server function. The call needs a prior sign-in and a base URL compiled into the
 * build. It posts data wrapped as a "data" member, with the ID token as a bearer header, and
 * decodeFunction hands the callback the reply's "result" member.
 */
#include "backend/firebase.h"
#include "backend/reply.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

void Firebase::callServerFunction(
    const QString &name, const QJsonObject &data, FirebaseCallback callback)
{
    if (idToken.isEmpty()) {
        callback(QJsonValue(), u"Effettua prima l'accesso."_s);
        return;
    }

    const QString base = QString::fromUtf8(vomuFunctionsBaseUrl);
    // No host was chosen for this build: there is nowhere to send the token.
    if (base.isEmpty()) {
        callback(QJsonValue(),
            u"URL delle Cloud Functions non configurato. Rigenera EXE indicando "
            u"VOMU_FUNCTIONS_BASE_URL."_s);
        return;
    }

    // name is appended with no separator, so base has to end in "/".
    QNetworkRequest request(QUrl(base + name, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
    const QByteArray body =
        QJsonDocument(QJsonObject { { u"data"_s, data } }).toJson(QJsonDocument::Compact);
    reply::deliver(network.post(request, body), this, reply::decodeFunction, std::move(callback));
}
