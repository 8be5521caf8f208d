/*
 * Tests how the Firebase client talks to the authentication host of TestBackend: the exact form of
 * each request, what it stores on success, and that every kind of failure leaves the earlier
 * account untouched. Each test function gets its own backend, started in init() and finished in
 * cleanup(). A ReplySpy collects the single callback of each call, so a test can wait for it,
 * count it and read its error text and value. Configuration and session checks are expected to
 * answer before the call returns and to send nothing, while the lookup tests pin down which shapes
 * of reply count as a verified e-mail.
 */
#include "backend/firebase.h"
#include "replyspy.h"
#include "testbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString authHost = u"identitytoolkit.googleapis.com"_s;
// These matches name only the host and, for the last two, the path; the method field is left
// empty.
const RequestMatch anyAuthRequest { {}, authHost, {} };
const RequestMatch signInRequest { {}, authHost, u"/v1/accounts:signInWithPassword"_s };
const RequestMatch lookupRequest { {}, authHost, u"/v1/accounts:lookup"_s };
const QString userEmail = u"viaggiatore@example.com"_s;
const QString userPassword = u"segreto123"_s;
// Used as the canned reply's idToken and as a preset client token that the backend itself never
// issued.
const QString cannedToken = u"id-token-of-auth-tests.0123456789"_s;
// Sign-in and sign-up refuse a bad configuration with different texts, compared exactly below.
const QString loginConfigurationError =
    u"Configurazione Firebase incorporata mancante o non "
    u"valida. Rigenera EXE dopo aver aggiornato firebase.json."_s;
const QString registerConfigurationError = u"Configurazione Firebase non valida."_s;
const QString incompleteReply =
    u"Risposta di autenticazione incompleta: mancano l'ID utente o il token. Riprova."_s;

// A snapshot of the four account members the client stores, compared as a whole to prove a failed
// call changed none of them.
struct Account
{
    QString localId;
    QString email;
    QString idToken;
    QString refreshToken;

    explicit Account(const Firebase &firebase)
        : localId(firebase.localId)
        , email(firebase.email)
        , idToken(firebase.idToken)
        , refreshToken(firebase.refreshToken)
    {
    }
    bool operator==(const Account &other) const
    {
        return localId == other.localId && email == other.email && idToken == other.idToken
            && refreshToken == other.refreshToken;
    }
};

} // namespace

class tst_Auth : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestForms_data();
    void requestForms();
    void successStoresAccount_data();
    void successStoresAccount();
    void failureKeepsEarlierAccount_data();
    void failureKeepsEarlierAccount();
    void configurationRefusedAtOnce_data();
    void configurationRefusedAtOnce();
    void missingMembersStoreEmpty_data();
    void missingMembersStoreEmpty();
    void lookupReadsOnlyBoolOfFirstUser_data();
    void lookupReadsOnlyBoolOfFirstUser();
    void lookupFollowsBackend();
    void lookupErrorsGiveNull_data();
    void lookupErrorsGiveNull();
    void lookupWithoutTokenRefusedAtOnce();

private:
    // A new backend for each test function, through init() and cleanup().
    FreshBackend backend;
};

void tst_Auth::init()
{
    backend.start();
}

void tst_Auth::cleanup()
{
    backend.finish();
}

void tst_Auth::requestForms_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body"); // "idToken" stands for the token of the sign-in

    QTest::newRow("sign-in") << u"login"_s << u"/v1/accounts:signInWithPassword"_s
                             << QJsonObject { { u"email"_s, userEmail },
                                    { u"password"_s, userPassword },
                                    { u"returnSecureToken"_s, true } };
    // The spaces around the password must reach the body unchanged, since the body is compared
    // byte for byte.
    QTest::newRow("sign-up") << u"register"_s << u"/v1/accounts:signUp"_s
                             << QJsonObject { { u"email"_s, u"nuovo@example.com"_s },
                                    { u"password"_s, u" spazi ai lati "_s },
                                    { u"returnSecureToken"_s, true } };
    QTest::newRow("lookup") << u"lookup"_s << u"/v1/accounts:lookup"_s
                            << QJsonObject { { u"idToken"_s, QString() } };
    QTest::newRow("verification-email")
        << u"verification"_s << u"/v1/accounts:sendOobCode"_s
        << QJsonObject { { u"requestType"_s, u"VERIFY_EMAIL"_s }, { u"idToken"_s, QString() } };
}

