/*
 * Exercises TestBackend, which takes over the program's network traffic through an
 * application-wide proxy and an extra trusted CA. It serves a JSON database, account endpoints,
 * callable functions and pictures, and can hold requests or inject faults. QtTest calls init
 * before each slot and cleanup after it, so every slot gets a fresh backend and a fresh
 * QNetworkAccessManager. Requests are built by start and collected by finish into a Result;
 * request joins the two into one blocking round trip. Each data-driven slot reads the rows from
 * its matching _data function through QFETCH.
 */
#include "logcatcher.h"
#include "testbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Copy of a finished reply's outcome, so tests can compare fields after the reply object has been
// scheduled for deletion.
struct Result
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    // Wrapping the body in brackets lets a bare scalar reply such as true or null parse as the
    // single array element. Unparseable text such as {x yields Undefined, which compares unequal
    // to Null.
    QJsonValue json() const
    {
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]");
        return wrapped.isArray() ? wrapped.array().first() : QJsonValue(QJsonValue::Undefined);
    }
};

// Parses expected literals the same way replies are parsed, so both sides of a QCOMPARE come from
// identical conversion; for example "null" becomes a Null value.
QJsonValue json(const QByteArray &text)
{
    return Result { QNetworkReply::NoError, 0, {}, text }.json();
}

// Waits only when the reply is still running, because a spy made after finished was emitted would
// never fire. The wait is capped at 15000 ms.
Result finish(QNetworkReply *reply)
{
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(15000);
    // deleteLater defers deletion to the event loop, so the reply can still be read in the return
    // statement below.
    reply->deleteLater();
    return { reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll() };
}

// Sends any verb, including PUT and DELETE with a body, through sendCustomRequest. It returns at
// once, so callers that need the reply in flight, as holdAndRelease does, call this instead of
// request.
QNetworkReply *start(QNetworkAccessManager &network, const QByteArray &verb, const QString &url,
    const QByteArray &body = {}, const QByteArray &bearer = {})
{
    // The URL is parsed in strict mode so percent escapes in test paths reach the backend exactly
    // as written.
    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    // Content-Type is sent only with a body, and Authorization only when a bearer token is given.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    return network.sendCustomRequest(request, verb, body);
}

// Callers pass paths starting with a slash, such as /a/b.json, which are appended directly to the
// backend's database base.
QString databaseUrl(const QString &path)
{
    return TestBackend::databaseUrl() + path;
}

// A null key drops the whole query, which the missing-key row uses by passing {}. The default
// appends the backend's own key.
QString authUrl(const QString &op, const QString &key = TestBackend::apiKey())
{
    return "https://identitytoolkit.googleapis.com/v1/accounts:"_L1 + op
        + (key.isNull() ? QString() : "?key="_L1 + key);
}

} // namespace

// QtTest runs the private slots in declaration order, with init and cleanup around each one.
class tst_TestBackend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tlsOnlyThroughTestCa_data();
    void tlsOnlyThroughTestCa();
    void globalsRestored();
    void database_data();
    void database();
    void databaseAccess_data();
    void databaseAccess();
    void pushIdsSortByTime();
    void authErrors_data();
    void authErrors();
    void accountLifecycle();
    void serverCodeFlow();
    void holdAndRelease();
    void faults_data();
    void faults();
    void pictures_data();
    void pictures();
    void hugePictureStreamedUntilClientCloses();
    void plainTunnelOnPort80();
    void authenticationForwarded();
    void logCatcherKeepsCaughtTypesOnly();

private:
    // Blocking helper: starts the request on the per-test manager and waits for the Result.
    Result request(const QByteArray &verb, const QString &url, const QByteArray &body = {},
        const QByteArray &bearer = {})
    {
        return finish(start(*network, verb, url, body, bearer));
    }
    // Returns the new account's localId and stores its idToken through the pointer, which must not
    // be null.
    QString signUp(const QString &email, QString *idToken);

    // Owned per test, so hold rules, faults, users and data never leak into the next slot.
    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<QNetworkAccessManager> network;
};

// The backend is created first, so its proxy and CA (checked in globalsRestored) are already in
// place when the manager is made.
void tst_TestBackend::init()
{
    backend = std::make_unique<TestBackend>();
    network = std::make_unique<QNetworkAccessManager>();
}

