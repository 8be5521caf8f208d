/*
 * Tests the database client's send call against a local test backend: how a JSON value turns into
 * a request body, which method and headers each operation sends, how reply bodies decode, which
 * error text wins, which requests are refused before any traffic, and what happens on closed
 * connections, untrusted certificates, oversized replies, a destroyed client and arbitrary bytes.
 * Each test function gets a backend started in init and finished in cleanup. The backend records
 * every request it receives and can be scripted to reply, hold, close or misbehave for requests
 * that match a RequestMatch. A ReplySpy's callback is handed to send, and the spy then gives the
 * number of calls and the last error text and value.
 */
#include "backend/firebase.h"
#include "backend/reply.h"
#include "replyspy.h"
#include "testbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the operation enum be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)

namespace {

// Method and path are left empty; used wherever a test scripts, counts or inspects the requests
// one send made to the database host.
const RequestMatch anyDatabaseRequest { {}, u"firebaseio.com"_s, {} };
// Sent as the auth query item; networkTextsLeaveQueriesOut checks that no error text quotes it.
const QString idToken = u"id-token-of-transport-tests.0123456789"_s;

// Appends rest, query included, to the test backend's database base, so "/x.json" becomes that
// base followed by "/x.json".
QUrl databaseUrl(const QString &rest)
{
    return QUrl(TestBackend::databaseUrl() + rest);
}

} // namespace

class tst_Transport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bodyEncoding_data();
    void bodyEncoding();
    void requestPerOperation_data();
    void requestPerOperation();
    void decoding_data();
    void decoding();
    void errorTextOrder_data();
    void errorTextOrder();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void networkTextsLeaveQueriesOut_data();
    void networkTextsLeaveQueriesOut();
    void closedBeforeReply_data();
    void closedBeforeReply();
    void closedMidReply();
    void untrustedCertificate();
    void oversizedReply_data();
    void oversizedReply();
    void destroyedClientNeverCallsBack();
    void decoderTakesAnyBytes_data();
    void decoderTakesAnyBytes();

private:
    // Started before each test function and finished after it in init and cleanup, so its recorded
    // requests and scripted replies belong to one test at a time.
    FreshBackend backend;
};

void tst_Transport::init()
{
    backend.start();
}

void tst_Transport::cleanup()
{
    backend.finish();
}

// Expected bodies are compact JSON with object keys sorted, so { b, a } is sent as
// {"a":..,"b":..}; a bare scalar is sent as the whole body.
void tst_Transport::bodyEncoding_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("object-compact")
        << QJsonValue(QJsonObject { { u"b"_s, 1 }, { u"a"_s, u"x y"_s } })
        << QByteArray(R"({"a":"x y","b":1})");
    QTest::newRow("nested-object") << QJsonValue(QJsonObject {
        { u"user"_s, QJsonObject { { u"servers"_s, QJsonObject { { u"s1"_s, true } } } } } })
                                   << QByteArray(R"({"user":{"servers":{"s1":true}}})");
    QTest::newRow("array-compact") << QJsonValue(QJsonArray { 1, u"two"_s, QJsonValue(), false })
                                   << QByteArray(R"([1,"two",null,false])");
    QTest::newRow("true") << QJsonValue(true) << QByteArray("true");
    QTest::newRow("false") << QJsonValue(false) << QByteArray("false");
    QTest::newRow("null") << QJsonValue() << QByteArray("null");
    QTest::newRow("string-plain") << QJsonValue(u"Roma"_s) << QByteArray(R"("Roma")");
    QTest::newRow("string-escapes")
        << QJsonValue(u"di \"lui\" \\ a\ncapo"_s) << QByteArray(R"("di \"lui\" \\ a\ncapo")");
    QTest::newRow("string-accents") << QJsonValue(u"caffè €"_s) << u"\"caffè €\""_s.toUtf8();
    QTest::newRow("string-empty") << QJsonValue(u""_s) << QByteArray(R"("")");
}

void tst_Transport::bodyEncoding()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, body);

    // Each value is sent once with PUT and once with POST, each time with a new client and a
    // cleared request log, so exactly one recorded request belongs to that operation.
    for (const auto operation :
        { QNetworkAccessManager::PutOperation, QNetworkAccessManager::PostOperation }) {
        backend->clearRequests();
        Firebase firebase;
        ReplySpy spy;
        firebase.send(operation, databaseUrl(u"/encoding.json"_s), value, spy.callback());
        QVERIFY(spy.wait());
        const QList<RecordedRequest> requests = backend->requests(anyDatabaseRequest);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, body);
    }
}

