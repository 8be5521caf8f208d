#include "backend/firebase.h"
#include "replyspy.h"
#include "testbackend.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const RequestMatch anyDatabaseRequest { {}, u"firebaseio.com"_s, {} };
const QString configurationError = u"databaseUrl Firebase incorporato mancante o non valido."_s;
const QString emptySegmentError = u"Percorso del database non valido: manca un identificativo."_s;

} // namespace

class tst_Database : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void urlForms_data();
    void urlForms();
    void verbsReachTheTree();
    void refusalsAreErrors_data();
    void refusalsAreErrors();
    void refusedAtOnce_data();
    void refusedAtOnce();

private:
    FreshBackend backend;
};

void tst_Database::init()
{
    backend.start();
}

void tst_Database::cleanup()
{
    backend.finish();
}

void tst_Database::urlForms_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("wirePath");
    QTest::addColumn<QString>("storedKey");

    QTest::newRow("one-segment") << QString() << u"publicServers"_s << false
                                 << u"/publicServers.json"_s << u"publicServers"_s;
    QTest::newRow("blank-and-accent")
        << QString() << u"publicTrips/Roma è bella"_s << false
        << u"/publicTrips/Roma%20%C3%A8%20bella.json"_s << u"publicTrips/Roma è bella"_s;
    QTest::newRow("url-delimiters")
        << QString() << u"keys/a?b&c=d+e%f"_s << false << u"/keys/a%3Fb%26c%3Dd%2Be%25f.json"_s
        << u"keys/a?b&c=d+e%f"_s;
    QTest::newRow("unreserved-kept")
        << QString() << u"keys/A-z_0~9"_s << false << u"/keys/A-z_0~9.json"_s << u"keys/A-z_0~9"_s;
    QTest::newRow("polish-and-emoji")
        << QString() << u"keys/Kraków 😀"_s << false << u"/keys/Krak%C3%B3w%20%F0%9F%98%80.json"_s
        << u"keys/Kraków 😀"_s;
    QTest::newRow("signed-in-auth")
        << QString() << u"users/abc"_s << true << u"/users/abc.json"_s << u"users/abc"_s;
    QTest::newRow("signed-in-accent")
        << QString() << u"tripChats/Città/messages"_s << true
        << u"/tripChats/Citt%C3%A0/messages.json"_s << u"tripChats/Città/messages"_s;
    QTest::newRow("database-url-path") << u"/base"_s << u"users/abc"_s << false
                                       << u"/base/users/abc.json"_s << u"base/users/abc"_s;
}

void tst_Database::urlForms()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(bool, signedIn);
    QFETCH(QString, wirePath);
    QFETCH(QString, storedKey);

    Firebase firebase;
    if (signedIn)
        QVERIFY(signInClient(firebase, *backend));
    firebase.databaseUrl += base;
    backend->clearRequests();
    QList<QUrl> sent;
    connect(&firebase.network, &QNetworkAccessManager::finished, &firebase.network,
        [&sent](QNetworkReply *reply) { sent.append(reply->request().url()); });

    ReplySpy written;
    firebase.put(path, u"segnaposto"_s, written.callback());
    QVERIFY(written.wait());
    QCOMPARE(written.error(), QString());
    QCOMPARE(backend->data(storedKey), QJsonValue(u"segnaposto"_s));

    ReplySpy read;
    firebase.get(path, read.callback());
    QVERIFY(read.wait());
    QCOMPARE(read.error(), QString());
    QCOMPARE(read.value(), QJsonValue(u"segnaposto"_s));

    const QString query = signedIn ? u"auth="_s + firebase.idToken : QString();
    const QList<RecordedRequest> requests = backend->requests(anyDatabaseRequest);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(sent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(requests.at(i).path, wirePath);
        QCOMPARE(requests.at(i).query, query);
        QCOMPARE(sent.at(i).hasQuery(), signedIn);
        QCOMPARE(sent.at(i).toString(QUrl::FullyEncoded),
            TestBackend::databaseUrl() + wirePath + (signedIn ? u"?"_s + query : QString()));
    }
}