// The manager is destroyed first, so its connections go away before the backend they talk to.
void tst_TestBackend::cleanup()
{
    network.reset();
    backend.reset();
}

QString tst_TestBackend::signUp(const QString &email, QString *idToken)
{
    // The password secret1 is reused by the sign-in checks in accountLifecycle. returnSecureToken
    // asks for the idToken returned below.
    const Result reply = request("POST", authUrl(u"signUp"_s),
        QJsonDocument(QJsonObject { { u"email"_s, email }, { u"password"_s, u"secret1"_s },
                          { u"returnSecureToken"_s, true } })
            .toJson());
    *idToken = reply.json()[u"idToken"].toString();
    // If sign-up fails, both fields are missing and come back as empty strings, because Undefined
    // converts to an empty string.
    return reply.json()[u"localId"].toString();
}

// One row uses the prepared database host, one uses a host whose certificate is signed when first
// asked for, and one turns on an untrusted certificate for the database host.
void tst_TestBackend::tlsOnlyThroughTestCa_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("untrusted");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("prepared-host") << databaseUrl(u"/.json"_s) << false << QNetworkReply::NoError;
    QTest::newRow("host-signed-on-demand") << u"https://pictures.example.net/none.png"_s << false
                                           << QNetworkReply::ContentNotFoundError;
    QTest::newRow("untrusted-ca") << databaseUrl(u"/.json"_s) << true
                                  << QNetworkReply::SslHandshakeFailedError;
}

void tst_TestBackend::tlsOnlyThroughTestCa()
{
    QFETCH(QString, url);
    QFETCH(bool, untrusted);
    QFETCH(QNetworkReply::NetworkError, error);
    // Switches the certificate only for this URL's host, and only when the row asks for it.
    backend->useUntrustedCertificate(QUrl(url).host(), untrusted);
    QCOMPARE(request("GET", url).error, error);
    // An empty RequestMatch counts every request. A failed handshake means the request never
    // reached the backend, so the expected count is 0.
    QCOMPARE(backend->count({}), error == QNetworkReply::SslHandshakeFailedError ? 0 : 1);
}

void tst_TestBackend::globalsRestored()
{
    cleanup();
    const QNetworkProxy proxyBefore = QNetworkProxy::applicationProxy();
    const QList<QSslCertificate> trustedBefore =
        QSslConfiguration::defaultConfiguration().caCertificates();
    init();
    QCOMPARE(QNetworkProxy::applicationProxy(),
        QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, backend->port()));
    QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(),
        trustedBefore.size() + 1);
    cleanup();
    QCOMPARE(QNetworkProxy::applicationProxy(), proxyBefore);
    QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), trustedBefore);
}

void tst_TestBackend::database_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("after");

    // Starting tree for most rows. Rows that expect no change compare against it again afterwards.
    const QByteArray tree = R"({"a":{"b":{"c":1},"d":2}})";
    QTest::newRow("get-missing-is-null")
        << tree << "GET"_ba << u"/a/x.json"_s << ""_ba << 200 << "null"_ba << tree;
    QTest::newRow("get-root") << tree << "GET"_ba << u"/.json"_s << ""_ba << 200 << tree << tree;
    QTest::newRow("put-echoes") << tree << "PUT"_ba << u"/a/d.json"_s << R"({"e":"f"})"_ba << 200
                                << R"({"e":"f"})"_ba
                                << R"({"a":{"b":{"c":1},"d":{"e":"f"}}})"_ba;
    // Writing {} over c leaves b empty, so b is pruned too, while a survives because of d.
    QTest::newRow("put-empty-object-removes-parents")
        << tree << "PUT"_ba << u"/a/b/c.json"_s << "{}"_ba << 200 << "{}"_ba
        << R"({"a":{"d":2}})"_ba;
    // The reply echoes the body exactly, but the stored value drops null and nested empty objects,
    // leaving only w. The PUT replaces all of a, so b and d disappear.
    QTest::newRow("put-drops-nested-empties")
        << tree << "PUT"_ba << u"/a.json"_s << R"({"x":null,"y":{"z":{}},"w":true})"_ba << 200
        << R"({"x":null,"y":{"z":{}},"w":true})"_ba
        << R"({"a":{"w":true}})"_ba;
    QTest::newRow("delete-removes-empty-parents")
        << tree << "DELETE"_ba << u"/a/b/c.json"_s << ""_ba << 200 << "null"_ba
        << R"({"a":{"d":2}})"_ba;
    // Deleting under a scalar does not touch the scalar, and still answers 200 with null.
    QTest::newRow("delete-under-scalar-keeps-it")
        << tree << "DELETE"_ba << u"/a/d/x.json"_s << ""_ba << 200 << "null"_ba << tree;
    // The escaped path segment decodes into one key containing a space, an apostrophe and a UTF-8
    // è.
    QTest::newRow("keys-percent-decoded")
        << ""_ba
        << "PUT"_ba << u"/trips/Lago%20d%27Iseo%20%C3%A8.json"_s << "true"_ba << 200 << "true"_ba
        << QByteArray(R"({"trips":{"Lago d'Iseo è":true}})");
    QTest::newRow("array-kept") << ""_ba
                                << "PUT"_ba << u"/l.json"_s << "[1,2,3]"_ba << 200 << "[1,2,3]"_ba
                                << R"({"l":[1,2,3]})"_ba;
    // Malformed JSON is rejected with 400, and the tree keeps its earlier value.
    QTest::newRow("invalid-json")
        << tree << "PUT"_ba << u"/a.json"_s << "{x"_ba << 400
        << R"({"error":"Invalid data; couldn't parse JSON object, array, or value."})"_ba << tree;
    // %23 decodes to a character the backend refuses in keys, so the GET gets 400 before any
    // lookup.
    QTest::newRow("forbidden-key")
        << tree << "GET"_ba << u"/a%23b.json"_s << ""_ba << 400
        << R"({"error":"Invalid path: Invalid token in path"})"_ba << tree;
}