void tst_Transport::requestPerOperation_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("hasBody");

    // GET and DELETE send no body, even though the test hands send an object for every operation.
    QTest::newRow("get") << QNetworkAccessManager::GetOperation << QByteArray("GET") << false;
    QTest::newRow("put") << QNetworkAccessManager::PutOperation << QByteArray("PUT") << true;
    QTest::newRow("post") << QNetworkAccessManager::PostOperation << QByteArray("POST") << true;
    QTest::newRow("delete") << QNetworkAccessManager::DeleteOperation << QByteArray("DELETE")
                            << false;
}

void tst_Transport::requestPerOperation()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(bool, hasBody);

    Firebase firebase;
    ReplySpy spy;
    // The token travels only in the auth query item; the checks below require no authorization
    // header and a JSON content type whatever the method.
    firebase.send(operation, databaseUrl(u"/verbs/a.json?auth="_s + idToken),
        QJsonObject { { u"k"_s, 1 } }, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    const QList<RecordedRequest> requests = backend->requests(anyDatabaseRequest);
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, u"/verbs/a.json"_s);
    QCOMPARE(request.queryItem(u"auth"_s), idToken);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!request.headers.contains("authorization"));
    QCOMPARE(request.body, hasBody ? QByteArray(R"({"k":1})") : QByteArray());
}

void tst_Transport::decoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("value");

    // An empty or unreadable body decodes to Undefined, while "null" (a node that does not exist)
    // decodes to Null, so callers can tell the two apart.
    QTest::newRow("object") << QByteArray(R"({"a":1,"b":[true]})")
                            << QJsonValue(
                                   QJsonObject { { u"a"_s, 1 }, { u"b"_s, QJsonArray { true } } });
    QTest::newRow("array") << QByteArray("[1,2]") << QJsonValue(QJsonArray { 1, 2 });
    QTest::newRow("empty-array") << QByteArray("[]") << QJsonValue(QJsonArray());
    QTest::newRow("missing-node-null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("true") << QByteArray("true") << QJsonValue(true);
    QTest::newRow("number") << QByteArray("42.5") << QJsonValue(42.5);
    // Blanks and line breaks around a value are ignored.
    QTest::newRow("number-padded") << QByteArray(" \n 7 \r\n") << QJsonValue(7);
    QTest::newRow("string") << QByteArray(R"("ciao")") << QJsonValue(u"ciao"_s);
    QTest::newRow("empty-body") << QByteArray() << QJsonValue(QJsonValue::Undefined);
    // Text after a complete first value is ignored here, while "1],[2" below yields Undefined.
    QTest::newRow("two-numbers-first") << QByteArray("1,2") << QJsonValue(1);
    QTest::newRow("garbage") << QByteArray("<html>ok</html>") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("cut-object") << QByteArray(R"({"a":)") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("brackets-inside") << QByteArray("1],[2") << QJsonValue(QJsonValue::Undefined);
}

void tst_Transport::decoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, value);

    backend->replyNext(anyDatabaseRequest, 200, body);
    Firebase firebase;
    ReplySpy spy;
    firebase.send(QNetworkAccessManager::GetOperation, databaseUrl(u"/decoding.json"_s),
        QJsonValue(), spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), QString());
    // The kind is compared on its own first, so a Null against Undefined mismatch shows up as a
    // type difference.
    QCOMPARE(spy.value().type(), value.type());
    QCOMPARE(spy.value(), value);
}

