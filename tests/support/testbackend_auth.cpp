// Authentication REST v1 on identitytoolkit.googleapis.com, with e-mail enumeration
// protection on (the production default since 2023).

#include "testbackend.h"
#include "testbackend_p.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace testbackend;

namespace {

// Alphabet handed to randomText for the 28-character localIds and the 120-character tail of
// refresh tokens.
const char alphanumeric[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Used as the token's "aud" claim and as the suffix of its "iss" claim.
const QString projectId = QStringLiteral("vomu-test");

// Wraps the canned Authentication error body in a JSON reply that carries the same status, so a
// 400 body goes out with HTTP 400.
HttpReply authError(const QString &message, int code = 400)
{
    return jsonReply(code, TestBackend::authErrorReply(message, code));
}

// Builds the general API error envelope that answers key, routing and JSON problems before any
// account operation runs. It is an "error" object with code, message and status, plus one "errors"
// entry holding message, reason and domain.
HttpReply googleError(
    int code, const QString &message, const QString &reason, const QString &status)
{
    const QJsonObject detail { { u"message"_qs, message }, { u"reason"_qs, reason },
        { u"domain"_qs, u"global"_qs } };
    const QJsonObject error { { u"code"_qs, code }, { u"message"_qs, message },
        { u"errors"_qs, QJsonArray { detail } }, { u"status"_qs, status } };
    return jsonReply(code, QJsonDocument(QJsonObject { { u"error"_qs, error } }).toJson());
}

HttpReply okReply(const QJsonObject &object)
{
    return jsonReply(200, QJsonDocument(object).toJson());
}

// Needs exactly one '@' with at least one character on each side: "a@b" passes, while "@b" and
// "a@b@c" fail. The domain is not checked any further.
bool validEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+$"));
    return pattern.match(email).hasMatch();
}

// URL-safe alphabet with no '=' padding, as each dot-separated part of a JWT needs.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

TestBackend::Private::User &TestBackend::Private::createUser(
    const QString &email, const QString &password)
{
    // Draws new ids until one is free in users, so a collision only costs a retry.
    QString localId;
    do
        localId = randomText(28, alphanumeric);
    while (users.contains(localId));
    User &user = users[localId];
    user.localId = localId;
    // Stored lower-cased so that userByEmail, which lower-cases its query, matches regardless of
    // case. An anonymous signUp stores an empty e-mail here.
    user.email = email.toLower();
    user.password = password;
    // In milliseconds. lookup divides it by 1000 for validSince and also uses it as
    // passwordUpdatedAt.
    user.createdAt = QDateTime::currentMSecsSinceEpoch();
    return user;
}

// Makes a JWT-shaped ID token whose signature is random bytes, so nothing can verify it. Tokens
// are recognised only through idTokenOwners and refreshTokenOwners. Each call appends a new pair,
// and this code leaves the user's earlier tokens in place.
void TestBackend::Private::issueTokens(User &user)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject firebase { { u"sign_in_provider"_qs, u"password"_qs } };
    if (!user.email.isEmpty())
        firebase.insert(
            u"identities"_qs, QJsonObject { { u"email"_qs, QJsonArray { user.email } } });
    // "exp" is 3600 seconds after "iat", matching the expiresIn "3600" that signUp and
    // signInWithPassword return.
    QJsonObject claims { { u"iss"_qs, u"https://securetoken.google.com/"_qs + projectId },
        { u"aud"_qs, projectId }, { u"auth_time"_qs, now }, { u"user_id"_qs, user.localId },
        { u"sub"_qs, user.localId }, { u"iat"_qs, now }, { u"exp"_qs, now + 3600 },
        { u"email_verified"_qs, user.emailVerified }, { u"firebase"_qs, firebase } };
    if (!user.email.isEmpty())
        claims.insert(u"email"_qs, user.email);
    const QByteArray header = R"({"alg":"RS256","kid":"vomu-test","typ":"JWT"})";
    // 64 bytes are filled as 16 random quint32 words.
    QByteArray signature(64, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(
        reinterpret_cast<quint32 *>(signature.data()), signature.size() / 4);
    const QString idToken = QString::fromLatin1(base64Url(header) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(signature));
    const QString refreshToken = u"AMf-"_qs + randomText(120, alphanumeric);
    user.idTokens.append(idToken);
    user.refreshTokens.append(refreshToken);
    // These maps let userByIdToken, and the database's "auth" query check, resolve a token to its
    // account.
    idTokenOwners.insert(idToken, user.localId);
    refreshTokenOwners.insert(refreshToken, user.localId);
    user.lastLoginAt = QDateTime::currentMSecsSinceEpoch();
}

// Returns null when the token is unknown, or when its owner is not in users. A token registered by
// forwardAuth for an account that exists only upstream is one such case.
TestBackend::Private::User *TestBackend::Private::userByIdToken(const QString &token)
{
    const auto owner = idTokenOwners.constFind(token);
    if (owner == idTokenOwners.cend())
        return nullptr;
    const auto user = users.find(*owner);
    return user == users.end() ? nullptr : &*user;
}

// Linear scan. Accounts with an empty e-mail are skipped, so an empty query never matches an
// anonymous account.
TestBackend::Private::User *TestBackend::Private::userByEmail(const QString &email)
{
    const QString wanted = email.toLower();
    for (User &user : users) {
        if (!user.email.isEmpty() && user.email == wanted)
            return &user;
    }
    return nullptr;
}

void TestBackend::Private::routeAuth(const Incoming &in, const Answer &answer)
{
    const RecordedRequest &request = in.request;
    // The "key" query item wins over the x-goog-api-key header. A request with "?key=" and a valid
    // header therefore still ends up with an empty key and gets 403.
    const QString key = request.hasQueryItem(u"key"_qs)
        ? request.queryItem(u"key"_qs)
        : QString::fromUtf8(request.headers.value("x-goog-api-key"));
    // A missing key gives 403 PERMISSION_DENIED, and a wrong one gives 400 INVALID_ARGUMENT.
    if (key.isEmpty()) {
        answer(googleError(403, u"The request is missing a valid API key."_qs, u"forbidden"_qs,
            u"PERMISSION_DENIED"_qs));
        return;
    }
    if (key != TestBackend::apiKey()) {
        answer(googleError(400, u"API key not valid. Please pass a valid API key."_qs,
            u"badRequest"_qs, u"INVALID_ARGUMENT"_qs));
        return;
    }
    const QString prefix = QStringLiteral("/v1/accounts:");
    const QString path = request.decodedPath();
    // Only POST to "/v1/accounts:<op>" is served. For example, "/v1/accounts:signUp" yields op
    // "signUp" below.
    if (request.method != "POST" || !path.startsWith(prefix)) {
        answer(googleError(404, u"Not Found"_qs, u"notFound"_qs, u"NOT_FOUND"_qs));
        return;
    }
    const QJsonValue parsed = request.json();
    // A JSON array, a scalar or an unparsable body all get the same 400 parse error.
    if (!parsed.isObject()) {
        answer(googleError(
            400, u"Invalid JSON payload received."_qs, u"parseError"_qs, u"INVALID_ARGUMENT"_qs));
        return;
    }
    const QJsonObject body = parsed.toObject();
    const QString op = path.mid(prefix.size());
    // An absent or non-string field becomes an empty string, so the checks below treat it as
    // missing.
    const QString email = body.value(u"email"_qs).toString();
    const QString password = body.value(u"password"_qs).toString();

    if (op == u"signUp"_qs) {
        // EMAIL_EXISTS comes before any password check, as the service does it.
        if (!email.isEmpty()) {
            if (!validEmail(email))
                return answer(authError(u"INVALID_EMAIL"_qs));
            if (userByEmail(email))
                return answer(authError(u"EMAIL_EXISTS"_qs));
            if (password.isEmpty())
                return answer(authError(u"MISSING_PASSWORD"_qs));
            // Counts UTF-16 code units, so "12345" is refused and "123456" is accepted.
            if (password.size() < 6)
                return answer(
                    authError(u"WEAK_PASSWORD : Password should be at least 6 characters"_qs));
        } else if (!password.isEmpty()) {
            return answer(authError(u"MISSING_EMAIL"_qs));
        }
        User &user = createUser(email, password);
        issueTokens(user);
        // The tokens returned are the newest ones, just appended by issueTokens.
        QJsonObject reply { { u"kind"_qs, u"identitytoolkit#SignupNewUserResponse"_qs },
            { u"localId"_qs, user.localId }, { u"idToken"_qs, user.idTokens.last() },
            { u"refreshToken"_qs, user.refreshTokens.last() }, { u"expiresIn"_qs, u"3600"_qs } };
        if (!user.email.isEmpty())
            reply.insert(u"email"_qs, user.email);
        return answer(okReply(reply));
    }

    if (op == u"signInWithPassword"_qs) {
        if (email.isEmpty())
            return answer(authError(u"MISSING_EMAIL"_qs));
        if (!validEmail(email))
            return answer(authError(u"INVALID_EMAIL"_qs));
        if (password.isEmpty())
            return answer(authError(u"MISSING_PASSWORD"_qs));
        User *user = userByEmail(email);
        // An unknown address and a wrong password give the same error, so the reply does not tell
        // whether the account exists. The password is compared exactly, while the e-mail is
        // compared case-insensitively.
        if (!user || user->password != password)
            return answer(authError(u"INVALID_LOGIN_CREDENTIALS"_qs));
        issueTokens(*user);
        return answer(okReply({ { u"kind"_qs, u"identitytoolkit#VerifyPasswordResponse"_qs },
            { u"localId"_qs, user->localId }, { u"email"_qs, user->email },
            { u"displayName"_qs, u""_qs }, { u"idToken"_qs, user->idTokens.last() },
            { u"registered"_qs, true }, { u"refreshToken"_qs, user->refreshTokens.last() },
            { u"expiresIn"_qs, u"3600"_qs } }));
    }

    // The account that the body's idToken names; empty when found, else the error.
    const User *user = nullptr;
    // Sets the captured user as a side effect. Callers must check that the returned string is
    // empty before dereferencing user.
    const auto findTokenUser = [&]() -> QString {
        const QString token = body.value(u"idToken"_qs).toString();
        if (token.isEmpty())
            return u"MISSING_ID_TOKEN"_qs;
        user = userByIdToken(token);
        return user ? QString() : u"INVALID_ID_TOKEN"_qs;
    };

    if (op == u"lookup"_qs) {
        if (const QString error = findTokenUser(); !error.isEmpty())
            return answer(authError(error));
        // Timestamps go out as decimal strings, except passwordUpdatedAt, which is a number.
        // lastRefreshAt is the last login as ISO UTC text. passwordHash is a fixed string, not
        // derived from the password.
        QJsonObject entry {
            { u"localId"_qs, user->localId },
            { u"emailVerified"_qs, user->emailVerified },
            { u"passwordHash"_qs, u"UkVEQUNURUQ="_qs },
            { u"passwordUpdatedAt"_qs, double(user->createdAt) },
            { u"validSince"_qs, QString::number(user->createdAt / 1000) },
            { u"createdAt"_qs, QString::number(user->createdAt) },
            { u"lastLoginAt"_qs, QString::number(user->lastLoginAt) },
            { u"lastRefreshAt"_qs,
                QDateTime::fromMSecsSinceEpoch(user->lastLoginAt, Qt::UTC)
                    .toString(Qt::ISODateWithMs) },
        };
        // The e-mail and the password provider entry appear only for accounts that have an e-mail.
        if (!user->email.isEmpty()) {
            entry.insert(u"email"_qs, user->email);
            entry.insert(u"providerUserInfo"_qs,
                QJsonArray { QJsonObject { { u"providerId"_qs, u"password"_qs },
                    { u"email"_qs, user->email }, { u"federatedId"_qs, user->email },
                    { u"rawId"_qs, user->email } } });
        }
        return answer(okReply({ { u"kind"_qs, u"identitytoolkit#GetAccountInfoResponse"_qs },
            { u"users"_qs, QJsonArray { entry } } }));
    }

    if (op == u"sendOobCode"_qs) {
        const QString type = body.value(u"requestType"_qs).toString();
        const QJsonObject sent { { u"kind"_qs,
            u"identitytoolkit#GetOobConfirmationCodeResponse"_qs } };
        // Requires a valid idToken and records that account's stored e-mail, which is empty for an
        // anonymous account, in the list verificationEmails() returns.
        if (type == u"VERIFY_EMAIL"_qs) {
            if (const QString error = findTokenUser(); !error.isEmpty())
                return answer(authError(error));
            verificationEmails.append(user->email);
            QJsonObject reply = sent;
            reply.insert(u"email"_qs, user->email);
            return answer(okReply(reply));
        }
        if (type == u"PASSWORD_RESET"_qs) {
            // With enumeration protection an unknown address is answered like a known one.
            if (email.isEmpty())
                return answer(authError(u"MISSING_EMAIL"_qs));
            // No account is looked up or recorded; the address is only echoed back lower-cased.
            QJsonObject reply = sent;
            reply.insert(u"email"_qs, email.toLower());
            return answer(okReply(reply));
        }
        // An absent requestType gives MISSING_REQ_TYPE, and any other value gives
        // INVALID_REQ_TYPE.
        return answer(authError(type.isEmpty() ? u"MISSING_REQ_TYPE"_qs : u"INVALID_REQ_TYPE"_qs));
    }

    // Any other op under "/v1/accounts:" ends here.
    answer(googleError(404, u"Not Found"_qs, u"notFound"_qs, u"NOT_FOUND"_qs));
}

void TestBackend::Private::forwardAuth(const Incoming &in, const Answer &answer)
{
    // Created on first use and then reused for every forwarded request.
    if (!forwarder) {
        forwarder = std::make_unique<QNetworkAccessManager>();
        forwarder->setProxy(QNetworkProxy::NoProxy); // never back into this proxy
    }
    const RecordedRequest &request = in.request;
    QString base = authForward.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    QString target = base + u"/identitytoolkit.googleapis.com"_qs + request.path;
    if (!request.query.isEmpty())
        target += u'?' + request.query;
    // fromEncoded, because path and query are still percent-encoded as received, so they must not
    // be encoded a second time.
    QNetworkRequest forwarded(QUrl::fromEncoded(target.toUtf8()));
    // A redirect from upstream is relayed to the client as it is, not followed here.
    forwarded.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // These describe the client's connection to this proxy, not the new one. Without a caller-set
    // accept-encoding, QNetworkAccessManager negotiates compression itself and hands back a
    // decoded body.
    static const QList<QByteArray> hopByHop { "host", "content-length", "connection",
        "proxy-connection", "keep-alive", "transfer-encoding", "accept-encoding" };
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        if (!hopByHop.contains(it.key()))
            forwarded.setRawHeader(it.key(), it.value());
    }
    QNetworkReply *reply = forwarder->sendCustomRequest(forwarded, request.method, request.body);
    // Runs asynchronously when upstream answers. Using q as the context object drops the callback
    // if the backend is destroyed first.
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply, answer] {
        reply->deleteLater();
        HttpReply relayed;
        relayed.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP response arrived at all (for example, connection refused), so the
        // client gets a 502 carrying Qt's error text.
        if (relayed.status == 0) {
            relayed.status = 502;
            relayed.contentType = "text/plain";
            relayed.body = reply->errorString().toUtf8();
            answer(relayed);
            return;
        }
        relayed.contentType = reply->rawHeader("Content-Type");
        // Content-Type travels in contentType. The length, encoding and connection headers
        // described the upstream framing of a body that has already been read and decoded.
        static const QList<QByteArray> dropped { "content-type", "content-length",
            "transfer-encoding", "connection", "keep-alive", "content-encoding" };
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            if (!dropped.contains(name.toLower()))
                relayed.headers.append({ name, value });
        }
        relayed.body = reply->readAll();
        // The database takes the emulator's tokens, as the real one takes those of its
        // project's Authentication.
        const QJsonObject account = QJsonDocument::fromJson(relayed.body).object();
        // A successful signUp or signInWithPassword reply carries both fields. Error bodies lack
        // them and register nothing.
        const QString idToken = account.value(u"idToken"_qs).toString();
        const QString localId = account.value(u"localId"_qs).toString();
        if (!idToken.isEmpty() && !localId.isEmpty())
            idTokenOwners.insert(idToken, localId);
        answer(relayed);
    });
}

