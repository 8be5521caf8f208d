#include "backend/firebase.h"

#include <QFile>
#include <QProcess>
#include <QResource>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Each configuration case is a binary resource bundle built from tests/data/config/<case>.json,
// holding that file as :/branding/firebase.json. This executable has no bundle of its own, so
// registering one puts the client in front of exactly that file.
class tst_Config : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void embeddedConfiguration_data();
    void embeddedConfiguration();
    void readOnceAtConstruction();
    void functionsUrlAtConfigure_data();
    void functionsUrlAtConfigure();
    void functionsUrlInProjectConfigure_data();
    void functionsUrlInProjectConfigure();

private:
    static QString bundle(const QString &name)
    {
        return QStringLiteral(VOMU_CONFIG_BUNDLES "/") + name + QStringLiteral(".rcc");
    }
};

using namespace Qt::StringLiterals;

namespace {

const QString configPath = QStringLiteral(":/branding/firebase.json");
const QString testKey = QStringLiteral("AIzaSyTestOnlyKey_0123456789abcdefghijk");
const QString testDatabase = QStringLiteral("https://vomu-test-default-rtdb.firebaseio.com");

struct CMakeRun
{
    bool ended = false; // ran to its end, successfully or not
    bool succeeded = false;
    QString errors; // its standard error: errors and warnings
};

CMakeRun runCMake(const QStringList &arguments)
{
    QProcess cmake;
    cmake.start(QStringLiteral(VOMU_CMAKE_COMMAND), arguments);
    CMakeRun run;
    run.ended = cmake.waitForFinished(120000) && cmake.exitStatus() == QProcess::NormalExit;
    run.succeeded = run.ended && cmake.exitCode() == 0;
    run.errors = QString::fromUtf8(cmake.readAllStandardError());
    return run;
}

} // namespace

void tst_Config::initTestCase()
{
    QVERIFY2(!QFile::exists(configPath), "the test executable must not embed a configuration");
}

void tst_Config::embeddedConfiguration_data()
{
    QTest::addColumn<QString>("bundleName"); // empty: no configuration file at all
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("databaseUrl");
    QTest::addColumn<bool>("ready");

    QTest::newRow("valid") << u"valid"_s << testKey << testDatabase << true;
    QTest::newRow("extra-members-ignored") << u"extra-members"_s << testKey << testDatabase << true;
    QTest::newRow("blank-key") << u"blank-key"_s << u"   "_s << testDatabase << false;
    QTest::newRow("placeholder-key")
        << u"placeholder-key"_s << u"INSERISCI_LA_TUA_API_KEY_FIREBASE"_s << testDatabase << false;
    // Only the key as stored is tested for the placeholder, and with its letter case.
    QTest::newRow("placeholder-key-after-blank")
        << u"placeholder-key-after-blank"_s << u" INSERISCI_LA_TUA_API_KEY_FIREBASE"_s
        << testDatabase << true;
    QTest::newRow("lower-case-placeholder")
        << u"lower-case-placeholder"_s << u"inserisci_la_tua_api_key_firebase"_s << testDatabase
        << true;
    QTest::newRow("trailing-slashes-removed")
        << u"trailing-slashes"_s << testKey << testDatabase << true;
    QTest::newRow("path-keeps-path")
        << u"path-trailing-slash"_s << testKey << u"https://vomu-test.example.com/db"_s << true;
    QTest::newRow("http-scheme") << u"http-scheme"_s << testKey
                                 << u"http://vomu-test-default-rtdb.firebaseio.com"_s << false;
    QTest::newRow("upper-case-scheme")
        << u"upper-case-scheme"_s << testKey << u"HTTPS://vomu-test-default-rtdb.firebaseio.com"_s
        << true;
    QTest::newRow("empty-host") << u"empty-host"_s << testKey << u"https:///vomu-test"_s << false;
    QTest::newRow("json-array") << u"array"_s << QString() << QString() << false;
    QTest::newRow("numeric-key") << u"numeric-key"_s << QString() << testDatabase << false;
    QTest::newRow("not-json") << u"not-json"_s << QString() << QString() << false;
    QTest::newRow("no-database-url") << u"no-database-url"_s << testKey << QString() << false;
    QTest::newRow("missing-file") << QString() << QString() << QString() << false;
    // The file committed in branding/ is what a build without its own configuration embeds.
    QTest::newRow("committed-placeholder")
        << u"placeholder"_s << u"INSERISCI_LA_TUA_API_KEY_FIREBASE"_s
        << u"https://INSERISCI-IL-TUO-PROGETTO-default-rtdb.firebaseio.com"_s << false;
}