// The rows set the order of error texts: a non-empty string at error.message, or a string at
// error, wins whatever the status, even 200; an empty or non-string message on an error status
// falls back to the network layer's text; an error member of any other kind on a success status
// gives "Unknown error"; and a body that is not an object falls back to the network text.
void tst_Transport::errorTextOrder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("error");

    // The network layer's text names the URL and ends with the status's reason phrase, e.g. 500
    // gives "...server replied: Internal Server Error".
    const QString httpError = u"Error transferring "_s + TestBackend::databaseUrl()
        + u"/errors.json - server replied: "_s;
    const QByteArray json = "application/json";

    QTest::newRow("auth-error-message")
        << 400 << TestBackend::authErrorReply(u"EMAIL_EXISTS"_s) << json << u"EMAIL_EXISTS"_s;
    QTest::newRow("database-error-string")
        << 401 << TestBackend::databaseErrorReply(u"Permission denied"_s) << json
        << u"Permission denied"_s;
    QTest::newRow("message-on-success-status")
        << 200 << QByteArray(R"({"error":{"message":"QUOTA"}})") << json << u"QUOTA"_s;
    QTest::newRow("string-on-success-status")
        << 200 << QByteArray(R"({"error":"Index not defined"})") << json << u"Index not defined"_s;
    QTest::newRow("empty-message-then-network") << 500 << QByteArray(R"({"error":{"message":""}})")
                                                << json << httpError + u"Internal Server Error"_s;
    QTest::newRow("number-message-then-network")
        << 400 << QByteArray(R"({"error":{"message":7}})") << json << httpError + u"Bad Request"_s;
    QTest::newRow("object-error-on-success-status")
        << 200 << QByteArray(R"({"error":{"code":3}})") << json << u"Unknown error"_s;
    QTest::newRow("number-error-on-success-status")
        << 200 << QByteArray(R"({"error":5})") << json << u"Unknown error"_s;
    QTest::newRow("http-error-without-json")
        << 503 << QByteArray("Service down") << QByteArray("text/plain")
        << httpError + u"Service Unavailable"_s;
    QTest::newRow("http-error-array-body")
        << 400 << QByteArray(R"(["error"])") << json << httpError + u"Bad Request"_s;
    QTest::newRow("http-error-null-body")
        << 404 << QByteArray("null") << json << httpError + u"Not Found"_s;
}

void tst_Transport::errorTextOrder()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, error);

    backend->replyNext(anyDatabaseRequest, status, body, contentType);
    Firebase firebase;
    ReplySpy spy;
    firebase.send(QNetworkAccessManager::GetOperation, databaseUrl(u"/errors.json"_s), QJsonValue(),
        spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), error);
    // The value is passed along with the error.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        QCOMPARE(spy.value(), QJsonValue(document.object()));
}

// Every bad URL is refused with one text that quotes the URL without its query; HEAD and custom
// operations are refused as unsupported; the last row shows the URL is judged before the
// operation.
void tst_Transport::refusedBeforeSending_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("error");

    const auto get = QNetworkAccessManager::GetOperation;
    const QString key = TestBackend::apiKey();
    QTest::newRow("http-scheme")
        << get << QUrl(u"http://vomu-test-default-rtdb.firebaseio.com/x.json?auth="_s + idToken)
        << u"URL HTTPS non valido: http://vomu-test-default-rtdb.firebaseio.com/x.json"_s;
    QTest::newRow("http-auth-url")
        << QNetworkAccessManager::PostOperation
        << QUrl(u"http://identitytoolkit.googleapis.com/v1/accounts:lookup?key="_s + key)
        << u"URL HTTPS non valido: http://identitytoolkit.googleapis.com/v1/accounts:lookup"_s;
    // For the unparsable and the empty URL nothing follows the colon.
    QTest::newRow("unparsable") << get << QUrl(u"https://[bad/x.json?auth="_s + idToken)
                                << u"URL HTTPS non valido: "_s;
    QTest::newRow("no-host") << get << QUrl(u"https:///x.json?key="_s + key)
                             << u"URL HTTPS non valido: https:///x.json"_s;
    QTest::newRow("relative") << get << QUrl(u"x.json?auth="_s + idToken)
                              << u"URL HTTPS non valido: x.json"_s;
    QTest::newRow("empty") << get << QUrl() << u"URL HTTPS non valido: "_s;
    QTest::newRow("head-unsupported")
        << QNetworkAccessManager::HeadOperation << databaseUrl(u"/x.json"_s)
        << u"Operazione non supportata"_s;
    QTest::newRow("custom-unsupported")
        << QNetworkAccessManager::CustomOperation << databaseUrl(u"/x.json"_s)
        << u"Operazione non supportata"_s;
    QTest::newRow("url-tested-first")
        << QNetworkAccessManager::HeadOperation << QUrl(u"http://example.com/x.json"_s)
        << u"URL HTTPS non valido: http://example.com/x.json"_s;
}

void tst_Transport::refusedBeforeSending()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QUrl, url);
    QFETCH(QString, error);

    Firebase firebase;
    ReplySpy spy;
    firebase.send(operation, url, QJsonObject { { u"k"_s, 1 } }, spy.callback());
    // Counted without waiting: a refused request calls back synchronously, inside send.
    QCOMPARE(spy.count(), 1); // before send returned
    QCOMPARE(spy.error(), error);
    QVERIFY(spy.value().isNull());
    // No request may reach the backend for a refused send.
    QVERIFY(sentNothingElse(firebase, *backend));
    // Still one call, so the refusal does not call back a second time later.
    QCOMPARE(spy.count(), 1);
}

