/*
 * Signs accounts in and up through the Authentication REST endpoints and asks whether the
 * signed-in address is verified. login and registerAccount first check ready() and then share
 * signIn. signIn posts the e-mail and password, and it stores the session in the Firebase object
 * only when the reply carries both a user id and a token. checkVerifiedEmail sends that stored
 * idToken, so it has to follow a successful sign-in. Before one, it fails at once without a
 * request.
 */
#include "backend/firebase.h"

#include <QJsonArray>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

void signIn(Firebase &firebase, const QString &path, const QString &email, const QString &password,
    FirebaseCallback callback)
{
    const QJsonObject body { { u"email"_s, email }, { u"password"_s, password },
        { u"returnSecureToken"_s, true } };
    // The lambda holds firebase by reference, so the session is written into the object whose
    // send() started the request; deliver() uses that object as context, so the lambda does not
    // run once it is gone.
    firebase.send(QNetworkAccessManager::PostOperation, firebase.authenticationUrl(path), body,
        [&firebase, callback = std::move(callback)](const QJsonValue &value, const QString &error) {
            // A failed attempt leaves the earlier sign-in as it was.
            if (!error.isEmpty()) {
                callback(value, error);
                return;
            }
            const QJsonObject account = value.toObject();
            const QString localId = account.value(u"localId"_s).toString();
            const QString idToken = account.value(u"idToken"_s).toString();
            // Without a user id no record path could name the account, without a token no
            // request could act for it: such a reply is no sign-in.
            if (localId.isEmpty() || idToken.isEmpty()) {
                callback(value,
                    u"Risposta di autenticazione incompleta: mancano l'ID utente o il token. "
                    u"Riprova."_s);
                return;
            }
            // All four fields are written only here, after both checks, so the stored id and token
            // always come from one reply; email and refreshToken may still be empty if the reply
            // lacks them.
            firebase.localId = localId;
            firebase.email = account.value(u"email"_s).toString();
            firebase.idToken = idToken;
            firebase.refreshToken = account.value(u"refreshToken"_s).toString();
            callback(value, QString());
        });
}

} // namespace

// path is appended straight after the host, so it must start with "/"; the API key becomes the
// whole query, which send() leaves out of its error texts.
QUrl Firebase::authenticationUrl(const QString &path) const
{
    return QUrl(u"https://identitytoolkit.googleapis.com"_s + path + u"?key="_s + apiKey,
        QUrl::TolerantMode);
}

void Firebase::login(const QString &email, const QString &password, FirebaseCallback callback)
{
    if (!ready()) {
        callback(QJsonValue(),
            u"Configurazione Firebase incorporata mancante o non valida. Rigenera EXE dopo "
            u"aver aggiornato firebase.json."_s);
        return;
    }
    signIn(*this, u"/v1/accounts:signInWithPassword"_s, email, password, std::move(callback));
}

void Firebase::registerAccount(
    const QString &email, const QString &password, FirebaseCallback callback)
{
    if (!ready()) {
        callback(QJsonValue(), u"Configurazione Firebase non valida."_s);
        return;
    }
    signIn(*this, u"/v1/accounts:signUp"_s, email, password, std::move(callback));
}

void Firebase::checkVerifiedEmail(FirebaseCallback callback)
{
    if (idToken.isEmpty()) {
        callback(QJsonValue(), u"Sessione scaduta. Accedi nuovamente."_s);
        return;
    }
    send(QNetworkAccessManager::PostOperation, authenticationUrl(u"/v1/accounts:lookup"_s),
        QJsonObject { { u"idToken"_s, idToken } },
        [callback = std::move(callback)](const QJsonValue &value, const QString &error) {
            if (!error.isEmpty()) {
                callback(QJsonValue(), error);
                return;
            }
            // A missing or empty users array gives an undefined value, which the test below turns
            // into false; an unverified address is a bool false with an empty error, not a
            // failure.
            const QJsonArray users = value.toObject().value(u"users"_s).toArray();
            // Only the JSON bool counts: a string "true" is not a verified address.
            const QJsonValue verified =
                users.isEmpty() ? QJsonValue() : users.first().toObject().value(u"emailVerified"_s);
            callback(QJsonValue(verified.isBool() && verified.toBool()), QString());
        });
}