void tst_Auth::requestForms()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);

    Firebase firebase;
    ReplySpy spy;
    if (operation == u"login"_s) {
        backend->addUser(userEmail, userPassword);
        firebase.login(userEmail, userPassword, spy.callback());
    } else if (operation == u"register"_s) {
        firebase.registerAccount(body.value(u"email"_s).toString(),
            body.value(u"password"_s).toString(), spy.callback());
    } else {
        // Lookup and the verification e-mail need a signed-in client. Clearing the log leaves only
        // the request under test, and the real token then replaces the empty idToken of the row.
        QVERIFY(signInClient(firebase, *backend, userEmail, userPassword));
        backend->clearRequests();
        body[u"idToken"_s] = firebase.idToken;
        if (operation == u"lookup"_s)
            firebase.checkVerifiedEmail(spy.callback());
        else
            firebase.send(QNetworkAccessManager::PostOperation,
                firebase.authenticationUrl(u"/v1/accounts:sendOobCode"_s), body, spy.callback());
    }
    QVERIFY(spy.wait());
    QCOMPARE(spy.error(), QString());

    const QList<RecordedRequest> requests = backend->requests(anyAuthRequest);
    // Exactly one auth request: the operation must make no extra call.
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, u"key="_s + TestBackend::apiKey());
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // Compared with QJsonDocument's compact form, whose members come in key order, so the client
    // must send that exact text.
    QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (operation == u"verification"_s)
        QCOMPARE(backend->verificationEmails(), QStringList { userEmail });
}

void tst_Auth::successStoresAccount_data()
{
    QTest::addColumn<bool>("signUp");

    QTest::newRow("sign-in") << false;
    QTest::newRow("sign-up") << true;
}

// The client starts with another user's values, and after success all four must be those the
// backend holds for the new account, taking its first issued tokens.
void tst_Auth::successStoresAccount()
{
    QFETCH(bool, signUp);

    Firebase firebase;
    // What an earlier user left behind is replaced as a whole.
    firebase.localId = u"earlier-user"_s;
    firebase.email = u"prima@example.com"_s;
    firebase.idToken = u"earlier-id-token-0123456789"_s;
    firebase.refreshToken = u"earlier-refresh-token-0123456789"_s;
    ReplySpy spy;
    if (signUp) {
        firebase.registerAccount(userEmail, userPassword, spy.callback());
    } else {
        backend->addUser(userEmail, userPassword);
        firebase.login(userEmail, userPassword, spy.callback());
    }
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), QString());

    const QString localId = backend->localIdOf(userEmail);
    QVERIFY(!localId.isEmpty());
    QCOMPARE(firebase.localId, localId);
    QCOMPARE(firebase.email, userEmail);
    QCOMPARE(firebase.idToken, backend->idTokensOf(localId).value(0));
    QCOMPARE(firebase.refreshToken, backend->refreshTokensOf(localId).value(0));
    QCOMPARE(spy.value().toObject().value(u"localId"_s).toString(), localId);
    QCOMPARE(spy.value().toObject().value(u"idToken"_s).toString(), firebase.idToken);
}