void tst_TestBackend::database()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, after);
    // An empty path replaces the whole database with the row's starting tree.
    backend->setData({}, json(before));
    const Result result = request(verb, databaseUrl(path), body);
    QCOMPARE(result.status, status);
    QCOMPARE(result.json(), json(reply));
    // data() without a path returns the root, so this checks the full tree after the request.
    QCOMPARE(backend->data(), json(after));
}

void tst_TestBackend::databaseAccess_data()
{
    QTest::addColumn<bool>("requireAuth");
    QTest::addColumn<QString>("deniedRead");
    QTest::addColumn<QString>("deniedWrite");
    QTest::addColumn<QString>("auth"); // "valid", "garbage" or none
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");

    // deniedRead users blocks users/u1 but not usersX, so denial covers the path and what lies
    // under it, not every key sharing the prefix. deniedWrite leaves reads of the same path
    // allowed.
    QTest::newRow("public-read") << false << u""_s << u""_s << u""_s << "GET"_ba << u"p"_s << 200;
    QTest::newRow("auth-required") << true << u""_s << u""_s << u""_s << "GET"_ba << u"p"_s << 401;
    QTest::newRow("auth-given") << true << u""_s << u""_s << u"valid"_s << "GET"_ba << u"p"_s
                                << 200;
    QTest::newRow("unknown-token")
        << false << u""_s << u""_s << u"garbage"_s << "GET"_ba << u"p"_s << 401;
    QTest::newRow("read-denied-below")
        << false << u"users"_s << u""_s << u"valid"_s << "GET"_ba << u"users/u1"_s << 401;
    QTest::newRow("read-denied-sibling")
        << false << u"users"_s << u""_s << u"valid"_s << "GET"_ba << u"usersX"_s << 200;
    QTest::newRow("write-denied-read-allowed")
        << false << u""_s << u"users"_s << u"valid"_s << "GET"_ba << u"users"_s << 200;
    QTest::newRow("write-denied") << false << u""_s << u"users"_s << u"valid"_s << "PUT"_ba
                                  << u"users/u1"_s << 401;
}

