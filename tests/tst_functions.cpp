/*
 * Checks how the client calls server cloud functions, against a FreshBackend started in init and
 * finished in cleanup for every test. Canned replies from replyNext, together with the recorded
 * requests, show how callServerFunction builds its POST and how it turns each status and body into
 * the value and error text passed to the callback. codeRoundTrip instead lets the backend's own
 * functions issue and check a code. The other tests cover a call made without sign-in and a
 * connection closed before any reply.
 */
#include "backend/firebase.h"
#include "replyspy.h"
#include "testbackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Matches any request to the cloud functions host, whatever its method or path.
const RequestMatch anyFunctionRequest { {}, u"cloudfunctions.net"_s, {} };
// Set directly on a client so that calls go out without any sign-in.
const QString cannedToken = u"id-token-of-function-tests.0123456789"_s;

QString functionUrl(const QString &name)
{
    return TestBackend::functionsBaseUrl() + name;
}

} // namespace

class tst_Functions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutSignInRefusedAtOnce();
    void requestAsSent_data();
    void requestAsSent();
    void codeRoundTrip();
    void replies_data();
    void replies();
    void closedBeforeReply();

private:
    FreshBackend backend;
};

void tst_Functions::init()
{
    backend.start();
}

void tst_Functions::cleanup()
{
    backend.finish();
}

void tst_Functions::withoutSignInRefusedAtOnce()
{
    Firebase firebase;
    firebase.apiKey.clear(); // neither the configuration nor the URL is looked at
    firebase.databaseUrl.clear();
    ReplySpy spy;
    firebase.callServerFunction(
        u"requestVomuServerCode"_s, QJsonObject { { u"serverId"_s, u"s1"_s } }, spy.callback());
    QCOMPARE(spy.count(), 1); // before the call returned
    QCOMPARE(spy.error(), u"Effettua prima l'accesso."_s);
    QVERIFY(spy.value().isNull());
    // sentNothingElse must also hold for this client and backend after the refusal.
    QVERIFY(sentNothingElse(firebase, *backend));
}

void tst_Functions::requestAsSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("request-code") << u"requestVomuServerCode"_s
                                  << QJsonObject { { u"serverId"_s, u"roma"_s } }
                                  << QByteArray(R"({"data":{"serverId":"roma"}})");
    QTest::newRow("verify-code") << u"verifyVomuServerCode"_s
                                 << QJsonObject { { u"serverId"_s, u"roma"_s },
                                        { u"code"_s, u"123456"_s } }
                                 << QByteArray(R"({"data":{"code":"123456","serverId":"roma"}})");
    QTest::newRow("empty-arguments")
        << u"requestVomuServerCode"_s << QJsonObject() << QByteArray(R"({"data":{}})");
}

void tst_Functions::requestAsSent()
{
    QFETCH(QString, name);
    QFETCH(QJsonObject, data);
    QFETCH(QByteArray, body);

    Firebase firebase;
    firebase.idToken = cannedToken;
    backend->replyNext(anyFunctionRequest, 200, R"({"result":{"ok":true}})");
    ReplySpy spy;
    firebase.callServerFunction(name, data, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);

    const QList<RecordedRequest> requests = backend->requests(anyFunctionRequest);
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    const QUrl url(functionUrl(name));
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.host, url.host());
    QCOMPARE(request.path, url.path());
    QCOMPARE(request.query, QString());
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // Header names are looked up in lower case. The token is sent as "Bearer " followed by its
    // UTF-8 bytes.
    QCOMPARE(request.headers.value("authorization"), "Bearer " + cannedToken.toUtf8());
    QCOMPARE(request.body, body);
}

void tst_Functions::codeRoundTrip()
{
    // The two calls against the backend's own functions, as a registration makes them.
    Firebase firebase;
    // The returned localId keys both the stored code and the user's servers record.
    const QString localId = backend->addUser(u"viaggiatore@example.com"_s, u"segreto123"_s, true);
    ReplySpy signedIn;
    firebase.login(u"viaggiatore@example.com"_s, u"segreto123"_s, signedIn.callback());
    QVERIFY(signedIn.wait());
    QCOMPARE(signedIn.error(), QString());

    ReplySpy requested;
    firebase.callServerFunction(u"requestVomuServerCode"_s,
        QJsonObject { { u"serverId"_s, u"roma"_s } }, requested.callback());
    QVERIFY(requested.wait());
    QCOMPARE(requested.error(), QString());
    // The issued code is read from the backend, the only place the test can see it.
    const QString code = backend->serverCode(localId, u"roma"_s);
    QVERIFY(!code.isEmpty());

    ReplySpy wrong;
    firebase.callServerFunction(u"verifyVomuServerCode"_s,
        QJsonObject { { u"serverId"_s, u"roma"_s }, { u"code"_s, u"x"_s } }, wrong.callback());
    QVERIFY(wrong.wait());
    // A wrong code gives some error text; its wording is not checked.
    QVERIFY(!wrong.error().isEmpty());

    ReplySpy verified;
    firebase.callServerFunction(u"verifyVomuServerCode"_s,
        QJsonObject { { u"serverId"_s, u"roma"_s }, { u"code"_s, code } }, verified.callback());
    QVERIFY(verified.wait());
    QCOMPARE(verified.error(), QString());
    // A correct code records servers/roma as true under the user.
    QCOMPARE(backend->data(u"users/"_s + localId + u"/servers/roma"_s), QJsonValue(true));
}