void tst_Auth::failureKeepsEarlierAccount_data()
{
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status"); // 0: the backend answers; -1: connection closed
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty: any text

    const QString httpError = u"Error transferring https://identitytoolkit.googleapis.com"
                              u"/v1/accounts:signInWithPassword - server replied: "_s;
    QTest::newRow("wrong-password") << false << u"sbagliata"_s << 0 << QByteArray() << QString();
    QTest::newRow("email-exists") << true << userPassword << 0 << QByteArray() << QString();
    // A 400 with an auth error body must surface the backend's message text as the error.
    QTest::newRow("auth-error-message")
        << false << userPassword << 400 << TestBackend::authErrorReply(u"USER_DISABLED"_s)
        << u"USER_DISABLED"_s;
    // A 200 reply that carries "error" beside account members is still a failure; the intruder
    // values must not be stored.
    QTest::newRow("error-beside-account")
        << false << userPassword << 200
        << QByteArray(R"({"error":"Troppi tentativi","localId":"intruder",)"
                      R"("email":"x@example.com","idToken":"intruder-id-token-0123456789"})")
        << u"Troppi tentativi"_s;
    // A body that is not JSON yields the network layer's text, built from the URL and the reason
    // phrase.
    QTest::newRow("http-error-without-json")
        << false << userPassword << 502 << QByteArray("<html>bad gateway</html>")
        << httpError + u"Bad Gateway"_s;
    QTest::newRow("connection-closed") << false << userPassword << -1 << QByteArray() << QString();
    // A success without a user id or a token would make paths and requests of empty ids.
    QTest::newRow("sign-in-without-local-id")
        << false << userPassword << 200
        << QByteArray(R"({"email":"x@example.com","idToken":"intruder-id-token-0123456789",)"
                      R"("refreshToken":"intruder-refresh-token-0123456789"})")
        << incompleteReply;
    // A local id that is a number counts as missing, like no local id at all.
    QTest::newRow("sign-in-local-id-not-string")
        << false << userPassword << 200
        << QByteArray(R"({"localId":7,"idToken":"intruder-id-token-0123456789"})")
        << incompleteReply;
    QTest::newRow("sign-in-without-id-token")
        << false << userPassword << 200
        << QByteArray(R"({"localId":"intruder","email":"x@example.com"})") << incompleteReply;
    QTest::newRow("sign-up-empty-local-id")
        << true << userPassword << 200
        << QByteArray(R"({"localId":"","email":"x@example.com",)"
                      R"("idToken":"intruder-id-token-0123456789"})")
        << incompleteReply;
    QTest::newRow("sign-up-empty-id-token")
        << true << userPassword << 200
        << QByteArray(R"({"localId":"intruder","email":"x@example.com","idToken":""})")
        << incompleteReply;
}