void tst_TestBackend::databaseAccess()
{
    QFETCH(bool, requireAuth);
    QFETCH(QString, deniedRead);
    QFETCH(QString, deniedWrite);
    QFETCH(QString, auth);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, status);
    backend->setRequireAuth(requireAuth);
    if (!deniedRead.isEmpty())
        backend->denyRead(deniedRead);
    if (!deniedWrite.isEmpty())
        backend->denyWrite(deniedWrite);
    QString token;
    // A user is signed up in every row, so a valid token exists. The auth-given row shows sign-up
    // still works while the database requires auth.
    signUp(u"reader@example.com"_s, &token);
    QString url = databaseUrl(u"/"_s + path + u".json"_s);
    // valid sends the real token, any other non-empty value is sent literally, and an empty value
    // sends no auth parameter.
    if (auth == u"valid")
        url += u"?auth="_s + token;
    else if (!auth.isEmpty())
        url += u"?auth="_s + auth;
    // A PUT sends true, so a write that got through would show up in backend->data().
    const Result result = request(verb, url, verb == "PUT" ? "true"_ba : QByteArray());
    QCOMPARE(result.status, status);
    if (status == 401) {
        // The raw body is compared, so the exact whitespace of the error reply is part of the
        // contract.
        QCOMPARE(result.body, "{\n  \"error\" : \"Permission denied\"\n}\n"_ba);
        // A denied request must leave the database empty, both for reads and for the denied PUT.
        QCOMPARE(backend->data(), QJsonValue());
    }
}

// Each POST must return a name made of a dash and 19 characters from the allowed set. The value
// must be stored under that name. Names created later must sort after earlier ones as plain
// strings, and no name may repeat; removeDuplicates returns how many it removed.
void tst_TestBackend::pushIdsSortByTime()
{
    static const QRegularExpression pushId(u"^-[0-9A-Za-z_-]{19}$"_s);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const Result result = request("POST", databaseUrl(u"/chat/messages.json"_s),
            QByteArray(R"({"n":)") + QByteArray::number(i) + '}');
        const QString name = result.json()[u"name"].toString();
        QVERIFY2(pushId.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(backend->data(u"chat/messages/"_s + name + u"/n"_s).toInt(-1), i);
        names.append(name);
    }
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(sorted, names);
    QCOMPARE(names.removeDuplicates(), 0);
}

void tst_TestBackend::authErrors_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorStatus"); // empty: the plain Authentication error shape

    const QByteArray taken =
        R"({"email":"Taken@Example.com","password":"12","returnSecureToken":true})";
    QTest::newRow("missing-key") << authUrl(u"signUp"_s, {}) << taken << 403
                                 << u"The request is missing a valid API key."_s
                                 << u"PERMISSION_DENIED"_s;
    QTest::newRow("wrong-key") << authUrl(u"signUp"_s, u"AIzaWrong"_s) << taken << 400
                               << u"API key not valid. Please pass a valid API key."_s
                               << u"INVALID_ARGUMENT"_s;
    QTest::newRow("email-exists-before-weak-password")
        << authUrl(u"signUp"_s) << taken << 400 << u"EMAIL_EXISTS"_s << QString();
    // Five characters, one short of the six the message names.
    QTest::newRow("weak-password")
        << authUrl(u"signUp"_s) << R"({"email":"new@example.com","password":"12345"})"_ba << 400
        << u"WEAK_PASSWORD : Password should be at least 6 characters"_s << QString();
    QTest::newRow("invalid-email")
        << authUrl(u"signUp"_s) << R"({"email":"no-at-sign","password":"123456"})"_ba << 400
        << u"INVALID_EMAIL"_s << QString();
    QTest::newRow("missing-password") << authUrl(u"signUp"_s) << R"({"email":"new@example.com"})"_ba
                                      << 400 << u"MISSING_PASSWORD"_s << QString();
    QTest::newRow("sign-in-missing-email")
        << authUrl(u"signInWithPassword"_s) << R"({"password":"123456"})"_ba << 400
        << u"MISSING_EMAIL"_s << QString();
    QTest::newRow("sign-in-wrong-password")
        << authUrl(u"signInWithPassword"_s)
        << R"({"email":"taken@example.com","password":"wrong1"})"_ba << 400
        << u"INVALID_LOGIN_CREDENTIALS"_s << QString();
    QTest::newRow("sign-in-unknown-email")
        << authUrl(u"signInWithPassword"_s)
        << R"({"email":"nobody@example.com","password":"secret1"})"_ba << 400
        << u"INVALID_LOGIN_CREDENTIALS"_s << QString();
    QTest::newRow("lookup-bad-token") << authUrl(u"lookup"_s) << R"({"idToken":"xx.yy.zz"})"_ba
                                      << 400 << u"INVALID_ID_TOKEN"_s << QString();
    QTest::newRow("verification-bad-token")
        << authUrl(u"sendOobCode"_s) << R"({"requestType":"VERIFY_EMAIL","idToken":"garbage"})"_ba
        << 400 << u"INVALID_ID_TOKEN"_s << QString();
}