void tst_Config::embeddedConfiguration()
{
    QFETCH(QString, bundleName);
    QFETCH(QString, apiKey);
    QFETCH(QString, databaseUrl);
    QFETCH(bool, ready);

    if (!bundleName.isEmpty())
        QVERIFY(QResource::registerResource(bundle(bundleName)));
    const auto unregister = qScopeGuard([&] {
        if (!bundleName.isEmpty())
            QResource::unregisterResource(bundle(bundleName));
    });
    QCOMPARE(QFile::exists(configPath), !bundleName.isEmpty());

    const Firebase firebase;
    QCOMPARE(firebase.apiKey, apiKey);
    QCOMPARE(firebase.databaseUrl, databaseUrl);
    QCOMPARE(firebase.ready(), ready);
    QVERIFY(firebase.localId.isEmpty());
    QVERIFY(firebase.email.isEmpty());
    QVERIFY(firebase.idToken.isEmpty());
    QVERIFY(firebase.refreshToken.isEmpty());
}

void tst_Config::readOnceAtConstruction()
{
    QVERIFY(QResource::registerResource(bundle(u"valid"_s)));
    Firebase firebase;
    QVERIFY(QResource::unregisterResource(bundle(u"valid"_s)));
    QVERIFY(QResource::registerResource(bundle(u"http-scheme"_s)));
    const auto unregister =
        qScopeGuard([] { QResource::unregisterResource(bundle(u"http-scheme"_s)); });

    QCOMPARE(firebase.databaseUrl, testDatabase);
    QVERIFY(firebase.ready());
}

void tst_Config::functionsUrlAtConfigure_data()
{
    QTest::addColumn<QString>("config"); // under the source folder
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("refusal"); // empty: the configuration goes on

    const QString placeholder = u"branding/firebase.json"_s;
    const QString real = u"tests/data/config/valid.json"_s;
    const QString missingUrl = u"-DVOMU_FUNCTIONS_BASE_URL=https://"_s;
    const QString malformedUrl = u"must be an https URL ending in '/'"_s;
    const QString functions = u"https://europe-west1-my-project.cloudfunctions.net/"_s;

    // A key that the client counts as unfilled never signs in, so no token could be sent.
    QTest::newRow("placeholder-without-url") << placeholder << QString() << QString();
    QTest::newRow("blank-key-without-url")
        << u"tests/data/config/blank-key.json"_s << QString() << QString();
    QTest::newRow("numeric-key-without-url")
        << u"tests/data/config/numeric-key.json"_s << QString() << QString();
    QTest::newRow("not-json-without-url")
        << u"tests/data/config/not-json.json"_s << QString() << QString();
    QTest::newRow("real-without-url") << real << QString() << missingUrl;
    QTest::newRow("placeholder-after-blank-without-url")
        << u"tests/data/config/placeholder-key-after-blank.json"_s << QString() << missingUrl;
    QTest::newRow("lower-case-placeholder-without-url")
        << u"tests/data/config/lower-case-placeholder.json"_s << QString() << missingUrl;
    // Only the key decides: a faulty database URL does not excuse the missing setting.
    QTest::newRow("http-database-without-url")
        << u"tests/data/config/http-scheme.json"_s << QString() << missingUrl;
    QTest::newRow("real-with-url") << real << functions << QString();
    QTest::newRow("real-with-url-path") << real << u"https://api.example.com/vomu/"_s << QString();
    QTest::newRow("placeholder-with-url") << placeholder << functions << QString();
    QTest::newRow("url-without-final-slash")
        << real << u"https://europe-west1-my-project.cloudfunctions.net"_s << malformedUrl;
    QTest::newRow("http-url") << real << u"http://europe-west1-my-project.cloudfunctions.net/"_s
                              << malformedUrl;
    QTest::newRow("url-with-quote") << real << u"https://example.com/a\"b/"_s << malformedUrl;
    QTest::newRow("placeholder-with-malformed-url")
        << placeholder << u"https://example.com"_s << malformedUrl;
}