// --- TestBackend: Authentication -----------------------------------------------------------

QString TestBackend::addUser(const QString &email, const QString &password, bool emailVerified)
{
    // No validation and no tokens: a second call with the same e-mail creates a second account,
    // and localIdOf then returns whichever of the two the hash iteration reaches first.
    Private::User &user = d->createUser(email, password);
    user.emailVerified = emailVerified;
    return user.localId;
}

void TestBackend::setEmailVerified(const QString &localId, bool verified)
{
    // An unknown localId is ignored.
    const auto user = d->users.find(localId);
    if (user != d->users.end())
        user->emailVerified = verified;
}

QString TestBackend::localIdOf(const QString &email) const
{
    const Private::User *user = d->userByEmail(email);
    return user ? user->localId : QString();
}

QStringList TestBackend::idTokensOf(const QString &localId) const
{
    // For an unknown localId, value() yields a default User, so the list is empty.
    return d->users.value(localId).idTokens;
}

QStringList TestBackend::refreshTokensOf(const QString &localId) const
{
    return d->users.value(localId).refreshTokens;
}

QStringList TestBackend::verificationEmails() const
{
    return d->verificationEmails;
}

void TestBackend::forwardAuthenticationTo(const QUrl &emulatorBase)
{
    // Only requests arriving after this call are forwarded.
    d->authForward = emulatorBase;
}