void tst_Database::verbsReachTheTree()
{
    Firebase firebase;
    QVERIFY(signInClient(firebase, *backend));
    firebase.apiKey.clear(); // the database never needs the key
    const QString booking = u"bookings/t1/"_s + firebase.localId;

    ReplySpy put;
    firebase.put(booking, true, put.callback());
    QVERIFY(put.wait());
    QCOMPARE(put.error(), QString());
    QCOMPARE(backend->data(booking), QJsonValue(true));

    ReplySpy posted;
    const QJsonObject message { { u"text"_s, u"Ci vediamo alle 8"_s } };
    firebase.database(QNetworkAccessManager::PostOperation, u"tripChats/t1/messages"_s, message,
        posted.callback());
    QVERIFY(posted.wait());
    QCOMPARE(posted.error(), QString());
    const QString name = posted.value().toObject().value(u"name"_s).toString();
    QVERIFY(!name.isEmpty());
    QCOMPARE(backend->data(u"tripChats/t1/messages/"_s + name), QJsonValue(message));

    ReplySpy deleted;
    firebase.database(
        QNetworkAccessManager::DeleteOperation, booking, QJsonValue(), deleted.callback());
    QVERIFY(deleted.wait());
    QCOMPARE(deleted.error(), QString());

    ReplySpy missing;
    firebase.get(booking, missing.callback());
    QVERIFY(missing.wait());
    QCOMPARE(missing.error(), QString());
    QCOMPARE(missing.value().type(), QJsonValue::Null);

    const QList<RecordedRequest> requests = backend->requests(anyDatabaseRequest);
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests.at(0).method, QByteArray("PUT"));
    QCOMPARE(requests.at(1).method, QByteArray("POST"));
    QCOMPARE(requests.at(2).method, QByteArray("DELETE"));
    QCOMPARE(requests.at(3).method, QByteArray("GET"));
}

void tst_Database::refusalsAreErrors_data()
{
    QTest::addColumn<bool>("write");

    QTest::newRow("read-denied") << false;
    QTest::newRow("write-denied") << true;
}

void tst_Database::refusalsAreErrors()
{
    QFETCH(bool, write);

    if (write)
        backend->denyWrite(u"bookings"_s);
    else
        backend->denyRead(u"bookings"_s);
    Firebase firebase;
    QVERIFY(signInClient(firebase, *backend));
    ReplySpy spy;
    if (write)
        firebase.put(u"bookings/t1/u1"_s, true, spy.callback());
    else
        firebase.get(u"bookings/t1"_s, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.error(), u"Permission denied"_s);
}

void tst_Database::refusedAtOnce_data()
{
    QTest::addColumn<QString>("databaseUrl");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    const QString booking = u"bookings/t1/u1"_s;
    QTest::newRow("url-empty") << QString() << booking << configurationError;
    QTest::newRow("url-http") << u"http://vomu-test-default-rtdb.firebaseio.com"_s << booking
                              << configurationError;
    QTest::newRow("url-no-host") << u"https:///vomu"_s << booking << configurationError;
    QTest::newRow("url-scheme-only") << u"https://"_s << booking << configurationError;
    QTest::newRow("url-not-a-url") << u"https://[vomu"_s << booking << configurationError;
    QTest::newRow("url-no-scheme")
        << u"vomu-test-default-rtdb.firebaseio.com"_s << booking << configurationError;

    // Each of these, with the empty segment dropped, names another node of the tree.
    const QString url = TestBackend::databaseUrl();
    QTest::newRow("path-root") << url << QString() << emptySegmentError;
    QTest::newRow("path-root-slash") << url << u"/"_s << emptySegmentError;
    QTest::newRow("path-empty-user-id") << url << u"users/"_s << emptySegmentError;
    QTest::newRow("path-empty-user-id-before-mail") << url << u"users//mail"_s << emptySegmentError;
    QTest::newRow("path-empty-trip-key-in-booking")
        << url << u"bookings//u1"_s << emptySegmentError;
    QTest::newRow("path-empty-user-id-in-favourite")
        << url << u"favorites//t1"_s << emptySegmentError;
    QTest::newRow("path-empty-trip-key-in-chat")
        << url << u"tripChats//messages"_s << emptySegmentError;
    QTest::newRow("path-leading-slash") << url << u"/users/u1"_s << emptySegmentError;
}

void tst_Database::refusedAtOnce()
{
    QFETCH(QString, databaseUrl);
    QFETCH(QString, path);
    QFETCH(QString, error);

    const QJsonObject tree { { u"users"_s,
                                 QJsonObject { { u"u1"_s, QJsonObject { { u"mail"_s, 1 } } } } },
        { u"bookings"_s, QJsonObject { { u"u1"_s, true } } } };
    backend->setData(QString(), tree);
    Firebase firebase;
    firebase.databaseUrl = databaseUrl;
    firebase.idToken = u"id-token-of-database-tests.0123456789"_s;
    ReplySpy get;
    ReplySpy put;
    ReplySpy post;
    ReplySpy remove;
    firebase.get(path, get.callback());
    firebase.put(path, QJsonObject { { u"displayName"_s, u"Ann"_s } }, put.callback());
    firebase.database(QNetworkAccessManager::PostOperation, path, QJsonObject {}, post.callback());
    firebase.database(
        QNetworkAccessManager::DeleteOperation, path, QJsonValue(), remove.callback());
    for (const ReplySpy *spy : { &get, &put, &post, &remove }) {
        QCOMPARE(spy->count(), 1); // before the call returned
        QCOMPARE(spy->error(), error);
        QVERIFY(spy->value().isNull());
    }
    QVERIFY(sentNothingElse(firebase, *backend));
    QCOMPARE(backend->data(), QJsonValue(tree));
}

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