void tst_TestBackend::authErrors()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, errorStatus);
    // Every row starts with this account, which the taken and wrong-password rows rely on.
    backend->addUser(u"taken@example.com"_s, u"secret1"_s);
    const Result result = request("POST", url, body);
    QCOMPARE(result.status, status);
    // Every error repeats the HTTP status as code and the message inside errors[0]. Key errors add
    // a status string, while the plain shape has no status, so it reads as empty, and instead
    // carries reason invalid and domain global.
    const QJsonObject error = result.json()[u"error"].toObject();
    QCOMPARE(error[u"code"].toInt(), status);
    QCOMPARE(error[u"message"].toString(), message);
    QCOMPARE(error[u"errors"][0][u"message"].toString(), message);
    QCOMPARE(error[u"status"].toString(), errorStatus);
    if (errorStatus.isEmpty()) {
        QCOMPARE(error[u"errors"][0][u"reason"].toString(), u"invalid"_s);
        QCOMPARE(error[u"errors"][0][u"domain"].toString(), u"global"_s);
    }
}

// Sign-up stores the email in lower case and issues one id token and one refresh token. Sign-in
// with differently cased email and the same password adds a second, different id token at the end
// of the list.
void tst_TestBackend::accountLifecycle()
{
    QString idToken;
    const QString localId = signUp(u"Dave@Example.COM"_s, &idToken);
    QCOMPARE(backend->localIdOf(u"dave@example.com"_s), localId);
    QCOMPARE(backend->idTokensOf(localId), QStringList { idToken });
    QCOMPARE(backend->refreshTokensOf(localId).size(), 1);

    // Sends a fresh lookup on every call, so the read after setEmailVerified sees the new flag.
    const auto lookup = [&] {
        return request("POST", authUrl(u"lookup"_s), R"({"idToken":")" + idToken.toUtf8() + "\"}")
            .json()[u"users"][0];
    };
    QCOMPARE(lookup()[u"localId"].toString(), localId);
    QCOMPARE(lookup()[u"email"].toString(), u"dave@example.com"_s);
    QCOMPARE(lookup()[u"emailVerified"], QJsonValue(false));
    backend->setEmailVerified(localId, true);
    QCOMPARE(lookup()[u"emailVerified"], QJsonValue(true));

    // A VERIFY_EMAIL request records the recipient, which verificationEmails returns.
    const Result sent = request("POST", authUrl(u"sendOobCode"_s),
        R"({"requestType":"VERIFY_EMAIL","idToken":")" + idToken.toUtf8() + "\"}");
    QCOMPARE(sent.status, 200);
    QCOMPARE(backend->verificationEmails(), QStringList { u"dave@example.com"_s });

    const QJsonValue signIn = request("POST", authUrl(u"signInWithPassword"_s),
        R"({"email":"DAVE@example.com","password":"secret1","returnSecureToken":true})")
                                  .json();
    QCOMPARE(signIn[u"kind"].toString(), u"identitytoolkit#VerifyPasswordResponse"_s);
    QCOMPARE(signIn[u"registered"], QJsonValue(true));
    QCOMPARE(signIn[u"expiresIn"], QJsonValue(u"3600"_s));
    QCOMPARE(backend->idTokensOf(localId).size(), 2);
    QCOMPARE(backend->idTokensOf(localId).last(), signIn[u"idToken"].toString());
    QVERIFY(signIn[u"idToken"].toString() != idToken);
}

