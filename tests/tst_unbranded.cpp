#include "messageboxes.h"
#include "replyspy.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The window as a build without a deployment's own files starts: the committed placeholder
// configuration, no logo and no banner picture.
class tst_Unbranded : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void warnsOnceBeforeWindowOpens();
    void logoFallsBackToText();
    void bannerFallsBackToText();
    void renderFrame();
    void operationsRefusedAtOnce_data();
    void operationsRefusedAtOnce();
    void onlyServerListsGoOut();

private:
    std::unique_ptr<WindowEnvironment> environment;
};

namespace {

bool isLettering(QRgb pixel)
{
    return qRed(pixel) > 160 && qGreen(pixel) > 180 && qBlue(pixel) > 200;
}

} // namespace

void tst_Unbranded::initTestCase()
{
    QVERIFY(QFile::exists(u":/branding/firebase.json"_s));
    QVERIFY(!QFile::exists(u":/branding/vomu-logo.jpg"_s));
    QVERIFY(!QFile::exists(u":/branding/vomu-banner.jpg"_s));
    environment = std::make_unique<WindowEnvironment>();
}

void tst_Unbranded::cleanupTestCase()
{
    environment.reset();
}

void tst_Unbranded::warnsOnceBeforeWindowOpens()
{
    MessageBoxCatcher boxes;
    Window window;
    // The box is modal inside the constructor: it has been shown and closed by now, before
    // the window could be shown.
    QCOMPARE(boxes.boxes.size(), 1);
    const CaughtBox box = boxes.takeFirst();
    QCOMPARE(box.title, u"Configurazione Firebase"_s);
    QCOMPARE(box.text, u"Verifica firebase.json nel progetto e ricompila VOMUClient.exe."_s);
    QCOMPARE(box.icon, QMessageBox::Warning);

    // Then the window opens on the sign-in page as usual, and the warning does not come back.
    QCOMPARE(window.currentPage, u"Accedi"_s);
    auto *heading = qobject_cast<QLabel *>(window.pageLayout->itemAt(0)->widget());
    QVERIFY(heading);
    QCOMPARE(heading->text(), u"Accedi"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showPage(u"Registrati"_s);
    QVERIFY(settle(window));
    for (const CaughtBox &later : std::as_const(boxes.boxes))
        QVERIFY(later.title != u"Configurazione Firebase"_s);
}

void tst_Unbranded::logoFallsBackToText()
{
    MessageBoxCatcher boxes;
    Window window;
    auto *logo = qobject_cast<QLabel *>(sidebarLayout(window)->itemAt(0)->widget());
    QVERIFY(logo);
    QCOMPARE(logo->text(), u"VOMU"_s);
    QVERIFY(logo->pixmap().isNull());
    QCOMPARE(logo->alignment(), Qt::AlignCenter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(settle(window));
    QCOMPARE(logo->height(), 145);
    // Dark lettering in the middle of the white box.
    const QImage shot = logo->grab().toImage();
    QCOMPARE(shot.pixelColor(6, 6), QColor(Qt::white));
    bool lettering = false;
    for (int x = shot.width() / 3; x < 2 * shot.width() / 3 && !lettering; ++x)
        lettering = qGray(shot.pixel(x, shot.height() / 2)) < 160;
    QVERIFY(lettering);
}

void tst_Unbranded::bannerFallsBackToText()
{
    VomuBanner banner;
    QVERIFY(banner.banner.isNull());
    QCOMPARE(banner.toolTip(), u"Immagine vomu-banner.jpg non trovata"_s);
    banner.resize(600, 215);
    const QImage shot = banner.grab().toImage();

    const QColor ground(u"#122b50"_s);
    QCOMPARE(shot.pixelColor(300, 8), ground);
    QCOMPARE(shot.pixelColor(590, 200), ground);
    QVERIFY(shot.pixelColor(0, 0) != ground); // outside the rounded corner

    // "VOMU" in light lettering, 25 px in from the left, centred vertically; searched for
    // inside the rounded frame only.
    QRect lettering;
    for (int y = 20; y < shot.height() - 20; ++y) {
        for (int x = 2; x < shot.width() - 2; ++x) {
            if (isLettering(shot.pixel(x, y)))
                lettering |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!lettering.isEmpty());
    QVERIFY2(lettering.left() >= 25 && lettering.left() < 40,
        qPrintable(u"lettering starts at x %1"_s.arg(lettering.left())));
    QVERIFY(lettering.right() < 300);
    QVERIFY(qAbs(lettering.center().y() - 107) <= 8);
    QVERIFY(lettering.height() > 25); // 44 pt, not a default-sized font
}

// A picture of both fallbacks for a reviewer, saved under $VOMU_ARTIFACTS_DIR when it is set.
void tst_Unbranded::renderFrame()
{
    MessageBoxCatcher boxes;
    Window window;
    window.firebase.localId = u"user-1"_s;
    window.activeServer = u"alpha"_s;
    window.showPage(u"Home"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(settle(window));
    const QImage shot = window.grab().toImage();
    // The window opens at 1180 × 760; the signed-in sidebar, with more buttons, may need more
    // height, which the window then takes.
    QCOMPARE(shot.width(), 1180);
    QCOMPARE(shot.height(), qMax(760, window.minimumHeight()));
    const QString folder = qEnvironmentVariable("VOMU_ARTIFACTS_DIR");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(QDir(folder).filePath(u"frame-unbranded-home.png"_s)));
}

void tst_Unbranded::operationsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("token"); // an ID token held, as if a sign-in had succeeded
    QTest::addColumn<QString>("error");

    QTest::newRow("sign-in")
        << u"login"_s << false
        << u"Configurazione Firebase incorporata mancante o non valida. Rigenera EXE dopo aver "
           u"aggiornato firebase.json."_s;
    QTest::newRow("sign-up") << u"register"_s << false << u"Configurazione Firebase non valida."_s;
    QTest::newRow("lookup") << u"lookup"_s << false << u"Sessione scaduta. Accedi nuovamente."_s;
    QTest::newRow("function") << u"function"_s << false << u"Effettua prima l'accesso."_s;
    // Built without a functions URL: even a token has nowhere to go.
    QTest::newRow("function-with-token")
        << u"function"_s << true
        << u"URL delle Cloud Functions non configurato. Rigenera EXE indicando "
           u"VOMU_FUNCTIONS_BASE_URL."_s;
}

void tst_Unbranded::operationsRefusedAtOnce()
{
    QFETCH(QString, operation);
    QFETCH(bool, token);
    QFETCH(QString, error);

    TestBackend &backend = environment->backend;
    backend.clearRequests();
    Firebase firebase;
    if (token)
        firebase.idToken = u"id-token-of-unbranded-tests.0123456789"_s;
    ReplySpy spy;
    if (operation == u"login"_s)
        firebase.login(u"ann@example.com"_s, u"segreto1"_s, spy.callback());
    else if (operation == u"register"_s)
        firebase.registerAccount(u"ann@example.com"_s, u"segreto1"_s, spy.callback());
    else if (operation == u"lookup"_s)
        firebase.checkVerifiedEmail(spy.callback());
    else
        firebase.callServerFunction(u"requestVomuServerCode"_s, {}, spy.callback());
    QCOMPARE(spy.count(), 1); // before the call returned
    QCOMPARE(spy.error(), error);
    QVERIFY(sentNothingElse(firebase, backend));
}

// With the placeholder, the server lists are still read: from the placeholder's database host,
// without a token. Nothing else is sent, and nothing carries the placeholder key.
void tst_Unbranded::onlyServerListsGoOut()
{
    TestBackend &backend = environment->backend;
    backend.clearRequests();
    MessageBoxCatcher boxes;
    Window window;
    window.showPage(u"Home"_s); // two more server selectors, in the sign-in panel
    QVERIFY(backend.waitForRequests({}, 3));
    QVERIFY(settle(window));
    const QList<RecordedRequest> requests = backend.requests();
    QVERIFY(requests.size() >= 3);
    for (const RecordedRequest &request : requests) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.host, u"inserisci-il-tuo-progetto-default-rtdb.firebaseio.com"_s);
        QVERIFY2(request.path == u"/publicServers.json"_s || request.path == u"/serversData.json"_s,
            qPrintable(request.path));
        QCOMPARE(request.query, QString());
    }
}

QTEST_MAIN(tst_Unbranded)
#include "tst_unbranded.moc"
