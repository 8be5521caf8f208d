// Callable functions on *.cloudfunctions.net: requestVomuServerCode hands out a personal code
// for a server, verifyVomuServerCode checks it and authorises the server for the account.

#include "testbackend.h"
#include "testbackend_p.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace testbackend;

namespace {

// Wraps TestBackend::functionErrorReply as a JSON reply carrying the given HTTP status, so every
// refusal below shares one body shape.
HttpReply functionError(int status, const QString &message, const QString &code)
{
    return jsonReply(status, TestBackend::functionErrorReply(message, code));
}

HttpReply result(const QJsonObject &value)
{
    // A callable function's success puts its value under "result", e.g. {"result":{"sent":true}}.
    return jsonReply(200, jsonText(QJsonObject { { u"result"_qs, value } }));
}

QString codeKey(const QString &localId, const QString &serverId)
{
    // Only the server id is lower-cased, so "u1" with "Srv" and "u1" with "srv" share the key
    // "u1\nsrv", while local ids stay case-sensitive; the newline keeps the two parts apart.
    return localId + u'\n' + serverId.toLower();
}

} // namespace

// The last path segment picks the function. The checks then run in a fixed order: unknown name,
// method and content type, body shape, bearer token, serverId. So a request failing several of
// them gets the earliest error, e.g. 400 before 401.
HttpReply TestBackend::Private::routeFunctions(const RecordedRequest &request)
{
    const QStringList path = segments(request.decodedPath());
    const QString name = path.isEmpty() ? QString() : path.last();
    const bool requestCode = name == u"requestVomuServerCode"_qs;
    // An unknown function answers with an HTML 404 page, not a callable-function error.
    if (!requestCode && name != u"verifyVomuServerCode"_qs) {
        HttpReply reply = jsonReply(404,
            "<!DOCTYPE html>\n<html><body>Function " + name.toUtf8()
                + " does not exist.</body></html>\n");
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    }
    const HttpReply badRequest = functionError(400, u"Bad Request"_qs, u"INVALID_ARGUMENT"_qs);
    if (request.method != "POST"
        || !request.headers.value("content-type").startsWith("application/json"))
        return badRequest;
    const QJsonValue body = request.json();
    // The body must be an object with exactly one member, "data"; {"data":{},"x":1} is refused.
    if (!body.isObject() || body.toObject().size() != 1 || !body.toObject().contains(u"data"_qs))
        return badRequest;

    const QByteArray authorization = request.headers.value("authorization");
    // "Bearer " is seven bytes, so mid(7) is the token; a missing header or an unknown token gives
    // null and then 401.
    User *user = authorization.startsWith("Bearer ")
        ? userByIdToken(QString::fromUtf8(authorization.mid(7)))
        : nullptr;
    if (!user)
        return functionError(401, u"Unauthenticated"_qs, u"UNAUTHENTICATED"_qs);

    // A "data" that is not an object reads as an empty object, so it ends in the serverId error.
    const QJsonObject data = body.toObject().value(u"data"_qs).toObject();
    const QString serverId = data.value(u"serverId"_qs).toString();
    if (serverId.isEmpty())
        return functionError(400, u"serverId is required."_qs, u"INVALID_ARGUMENT"_qs);

    if (requestCode) {
        // Only asking for a code needs a verified e-mail; verifying one does not.
        if (!user->emailVerified)
            return functionError(400, u"The e-mail address of this account is not verified."_qs,
                u"FAILED_PRECONDITION"_qs);
        // bounded(1000000) gives 0 to 999999, padded to six digits, so 4217 becomes "004217". A
        // later request replaces the code stored under the same key.
        const QString code = QStringLiteral("%1").arg(
            QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
        serverCodes.insert(codeKey(user->localId, serverId), code);
        return result({ { u"sent"_qs, true } });
    }

    const QString code = data.value(u"code"_qs).toString();
    const QString expected = serverCodes.value(codeKey(user->localId, serverId));
    // An empty code is refused even when no code was issued, where expected is also empty and
    // would otherwise match.
    if (code.isEmpty() || code != expected)
        return functionError(
            400, u"The code is not valid for this server."_qs, u"INVALID_ARGUMENT"_qs);
    // A code works once: it is dropped after a match but kept after a mismatch.
    serverCodes.remove(codeKey(user->localId, serverId));
    // Marks users/<localId>/servers/<serverId> true in the database tree, using the server id as
    // sent, not lower-cased.
    tree = withValueAt(tree, { u"users"_qs, user->localId, u"servers"_qs, serverId }, true);
    return result({ { u"verified"_qs, true } });
}

// --- TestBackend: Callable functions ------------------------------------------------------

QString TestBackend::serverCode(const QString &localId, const QString &serverId) const
{
    // Empty when no code was issued or after verification used it up.
    return d->serverCodes.value(codeKey(localId, serverId));
}