// Callable functions take their argument inside a data field and a bearer token. A missing or
// bogus token gives UNAUTHENTICATED. A valid token with an unverified email gives 400
// FAILED_PRECONDITION with a message. Only a verified account gets a six-digit code, and only the
// correct code writes users/<localId>/servers/roma = true.
void tst_TestBackend::serverCodeFlow()
{
    QString idToken;
    const QString localId = signUp(u"ann@example.com"_s, &idToken);
    const QString base = TestBackend::functionsBaseUrl();
    const QByteArray bearer = idToken.toUtf8();
    const auto call = [&](const QString &name, const QByteArray &data, const QByteArray &token) {
        return request("POST", base + name, R"({"data":)" + data + '}', token);
    };
    const QByteArray serverArgs = R"({"serverId":"roma"})";
    // Function errors carry their kind in error.status, unlike database errors, which are a plain
    // string.
    const auto errorOf = [](const Result &result) {
        return result.json()[u"error"][u"status"].toString();
    };

    QCOMPARE(errorOf(call(u"requestVomuServerCode"_s, serverArgs, {})), u"UNAUTHENTICATED"_s);
    QCOMPARE(
        errorOf(call(u"requestVomuServerCode"_s, serverArgs, "not-a-token")), u"UNAUTHENTICATED"_s);
    const Result unverified = call(u"requestVomuServerCode"_s, serverArgs, bearer);
    QCOMPARE(unverified.status, 400);
    QCOMPARE(errorOf(unverified), u"FAILED_PRECONDITION"_s);
    QVERIFY(!unverified.json()[u"error"][u"message"].toString().isEmpty());

    backend->setEmailVerified(localId, true);
    const Result requested = call(u"requestVomuServerCode"_s, serverArgs, bearer);
    QCOMPARE(requested.status, 200);
    QVERIFY(requested.json().toObject().contains(u"result"));
    // The code is requested for roma but read back as Roma, so this lookup must match the server
    // id regardless of case, or the digit check below fails on an empty string.
    const QString code = backend->serverCode(localId, u"Roma"_s);
    QVERIFY2(QRegularExpression(u"^[0-9]{6}$"_s).match(code).hasMatch(), qPrintable(code));

    const Result wrong =
        call(u"verifyVomuServerCode"_s, R"({"serverId":"roma","code":"x"})", bearer);
    QCOMPARE(wrong.status, 400);
    QCOMPARE(errorOf(wrong), u"INVALID_ARGUMENT"_s);
    // A wrong code must not create anything under the user.
    QCOMPARE(backend->data(u"users/"_s + localId), QJsonValue());

    const Result verified = call(u"verifyVomuServerCode"_s,
        R"({"serverId":"roma","code":")" + code.toUtf8() + "\"}", bearer);
    QCOMPARE(verified.status, 200);
    QVERIFY(verified.json().toObject().contains(u"result"));
    QCOMPARE(backend->data(u"users/"_s + localId + u"/servers/roma"_s), QJsonValue(true));
}

// A held request stays open while other requests are answered normally. After release it is
// answered from the data as it stands then, so it returns 2, not the 1 present when it arrived.
// Release also removes the hold rule, so the later GET is answered at once. count counts both
// matching requests.
void tst_TestBackend::holdAndRelease()
{
    backend->setData(u"slow"_s, 1);
    // The path is written without the .json suffix the client URL carries.
    const RequestMatch slow { "GET", u"firebaseio.com"_s, u"/slow"_s };
    backend->hold(slow);
    QNetworkReply *held = start(*network, "GET", databaseUrl(u"/slow.json"_s));
    // Ensures the request actually reached the hold before the unrelated request and the data
    // change.
    QVERIFY(backend->waitForHeld(1));
    QCOMPARE(request("GET", databaseUrl(u"/other.json"_s)).status, 200);
    backend->setData(u"slow"_s, 2);
    QVERIFY(!held->isFinished());

    backend->release(slow);
    QCOMPARE(finish(held).body, "2"_ba);
    QCOMPARE(backend->heldCount(), 0);
    QCOMPARE(request("GET", databaseUrl(u"/slow.json"_s)).body, "2"_ba); // no longer held
    QCOMPARE(backend->count(slow), 2);
}

void tst_TestBackend::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("requests");
    // The delay row still answers normally with the four bytes of 1234.
    QTest::newRow("delay") << u"delay"_s << QNetworkReply::NoError << 200 << qsizetype(4) << 1;
    // Qt sends again three times when a connection closes before any reply byte.
    QTest::newRow("close-before-reply")
        << u"close-before"_s << QNetworkReply::RemoteHostClosedError << 0 << qsizetype(0) << 4;
    // The connection closes after two body bytes, so status 200 is already known when the error
    // arrives.
    QTest::newRow("close-mid-reply")
        << u"close-mid"_s << QNetworkReply::RemoteHostClosedError << 200 << qsizetype(2) << 1;
    // A canned 503 reply whose body is notJsonReply, sent as text/html.
    QTest::newRow("canned-not-json") << u"canned"_s << QNetworkReply::ServiceUnavailableError << 503
                                     << TestBackend::notJsonReply().size() << 1;
    // The size column is both the expected length and the length passed to hugeReplyNext; here it
    // is 3 MiB.
    QTest::newRow("huge") << u"huge"_s << QNetworkReply::NoError << 200
                          << qsizetype(3 * 1024 * 1024) << 1;
}