void tst_Config::functionsUrlAtConfigure()
{
    QFETCH(QString, config);
    QFETCH(QString, url);
    QFETCH(QString, refusal);

    const QString source = QStringLiteral(VOMU_SOURCE_DIR "/");
    const CMakeRun run = runCMake(
        { u"-DVOMU_FIREBASE_CONFIG="_s + source + config, u"-DVOMU_FUNCTIONS_BASE_URL="_s + url,
            u"-P"_s, source + u"cmake/functionsbaseurl.cmake"_s });
    QVERIFY2(run.ended, qPrintable(run.errors));
    QVERIFY2(run.succeeded == refusal.isEmpty(), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(refusal), qPrintable(run.errors));
}

void tst_Config::functionsUrlInProjectConfigure_data()
{
    QTest::addColumn<QString>("config"); // under the source folder
    QTest::addColumn<QString>("kept"); // cached by a configure from when the URL had a default
    QTest::addColumn<QString>("url"); // empty: not passed
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("said"); // in the output; empty: no warning and no error
    QTest::addColumn<QString>("carried"); // the URL compiled into the client

    const QString placeholder = u"branding/firebase.json"_s;
    const QString real = u"tests/data/config/valid.json"_s;
    const QString functions = u"https://europe-west1-my-project.cloudfunctions.net/"_s;
    const QString formerDefault = u"https://us-central1-vomu-client.cloudfunctions.net/"_s;

    QTest::newRow("placeholder-without-url")
        << placeholder << QString() << QString() << true << QString() << QString();
    QTest::newRow("real-without-url") << real << QString() << QString() << false
                                      << u"-DVOMU_FUNCTIONS_BASE_URL=https://"_s << QString();
    QTest::newRow("real-with-url")
        << real << QString() << functions << true << QString() << functions;
    // Once the default of the setting, now a URL like any other.
    QTest::newRow("real-with-former-default")
        << real << QString() << formerDefault << true << QString() << formerDefault;
    QTest::newRow("real-with-malformed-url")
        << real << QString() << u"https://example.com"_s << false
        << u"must be an https URL ending in '/'"_s << QString();
    QTest::newRow("former-default-kept")
        << real << formerDefault << QString() << true << u"its former default"_s << formerDefault;
}

void tst_Config::functionsUrlInProjectConfigure()
{
    QFETCH(QString, config);
    QFETCH(QString, kept);
    QFETCH(QString, url);
    QFETCH(bool, configured);
    QFETCH(QString, said);
    QFETCH(QString, carried);

    const QString source = QStringLiteral(VOMU_SOURCE_DIR "/");
    const QTemporaryDir build;
    QVERIFY(build.isValid());
    if (!kept.isEmpty()) {
        // What such a folder's cache holds of the setting.
        QFile cache(build.filePath(u"CMakeCache.txt"_s));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write("VOMU_FUNCTIONS_BASE_URL:STRING=" + kept.toUtf8() + '\n');
    }
    // Configuring only: the tests are left out, and nothing is built.
    QStringList arguments { u"-S"_s, source, u"-B"_s, build.path(), u"-G"_s,
        QStringLiteral(VOMU_CMAKE_GENERATOR),
        QStringLiteral("-DCMAKE_CXX_COMPILER=" VOMU_CXX_COMPILER), u"-DBUILD_TESTING=OFF"_s,
        u"-DVOMU_FIREBASE_CONFIG="_s + source + config };
    if (!url.isEmpty())
        arguments.append(u"-DVOMU_FUNCTIONS_BASE_URL="_s + url);
    const CMakeRun run = runCMake(arguments);
    QVERIFY2(run.ended, qPrintable(run.errors));
    QVERIFY2(run.succeeded == configured, qPrintable(run.errors));
    if (said.isEmpty()) {
        QVERIFY2(!run.errors.contains(u"CMake Warning"_s), qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(u"CMake Error"_s), qPrintable(run.errors));
    } else {
        // CMake wraps its messages: compare with the line breaks taken out.
        QVERIFY2(run.errors.simplified().contains(said), qPrintable(run.errors));
    }
    if (!configured)
        return;
    QFile generated(build.filePath(u"src/VOMUClient_functionsbaseurl.cpp"_s));
    QVERIFY(generated.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(generated.readAll());
    QVERIFY2(
        text.contains(u"vomuFunctionsBaseUrl[] = \""_s + carried + u"\";"_s), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_Config)
#include "tst_config.moc"