// Signs in for real first and snapshots the account. It then injects the row's fault and makes the
// call, which must report one error and leave the snapshot intact.
void tst_Auth::failureKeepsEarlierAccount()
{
    QFETCH(bool, signUp);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    Firebase firebase;
    QVERIFY(signInClient(firebase, *backend, userEmail, userPassword));
    const Account earlier(firebase);

    // A positive status sends a canned reply, typed as JSON when the body starts with '{' and as
    // HTML otherwise. Status 0 lets the backend answer by itself, e.g. rejecting the wrong
    // password.
    if (status > 0)
        backend->replyNext(
            anyAuthRequest, status, body, body.startsWith('{') ? "application/json" : "text/html");
    else if (status < 0)
        backend->closeBeforeReply(anyAuthRequest, 4);
    ReplySpy spy;
    if (signUp)
        firebase.registerAccount(userEmail, password, spy.callback());
    else
        firebase.login(userEmail, password, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.error().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(spy.error(), error);
    QVERIFY(Account(firebase) == earlier);
}

void tst_Auth::configurationRefusedAtOnce_data()
{
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("databaseUrl");
    QTest::addColumn<QString>("error");

    const QString key = TestBackend::apiKey();
    const QString database = TestBackend::databaseUrl();
    QTest::newRow("sign-in-no-key") << false << QString() << database << loginConfigurationError;
    QTest::newRow("sign-up-no-key") << true << QString() << database << registerConfigurationError;
    QTest::newRow("sign-in-blank-key") << false << u"   "_s << database << loginConfigurationError;
    QTest::newRow("sign-in-placeholder-key")
        << false << u"INSERISCI_LA_TUA_API_KEY"_s << database << loginConfigurationError;
    QTest::newRow("sign-up-placeholder-key")
        << true << u"INSERISCI_LA_TUA_API_KEY"_s << database << registerConfigurationError;
    // The database URL must use https; an http URL is refused like a missing one.
    QTest::newRow("sign-in-http-database")
        << false << key << u"http://vomu-test-default-rtdb.firebaseio.com"_s
        << loginConfigurationError;
    QTest::newRow("sign-up-no-database") << true << key << QString() << registerConfigurationError;
}

void tst_Auth::configurationRefusedAtOnce()
{
    QFETCH(bool, signUp);
    QFETCH(QString, apiKey);
    QFETCH(QString, databaseUrl);
    QFETCH(QString, error);

    // The user exists, so only the configuration can make the call fail.
    backend->addUser(userEmail, userPassword);
    Firebase firebase;
    firebase.apiKey = apiKey;
    firebase.databaseUrl = databaseUrl;
    ReplySpy spy;
    if (signUp)
        firebase.registerAccount(u"nuovo@example.com"_s, userPassword, spy.callback());
    else
        firebase.login(userEmail, userPassword, spy.callback());
    // No wait: the callback must already have run when the call returned.
    QCOMPARE(spy.count(), 1); // before the call returned
    QCOMPARE(spy.error(), error);
    QVERIFY(spy.value().isNull());
    QVERIFY(firebase.idToken.isEmpty());
    QVERIFY(sentNothingElse(firebase, *backend));
}

// Members that are missing or not strings are stored as empty strings, replacing the earlier
// values instead of keeping them.
void tst_Auth::missingMembersStoreEmpty_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("localId");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("refreshToken");

    QTest::newRow("no-refresh-token")
        << QByteArray(R"({"localId":"u-1","email":"a@example.com",)"
                      R"("idToken":"id-token-of-auth-tests.0123456789"})")
        << u"u-1"_s << u"a@example.com"_s << QString();
    QTest::newRow("members-not-strings")
        << QByteArray(R"({"localId":"u-7","email":null,)"
                      R"("idToken":"id-token-of-auth-tests.0123456789","refreshToken":true})")
        << u"u-7"_s << QString() << QString();
}

void tst_Auth::missingMembersStoreEmpty()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, localId);
    QFETCH(QString, email);
    QFETCH(QString, refreshToken);

    Firebase firebase;
    firebase.localId = u"earlier-user"_s;
    firebase.email = u"prima@example.com"_s;
    firebase.refreshToken = u"earlier-refresh-token-0123456789"_s;
    backend->replyNext(signInRequest, 200, body);
    ReplySpy spy;
    firebase.login(userEmail, userPassword, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.error(), QString());
    // The callback gets the whole reply object, not just the stored members.
    QCOMPARE(spy.value(), QJsonValue(QJsonDocument::fromJson(body).object()));
    QCOMPARE(firebase.localId, localId);
    QCOMPARE(firebase.email, email);
    QCOMPARE(firebase.idToken, cannedToken);
    QCOMPARE(firebase.refreshToken, refreshToken);
}

// Only a JSON true in users[0].emailVerified counts as verified; every other shape gives false
// with no error.
void tst_Auth::lookupReadsOnlyBoolOfFirstUser_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("verified");

    QTest::newRow("verified") << QByteArray(R"({"users":[{"emailVerified":true}]})") << true;
    QTest::newRow("not-verified") << QByteArray(R"({"users":[{"emailVerified":false}]})") << false;
    QTest::newRow("users-empty") << QByteArray(R"({"users":[]})") << false;
    QTest::newRow("users-missing") << QByteArray(R"({"kind":"x"})") << false;
    QTest::newRow("verified-as-string")
        << QByteArray(R"({"users":[{"emailVerified":"true"}]})") << false;
    QTest::newRow("verified-as-number")
        << QByteArray(R"({"users":[{"emailVerified":1}]})") << false;
    QTest::newRow("users-not-array")
        << QByteArray(R"({"users":{"0":{"emailVerified":true}}})") << false;
    QTest::newRow("first-not-object") << QByteArray(R"({"users":[true]})") << false;
    // A later user saying true does not count when the first says false.
    QTest::newRow("only-first-counts")
        << QByteArray(R"({"users":[{"emailVerified":false},{"emailVerified":true}]})") << false;
    // Even a body that is not JSON gives false, not an error.
    QTest::newRow("body-not-json") << QByteArray("verified") << false;
}