void tst_TestBackend::faults()
{
    QFETCH(QString, fault);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(qsizetype, size);
    QFETCH(int, requests);
    // Known value under /n, so each fault can be seen against the normal reply 1234.
    backend->setData(u"n"_s, 1234);
    const RequestMatch match { "GET", u"firebaseio.com"_s, u"/n"_s };
    if (fault == u"delay")
        backend->delayNext(match, 50);
    else if (fault == u"close-before")
        backend->closeBeforeReply(match);
    else if (fault == u"close-mid")
        backend->closeMidReply(match);
    else if (fault == u"canned")
        backend->replyNext(match, 503, TestBackend::notJsonReply(), "text/html");
    else
        backend->hugeReplyNext(match, size);

    const Result result = request("GET", databaseUrl(u"/n.json"_s));
    QCOMPARE(result.error, error);
    QCOMPARE(result.status, status);
    QCOMPARE(result.body.size(), size);
    // The close-before row counts Qt's resends as well, which is why it expects 4.
    QCOMPARE(backend->count(match), requests);
    // The fault is used up: the next request is answered normally.
    QCOMPARE(request("GET", databaseUrl(u"/n.json"_s)).body, "1234"_ba);
}

// Rows cover a plain hit, a redirect to another host with its own content type, an https-to-http
// redirect that Qt refuses, a direct http fetch, and an unknown URL answered with a 404 HTML page.
void tst_TestBackend::pictures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("served") << u"https://pics.example.com/a.png"_s << QNetworkReply::NoError
                            << "PNG-A"_ba
                            << "image/png"_ba;
    QTest::newRow("redirect-followed")
        << u"https://pics.example.com/moved.png"_s << QNetworkReply::NoError << "JPEG-B"_ba
        << "image/jpeg"_ba;
    // The refused redirect yields an empty body and the redirect reply's own HTML content type.
    QTest::newRow("redirect-to-http-refused") << u"https://pics.example.com/insecure.png"_s
                                              << QNetworkReply::InsecureRedirectError << ""_ba
                                              << "text/html; charset=utf-8"_ba;
    QTest::newRow("plain-http") << u"http://pics.example.com/plain.png"_s << QNetworkReply::NoError
                                << "PNG-C"_ba
                                << "image/png"_ba;
    QTest::newRow("unknown") << u"https://pics.example.com/none.png"_s
                             << QNetworkReply::ContentNotFoundError
                             << "<!DOCTYPE html>\n<html><body>Not Found</body></html>\n"_ba
                             << "text/html; charset=utf-8"_ba;
}

void tst_TestBackend::pictures()
{
    QFETCH(QString, url);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    // Every fixture is set in every row. Pictures without a type are served as image/png. The
    // insecure redirect sets status 301 explicitly.
    backend->setPicture(QUrl(u"https://pics.example.com/a.png"_s), "PNG-A");
    backend->setRedirect(
        QUrl(u"https://pics.example.com/moved.png"_s), QUrl(u"https://cdn.example.org/b.jpg"_s));
    backend->setPicture(QUrl(u"https://cdn.example.org/b.jpg"_s), "JPEG-B", "image/jpeg");
    backend->setRedirect(QUrl(u"https://pics.example.com/insecure.png"_s),
        QUrl(u"http://pics.example.com/plain.png"_s), 301);
    backend->setPicture(QUrl(u"http://pics.example.com/plain.png"_s), "PNG-C");
    const Result result = request("GET", url);
    QCOMPARE(result.error, error);
    QCOMPARE(result.body, body);
    QCOMPARE(result.contentType, contentType);
}