void tst_Transport::networkTextsLeaveQueriesOut_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("secret");

    const QString key = TestBackend::apiKey();
    const QString database = TestBackend::databaseUrl();
    QTest::newRow("database-auth")
        << QNetworkAccessManager::GetOperation
        << QUrl(database + u"/private.json?auth="_s + idToken) << idToken;
    // The path carries percent-encoded blanks and accents; the expected text below is still just
    // the URL without its query.
    QTest::newRow("database-auth-blanks-in-path")
        << QNetworkAccessManager::PutOperation
        << QUrl(database + u"/viaggi/Roma%20%C3%A8%20bella.json?auth="_s + idToken) << idToken;
    // The token is given percent-encoded, and the decoded form is what the error text must not
    // contain.
    QTest::newRow("database-auth-encoded-token")
        << QNetworkAccessManager::GetOperation
        << QUrl(database + u"/private.json?auth=ab%2Bcd%2Fef%3D%3D0123456789"_s)
        << u"ab+cd/ef==0123456789"_s;
    QTest::newRow("authentication-key")
        << QNetworkAccessManager::PostOperation
        << QUrl(u"https://identitytoolkit.googleapis.com/v1/accounts:lookup?key="_s + key) << key;
}

void tst_Transport::networkTextsLeaveQueriesOut()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QUrl, url);
    QFETCH(QString, secret);

    // An HTTP error status without a JSON message: the network layer's text, which quotes the
    // request URL.
    backend->replyNext(RequestMatch { {}, url.host(), {} }, 403, "<h1>no</h1>", "text/html");
    Firebase firebase;
    ReplySpy spy;
    firebase.send(operation, url, QJsonObject(), spy.callback());
    QVERIFY(spy.wait());
    // Built from the URL with its query removed, which is where both the auth token and the key
    // travel.
    const QString expected = u"Error transferring "_s + url.toString(QUrl::RemoveQuery)
        + u" - server replied: Forbidden"_s;
    QCOMPARE(spy.error(), expected);
    QVERIFY(!spy.error().contains(secret));
}

void tst_Transport::closedBeforeReply_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("fails");

    // The network layer sends a request again when its connection closes before any byte of
    // the reply, POST included, but never more than three times.
    QTest::newRow("get-one-close") << QNetworkAccessManager::GetOperation << 1 << false;
    QTest::newRow("get-four-closes") << QNetworkAccessManager::GetOperation << 4 << true;
    QTest::newRow("post-one-close") << QNetworkAccessManager::PostOperation << 1 << false;
    QTest::newRow("post-four-closes") << QNetworkAccessManager::PostOperation << 4 << true;
}

void tst_Transport::closedBeforeReply()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(int, times);
    QFETCH(bool, fails);

    // The backend closes the connection before replying to the first times requests that match;
    // one close is survived by a resend, four are not.
    backend->closeBeforeReply(anyDatabaseRequest, times);
    Firebase firebase;
    ReplySpy spy;
    firebase.send(operation, databaseUrl(u"/closing.json"_s), QJsonValue(true), spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error().isEmpty(), !fails);
    // At least two requests arrived, showing that a resend happened both when the call succeeds
    // and when it fails.
    QVERIFY(backend->count(anyDatabaseRequest) >= 2);
}

void tst_Transport::closedMidReply()
{
    backend->setData(u"trips"_s, QJsonObject { { u"t1"_s, u"Roma"_s }, { u"t2"_s, u"Oslo"_s } });
    // Here the connection drops after part of the reply has been sent; the single callback must
    // carry an error text.
    backend->closeMidReply(anyDatabaseRequest);
    Firebase firebase;
    ReplySpy spy;
    firebase.send(QNetworkAccessManager::GetOperation,
        databaseUrl(u"/trips.json?auth="_s + idToken), QJsonValue(), spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.error().isEmpty());
}

void tst_Transport::untrustedCertificate()
{
    const QUrl url = databaseUrl(u"/trips.json?auth="_s + idToken);
    // The backend presents a certificate the client does not trust for this host, so the handshake
    // fails.
    backend->useUntrustedCertificate(url.host());
    Firebase firebase;
    ReplySpy spy;
    firebase.send(QNetworkAccessManager::GetOperation, url, QJsonValue(), spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.error().isEmpty());
    // No request arrives at all, since the failure happens before any HTTP is exchanged.
    QCOMPARE(backend->count(anyDatabaseRequest), 0);
}