void tst_Functions::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    // When no message can be read from the body, the error is Qt's transfer text for the function
    // URL followed by the status phrase; for example, 403 ends in Forbidden.
    const QString httpError = u"Error transferring "_s + functionUrl(u"verifyVomuServerCode"_s)
        + u" - server replied: "_s;
    // Undefined, not null, is what the callback gets when the reply has no result field, and the
    // rows tell the two apart.
    const QJsonValue undefined(QJsonValue::Undefined);

    QTest::newRow("result-object") << 200 << QByteArray(R"({"result":{"ok":true}})")
                                   << QJsonValue(QJsonObject { { u"ok"_s, true } }) << QString();
    QTest::newRow("result-null") << 200 << QByteArray(R"({"result":null})")
                                 << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("result-string")
        << 200 << QByteArray(R"({"result":"fatto"})") << QJsonValue(u"fatto"_s) << QString();
    QTest::newRow("no-result") << 200 << QByteArray("{}") << undefined << QString();
    QTest::newRow("not-json") << 200 << TestBackend::notJsonReply() << undefined << QString();
    QTest::newRow("array-not-object")
        << 200 << QByteArray(R"([{"result":1}])") << undefined << QString();
    QTest::newRow("lone-value-not-object") << 200 << QByteArray("true") << undefined << QString();
    QTest::newRow("error-message")
        << 400 << TestBackend::functionErrorReply(u"Codice non valido"_s, u"INVALID_ARGUMENT"_s)
        << undefined << u"Codice non valido"_s;
    // An error object that has a message is reported even when the status is 200.
    QTest::newRow("error-message-on-success-status")
        << 200 << QByteArray(R"({"error":{"message":"Scaduto"}})") << undefined << u"Scaduto"_s;
    // When both are present, the result and the error message are passed on together.
    QTest::newRow("result-beside-error")
        << 200 << QByteArray(R"({"result":5,"error":{"message":"Parziale"}})") << QJsonValue(5)
        << u"Parziale"_s;
    // Unlike the database, a string "error" is not a message.
    QTest::newRow("string-error-on-success-status")
        << 200 << QByteArray(R"({"error":"Testo"})") << undefined << u"Unknown error"_s;
    QTest::newRow("string-error-on-http-error")
        << 403 << QByteArray(R"({"error":"Testo"})") << undefined << httpError + u"Forbidden"_s;
    QTest::newRow("error-without-message")
        << 500 << QByteArray(R"({"error":{"status":"INTERNAL"}})") << undefined
        << httpError + u"Internal Server Error"_s;
    QTest::newRow("http-error-not-json")
        << 404 << QByteArray("<html>Function does not exist</html>") << undefined
        << httpError + u"Not Found"_s;
}

void tst_Functions::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    Firebase firebase;
    firebase.idToken = cannedToken;
    backend->replyNext(anyFunctionRequest, status, body,
        QJsonDocument::fromJson(body).isNull() ? "text/html" : "application/json");
    ReplySpy spy;
    firebase.callServerFunction(u"verifyVomuServerCode"_s,
        QJsonObject { { u"serverId"_s, u"roma"_s }, { u"code"_s, u"1"_s } }, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), error);
    QCOMPARE(spy.value().type(), value.type());
    QCOMPARE(spy.value(), value);
}

void tst_Functions::closedBeforeReply()
{
    Firebase firebase;
    firebase.idToken = cannedToken;
    // The connection is closed before any reply. The callback must still fire exactly once, with
    // some error text.
    backend->closeBeforeReply(anyFunctionRequest, 4);
    ReplySpy spy;
    firebase.callServerFunction(
        u"requestVomuServerCode"_s, QJsonObject { { u"serverId"_s, u"roma"_s } }, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.error().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Functions)
#include "tst_functions.moc"