// A 1 MiB picture must be sent in full with the connection left open by the client. An 8 GiB one
// (8 << 30) must advertise its full Content-Length, then stop sending once the client aborts,
// having sent something but less than the whole.
void tst_TestBackend::hugePictureStreamedUntilClientCloses()
{
    const QUrl whole(u"https://pics.example.com/whole.png"_s);
    const QUrl huge(u"https://pics.example.com/huge.png"_s);
    backend->setHugePicture(whole, 1024 * 1024);
    backend->setHugePicture(huge, qint64(8) << 30);

    QCOMPARE(request("GET", whole.toString()).body.size(), 1024 * 1024);
    // bytesSent is updated on the backend's side after the client has its data, so it is polled.
    QTRY_COMPARE(backend->bytesSent(whole), 1024 * 1024);
    QVERIFY(!backend->connectionClosedByClient(whole));

    QNetworkReply *reply = start(*network, "GET", huge.toString());
    QVERIFY(QSignalSpy(reply, &QNetworkReply::readyRead).wait());
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(8) << 30);
    // Abort and delete close the socket mid-stream, which the backend must notice.
    reply->abort();
    delete reply;
    QTRY_VERIFY(backend->connectionClosedByClient(huge));
    QVERIFY(backend->bytesSent(huge) > 0);
    QVERIFY(backend->bytesSent(huge) < (qint64(8) << 30));
}

// Talks to the backend directly over a raw socket with no proxy. The CONNECT for port 80 and the
// plain GET are written in one go, so the backend must treat the bytes after the CONNECT header as
// the tunnelled request, without TLS.
void tst_TestBackend::plainTunnelOnPort80()
{
    backend->setPicture(QUrl(u"http://pics.example.com/plain.png"_s), "PNG-C");
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, backend->port());
    socket.write("CONNECT pics.example.com:80 HTTP/1.1\r\nHost: pics.example.com:80\r\n\r\n"
                 "GET /plain.png HTTP/1.1\r\nHost: pics.example.com\r\n\r\n");
    QByteArray received;
    // Bytes may arrive in several chunks, so they are collected until the picture body ends the
    // stream.
    QVERIFY(QTest::qWaitFor([&] {
        received += socket.readAll();
        return received.endsWith("PNG-C");
    }));
    QVERIFY2(received.startsWith("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK\r\n"),
        received.constData());
}

// The auth request must be forwarded unchanged to the configured server, and its reply passed back
// verbatim, including the custom header. The request line names the original host and path with
// the key query, and the backend still counts the request once.
void tst_TestBackend::authenticationForwarded()
{
    // A stand-in for the official emulator: answers one request and keeps its head.
    QTcpServer emulator;
    // Without NoProxy, the listener would also be subject to the application proxy that points at
    // the backend.
    emulator.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(emulator.listen(QHostAddress::LocalHost));
    QByteArray seen;
    connect(&emulator, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = emulator.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, &seen] {
            seen += socket->readAll();
            // The client sends the body {}, so the reply is written only after the header end and
            // that body are complete.
            if (!seen.contains("\r\n\r\n{}"))
                return;
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                          "X-Emulator: yes\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->disconnectFromHost();
        });
    });
    backend->forwardAuthenticationTo(QUrl(u"http://127.0.0.1:%1"_s.arg(emulator.serverPort())));

    QNetworkReply *reply = start(*network, "POST", authUrl(u"signUp"_s), "{}");
    QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    QCOMPARE(reply->rawHeader("X-Emulator"), "yes"_ba);
    QCOMPARE(reply->readAll(), "{}"_ba);
    delete reply;
    QVERIFY2(seen.startsWith("POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key="
                 + TestBackend::apiKey().toUtf8() + " HTTP/1.1\r\n"),
        seen.constData());
    QCOMPARE(backend->count({ "POST", u"identitytoolkit.googleapis.com"_s, {} }), 1);
}

// A catcher for QtDebugMsg keeps debug messages (formatted with their arguments) and passes
// warnings on. ignoreMessage makes QtTest expect exactly that passed-on warning, and fail if it
// never appears.
void tst_TestBackend::logCatcherKeepsCaughtTypesOnly()
{
    QTest::ignoreMessage(QtWarningMsg, "passed on");
    {
        // The block scope ends the catcher's lifetime before the slot returns.
        LogCatcher catcher { QtDebugMsg };
        qDebug("VOMU line %d", 1);
        qWarning("passed on");
        QCOMPARE(catcher.messages(QtDebugMsg), QList<QString> { u"VOMU line 1"_s });
        QVERIFY(catcher.messages(QtWarningMsg).isEmpty());
    }
}

// Runs the tests under a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_TestBackend)
#include "tst_testbackend.moc"