void tst_Transport::oversizedReply_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("error");

    // One mebibyte passes with no error; one byte over reply::maxBodyBytes is refused with the
    // Italian "too large" text.
    QTest::newRow("within-limit") << qint64(1024 * 1024) << QString();
    QTest::newRow("just-over-limit")
        << reply::maxBodyBytes + 1 << u"Risposta del server troppo grande."_s;
    // The cast comes first so the product, 8589934592, is computed in 64 bits rather than
    // overflowing int.
    QTest::newRow("gigabytes") << qint64(8) * 1024 * 1024 * 1024
                               << u"Risposta del server troppo grande."_s;
}

void tst_Transport::oversizedReply()
{
    QFETCH(qint64, length);
    QFETCH(QString, error);

    backend->hugeReplyNext(anyDatabaseRequest, length);
    Firebase firebase;
    ReplySpy spy;
    firebase.send(QNetworkAccessManager::GetOperation, databaseUrl(u"/huge.json"_s), QJsonValue(),
        spy.callback());
    // Allowed far longer than the spy's default wait, as these replies are large.
    QVERIFY(spy.wait(60000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), error);
}

void tst_Transport::destroyedClientNeverCallsBack()
{
    // The backend holds the matching request, so it stays unanswered until released.
    const RequestMatch held { {}, u"firebaseio.com"_s, u"/held"_s };
    backend->hold(held);
    ReplySpy abandoned;
    {
        Firebase firebase;
        firebase.send(QNetworkAccessManager::GetOperation, databaseUrl(u"/held.json"_s),
            QJsonValue(), abandoned.callback());
        // Waits until the backend has the request; the client is then destroyed at the end of this
        // block with its request still open.
        QVERIFY(backend->waitForHeld());
    }
    // Released only after the client is gone, so any reply comes back with no client left to
    // deliver it.
    backend->release(held);

    // A later request on another client has come and gone: the abandoned one would have too.
    Firebase other;
    ReplySpy later;
    other.send(QNetworkAccessManager::GetOperation, databaseUrl(u"/held.json"_s), QJsonValue(),
        later.callback());
    QVERIFY(later.wait());
    // The abandoned callback must not have been called at all.
    QCOMPARE(abandoned.count(), 0);
}

// Bodies meant to stress the decoder: deep nesting, stray closing brackets, NUL and invalid UTF-8
// bytes, a million-digit number, an exponent beyond double range, unterminated input, blanks only,
// and an error member followed by deep nesting.
void tst_Transport::decoderTakesAnyBytes_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("deep-arrays") << QByteArray(200000, '[');
    QTest::newRow("deep-objects") << QByteArray(R"({"a":)").repeated(100000);
    QTest::newRow("closing-brackets") << QByteArray(100000, ']');
    // The length is given explicitly so the NUL byte and the bytes after it stay in the array.
    QTest::newRow("nul-bytes") << QByteArray("{\"a\":\0\"b\"}", 10);
    QTest::newRow("invalid-utf8") << QByteArray("\"\xff\xfe\xc3\"");
    QTest::newRow("long-number") << QByteArray(1000000, '9');
    QTest::newRow("huge-exponent") << QByteArray("1e999999");
    QTest::newRow("unterminated-string") << QByteArray("\"abc");
    QTest::newRow("lone-bracket") << QByteArray("[");
    QTest::newRow("only-blanks") << QByteArray(" \t\r\n");
    QTest::newRow("error-deep") << QByteArray(R"({"error":)") + QByteArray(100000, '{');
}

void tst_Transport::decoderTakesAnyBytes()
{
    QFETCH(QByteArray, body);

    // Whatever the bytes, a failed reply always carries a text, and a good one only when its
    // body says so.
    for (const auto decoder : { reply::decode, reply::decodeFunction }) {
        // Both decoders are fed a failed status with an empty error string and with a non-empty
        // one, and must produce a text in both cases.
        QVERIFY(!decoder(body, QNetworkReply::ProtocolFailure, QString()).error.isEmpty());
        QVERIFY(!decoder(body, QNetworkReply::ProtocolFailure, u"Boom"_s).error.isEmpty());
    }
    const reply::Decoded good = reply::decode(body, QNetworkReply::NoError, QString());
    // With no network error, an error text is expected exactly when the decoded value is an object
    // holding an "error" member.
    QCOMPARE(good.error.isEmpty(), !good.value.toObject().contains(u"error"_s));
}

QTEST_GUILESS_MAIN(tst_Transport)
#include "tst_transport.moc"