void tst_Auth::lookupReadsOnlyBoolOfFirstUser()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, verified);

    Firebase firebase;
    firebase.idToken = cannedToken;
    backend->replyNext(lookupRequest, 200, body);
    ReplySpy spy;
    firebase.checkVerifiedEmail(spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), QString());
    // Checking the type keeps a null or missing value from passing as false.
    QCOMPARE(spy.value().type(), QJsonValue::Bool);
    QCOMPARE(spy.value().toBool(), verified);
}

void tst_Auth::lookupFollowsBackend()
{
    Firebase firebase;
    QVERIFY(signInClient(firebase, *backend, userEmail, userPassword));
    // Each round asks the backend again, so turning false into true shows the answer follows the
    // backend and is not kept from before.
    for (const bool verified : { false, true }) {
        backend->setEmailVerified(firebase.localId, verified);
        ReplySpy spy;
        firebase.checkVerifiedEmail(spy.callback());
        QVERIFY(spy.wait());
        QCOMPARE(spy.error(), QString());
        QCOMPARE(spy.value(), QJsonValue(verified));
    }
}

void tst_Auth::lookupErrorsGiveNull_data()
{
    QTest::addColumn<int>("status"); // 0: the backend answers
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty: any text

    // The backend answers with its own error, since it never issued cannedToken.
    QTest::newRow("token-unknown-to-backend") << 0 << QByteArray() << QString();
    QTest::newRow("auth-error-message")
        << 400 << TestBackend::authErrorReply(u"INVALID_ID_TOKEN"_s) << u"INVALID_ID_TOKEN"_s;
    // An error member wins even on a 200 reply that also says the e-mail is verified.
    QTest::newRow("error-beside-users")
        << 200 << QByteArray(R"({"error":"Riprova","users":[{"emailVerified":true}]})")
        << u"Riprova"_s;
    QTest::newRow("http-error-without-json")
        << 500 << QByteArray("<html>oops</html>")
        << u"Error transferring https://identitytoolkit.googleapis.com/v1/accounts:lookup"
           u" - server replied: Internal Server Error"_s;
}

// On every error the value is null, which keeps it apart from a false answer.
void tst_Auth::lookupErrorsGiveNull()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    Firebase firebase;
    firebase.idToken = cannedToken;
    // Same content-type rule as for sign-in failures; status 0 leaves the reply to the backend.
    if (status > 0)
        backend->replyNext(
            lookupRequest, status, body, body.startsWith('{') ? "application/json" : "text/html");
    ReplySpy spy;
    firebase.checkVerifiedEmail(spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.error().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(spy.error(), error);
    QCOMPARE(spy.value().type(), QJsonValue::Null);
}

void tst_Auth::lookupWithoutTokenRefusedAtOnce()
{
    Firebase firebase;
    firebase.apiKey.clear(); // the configuration is not what is tested first
    ReplySpy spy;
    firebase.checkVerifiedEmail(spy.callback());
    // Without an id token the call answers before returning, with the session text rather than a
    // configuration error.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), u"Sessione scaduta. Accedi nuovamente."_s);
    QVERIFY(spy.value().isNull());
    QVERIFY(sentNothingElse(firebase, *backend));
}

// A test main without a widget application, enough for network-only tests.
QTEST_GUILESS_MAIN(tst_Auth)
#include "tst_auth.moc"
