/*
 * Drives the Window's sign-in form against a TestBackend and checks both the requests it sends and
 * the account state it leaves. Each test builds a WindowEnvironment, seeds the backend with
 * addAnn, and only then creates the Window, so reads made while the window is built already see
 * the seeded data. fillSignIn types the credentials and picks a server once the list has loaded.
 * The backend's hold and release freeze the sign-in request or the user record read partway
 * through, so a test can change page or account before the answer lands. signedOutState is the
 * shared check that a refused or abandoned attempt left no account data behind.
 */
#include "formdriver.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace formdriver;
using pagewalk::navButton;

namespace {

const QString annEmail = QStringLiteral("ann@example.com");
const QString annPassword = QStringLiteral(" pw 123 "); // blanks belong to the password
// Expected text whenever login succeeds but Ann's record does not grant the chosen server.
const QString unauthorised = QStringLiteral("Server non autorizzato per questo account. "
                                            "Completa la verifica del server nell'app Android.");

// Fields are method, host and path; an empty field is left unconstrained, so anyAuthentication
// counts every request to the authentication host.
const RequestMatch publicServersRead { "GET", {}, QStringLiteral("/publicServers") };
const RequestMatch anyAuthentication { {}, QStringLiteral("identitytoolkit.googleapis.com"), {} };
const RequestMatch signInRequest { "POST", QStringLiteral("identitytoolkit.googleapis.com"),
    QStringLiteral("/v1/accounts:signInWithPassword") };
// Also matches "/users.json", the whole users node.
const RequestMatch userRead { "GET", {}, QStringLiteral("/users") };

// Two servers, one listed with blanks around its id; Ann may use "Roma" only.
QString addAnn(TestBackend &backend)
{
    // The "roma" entry's serverName carries blanks and "milano" is only a bare true. signsIn
    // expects activeServer to be plain "Roma", so the blanks must be dropped before the id is
    // compared with the keys of the user's servers map.
    backend.setData(QStringLiteral("publicServers"),
        QJsonObject { { QStringLiteral("roma"),
                          QJsonObject { { "name", "Roma Centro" }, { "serverName", " Roma " } } },
            { QStringLiteral("milano"), true } });
    const QString id = backend.addUser(annEmail, annPassword, true);
    // Grants "Roma" with the boolean true; the refused rows replace this record to vary the key,
    // its case and the type of the flag.
    backend.setData(QStringLiteral("users/") + id,
        QJsonObject { { "displayName", "Ann" }, { "servers", QJsonObject { { "Roma", true } } } });
    return id;
}

// Returns false if any of the three widgets is missing or the server list never finishes loading.
// An empty serverId leaves the combo box as it is, as a form with no server chosen.
bool fillSignIn(
    QWidget *form, const QString &email, const QString &password, const QString &serverId)
{
    QLineEdit *emailEdit = lineEdit(form, QStringLiteral("Email"));
    QLineEdit *passwordEdit = lineEdit(form, QStringLiteral("Password"));
    QComboBox *box = serverBox(form);
    if (!emailEdit || !passwordEdit || !box || !waitForServers(box))
        return false;
    type(emailEdit, email);
    type(passwordEdit, password);
    return serverId.isEmpty() || chooseServer(box, serverId);
}

// Every credential field must be empty, no server active, the account label hidden and the
// "Accedi" navigation button shown.
bool signedOutState(Window &window)
{
    return window.firebase.localId.isEmpty() && window.firebase.email.isEmpty()
        && window.firebase.idToken.isEmpty() && window.firebase.refreshToken.isEmpty()
        && window.activeServer.isEmpty() && !window.accountLabel->isVisibleTo(&window)
        && navButton(window, QStringLiteral("Accedi"))->isVisibleTo(&window);
}

} // namespace

// QtTest runs each _data slot first and feeds its rows, through QFETCH, to the slot of the same
// name.
class tst_SignIn : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutServer_data();
    void refusedWithoutServer();
    void signsIn_data();
    void signsIn();
    void refused_data();
    void refused();
    void chainOutlivesPage_data();
    void chainOutlivesPage();
    void answerForReplacedAccountIgnored();
};

void tst_SignIn::refusedWithoutServer_data()
{
    QTest::addColumn<QString>("listState");
    QTest::newRow("loading") << QStringLiteral("Caricamento server...");
    QTest::newRow("unavailable") << QStringLiteral("Elenco non disponibile");
    QTest::newRow("empty") << QStringLiteral("Nessun server disponibile");
    QTest::newRow("placeholder") << QStringLiteral("Seleziona un server...");
}

// For each way the server list can lack a real choice, pressing Login must show "Inserisci il
// server." and send no authentication request at all.
void tst_SignIn::refusedWithoutServer()
{
    QFETCH(QString, listState);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    addAnn(backend);
    // Holding the list read keeps the combo box in its loading state for the whole test.
    if (listState == QStringLiteral("Caricamento server...")) {
        backend.hold(publicServersRead);
    } else if (listState == QStringLiteral("Elenco non disponibile")) {
        // Denying both paths gives the unavailable state, so the list has no second source to fall
        // back on.
        backend.denyRead(QStringLiteral("publicServers"));
        backend.denyRead(QStringLiteral("serversData"));
    } else if (listState == QStringLiteral("Nessun server disponibile")) {
        // The only entry is false, so the list loads with nothing to choose; the placeholder row
        // changes no data and simply chooses nothing.
        backend.setData(
            QStringLiteral("publicServers"), QJsonObject { { QStringLiteral("roma"), false } });
    }
    Window window;
    MessageBoxCatcher boxes;
    QWidget *form = pageArea(window);
    QComboBox *box = serverBox(form);
    // While the read is held waitForServers could not succeed, so the test waits for the held
    // request instead.
    if (listState == QStringLiteral("Caricamento server..."))
        QVERIFY(backend.waitForHeld());
    else
        QVERIFY(waitForServers(box));
    QCOMPARE(serverListState(box), listState);

    type(lineEdit(form, QStringLiteral("Email")), annEmail);
    type(lineEdit(form, QStringLiteral("Password")), annPassword);
    click(pushButton(form, QStringLiteral("Login")));
    QVERIFY(boxes.waitFor(1));
    const CaughtBox caught = boxes.takeFirst();
    QCOMPARE(caught.title, QStringLiteral("VOMU Firebase"));
    QCOMPARE(caught.text, QStringLiteral("Inserisci il server."));
    QCOMPARE(backend.count(anyAuthentication), 0);
    QVERIFY(signedOutState(window));
}

// Six rows: the "Accedi" page and the home panel, each submitted by Login or by Return in either
// field.
void tst_SignIn::signsIn_data()
{
    QTest::addColumn<bool>("homePanel");
    QTest::addColumn<QString>("returnIn"); // the field Return is pressed in; empty: "Login"
    for (const bool homePanel : { false, true }) {
        const char *form = homePanel ? "home-panel" : "page-accedi";
        QTest::addRow("%s-login", form) << homePanel << QString();
        QTest::addRow("%s-return-in-email", form) << homePanel << QStringLiteral("Email");
        QTest::addRow("%s-return-in-password", form) << homePanel << QStringLiteral("Password");
    }
}

void tst_SignIn::signsIn()
{
    QFETCH(bool, homePanel);
    QFETCH(QString, returnIn);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    const QString annId = addAnn(backend);
    Window window;
    QWidget *form = pageArea(window);
    // On Home the sign-in form is the first tab of the page's tab widget.
    if (homePanel) {
        window.showPage(QStringLiteral("Home"));
        dropOldPages();
        auto *tabs = pageArea(window)->findChild<QTabWidget *>();
        QVERIFY(tabs);
        form = tabs->widget(0);
    }
    // The email is padded with blanks: the request must carry it trimmed, while the password,
    // itself padded, must be sent unchanged.
    QVERIFY(fillSignIn(form, QStringLiteral("  ") + annEmail + QStringLiteral(" "), annPassword,
        QStringLiteral("Roma")));
    if (returnIn.isEmpty())
        click(pushButton(form, QStringLiteral("Login")));
    else
        QTest::keyClick(lineEdit(form, returnIn), Qt::Key_Return);

    QTRY_COMPARE(window.activeServer, QStringLiteral("Roma"));
    const QList<RecordedRequest> signIns = backend.requests(signInRequest);
    QCOMPARE(signIns.size(), 1);
    QCOMPARE(signIns.first().json()[QStringLiteral("email")].toString(), annEmail);
    QCOMPARE(signIns.first().json()[QStringLiteral("password")].toString(), annPassword);
    // The record read must target this user's own record, "/users/<id>.json", and not the whole
    // users node that userRead also matches.
    QCOMPARE(backend.requests(userRead).first().decodedPath(),
        QStringLiteral("/users/") + annId + QStringLiteral(".json"));

    QCOMPARE(window.firebase.localId, annId);
    QCOMPARE(window.accountLabel->text(), QStringLiteral("Account: ann@example.com\nServer: Roma"));
    QVERIFY(window.accountLabel->isVisibleTo(&window));
    QVERIFY(navButton(window, QStringLiteral("Viaggi"))->isVisibleTo(&window));
    QVERIFY(!navButton(window, QStringLiteral("Accedi"))->isVisibleTo(&window));
    // A successful sign-in lands on Home with the banner instead of the home sign-in panel.
    QCOMPARE(window.currentPage, QStringLiteral("Home"));
    dropOldPages();
    QVERIFY(pageArea(window)->findChild<VomuBanner *>());
    QVERIFY(!pageArea(window)->findChild<QFrame *>(QStringLiteral("homeAuthPanel")));
}

void tst_SignIn::refused_data()
{
    // recordReads counts reads of the users node: 1 when login succeeds and the record is fetched,
    // 0 when login fails or its reply names no account.
    QTest::addColumn<QJsonValue>("record"); // undefined: no record
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<int>("loginStatus"); // 0: the backend's own answer
    QTest::addColumn<QByteArray>("loginReply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("recordReads");

    const QJsonValue none;
    QTest::newRow("no-servers-member") << QJsonValue(QJsonObject { { "displayName", "Ann" } })
                                       << false << 0 << QByteArray() << unauthorised << 1;
    QTest::newRow("no-record") << none << false << 0 << QByteArray() << unauthorised << 1;
    QTest::newRow("flag-false") << QJsonValue(
        QJsonObject { { "servers", QJsonObject { { "Roma", false } } } })
                                << false << 0 << QByteArray() << unauthorised << 1;
    // With the string "true" and the number 1 also refused, only the JSON boolean true grants a
    // server.
    QTest::newRow("flag-string-true")
        << QJsonValue(QJsonObject { { "servers", QJsonObject { { "Roma", "true" } } } }) << false
        << 0 << QByteArray() << unauthorised << 1;
    QTest::newRow("flag-number-one")
        << QJsonValue(QJsonObject { { "servers", QJsonObject { { "Roma", 1 } } } }) << false << 0
        << QByteArray() << unauthorised << 1;
    // The granted key differs from "Roma" only in case, so the server id must be compared
    // case-sensitively.
    QTest::newRow("id-in-other-case")
        << QJsonValue(QJsonObject { { "servers", QJsonObject { { "roma", true } } } }) << false << 0
        << QByteArray() << unauthorised << 1;
    // The record read is denied, and the backend's own error text reaches the user.
    QTest::newRow("record-read-fails")
        << none << true << 0 << QByteArray() << QStringLiteral("Permission denied") << 1;
    // The error text holds markup, and refused checks that the box is plain text, so the tags are
    // shown literally.
    QTest::newRow("login-refused")
        << none << false << 400 << TestBackend::authErrorReply(QStringLiteral("<b>INVALID</b>"))
        << QStringLiteral("<b>INVALID</b>") << 0;
    // Success replies that name no account: nothing may be read for an empty user id.
    const QString incomplete = QStringLiteral(
        "Risposta di autenticazione incompleta: mancano l'ID utente o il token. Riprova.");
    QTest::newRow("login-reply-without-local-id")
        << none << false << 200
        << QByteArray(R"({"email":"ann@example.com","idToken":"stray-id-token-0123456789"})")
        << incomplete << 0;
    QTest::newRow("login-reply-without-id-token")
        << none << false << 200 << QByteArray(R"({"localId":"ann","email":"ann@example.com"})")
        << incomplete << 0;
}

void tst_SignIn::refused()
{
    QFETCH(QJsonValue, record);
    QFETCH(bool, readFails);
    QFETCH(int, loginStatus);
    QFETCH(QByteArray, loginReply);
    QFETCH(QString, message);
    QFETCH(int, recordReads);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    const QString annId = addAnn(backend);
    // An undefined row value becomes a null value, which leaves Ann with no record.
    backend.setData(QStringLiteral("users/") + annId, record.isUndefined() ? QJsonValue() : record);
    if (readFails)
        backend.denyRead(QStringLiteral("users"));
    if (loginStatus != 0)
        backend.replyNext(signInRequest, loginStatus, loginReply);
    // A snapshot of the users node, compared again below, shows that a refused attempt writes
    // nothing there.
    const QJsonValue users = backend.data(QStringLiteral("users"));
    Window window;
    MessageBoxCatcher boxes;
    QVERIFY(fillSignIn(pageArea(window), annEmail, annPassword, QStringLiteral("Roma")));
    click(pushButton(pageArea(window), QStringLiteral("Login")));

    QVERIFY(boxes.waitFor(1));
    const CaughtBox caught = boxes.takeFirst();
    QCOMPARE(caught.title, QStringLiteral("VOMU Firebase"));
    QCOMPARE(caught.text, message);
    QCOMPARE(caught.textFormat, Qt::PlainText);
    QCOMPARE(backend.count(userRead), recordReads);
    QCOMPARE(backend.data(QStringLiteral("users")), users);
    QVERIFY(signedOutState(window));
    // A refused attempt keeps the user on the "Accedi" page.
    QCOMPARE(window.currentPage, QStringLiteral("Accedi"));
}

void tst_SignIn::chainOutlivesPage_data()
{
    // The third row holds the record read of an account whose grants were removed.
    QTest::addColumn<bool>("holdSignIn"); // else the record read is held
    QTest::addColumn<bool>("authorised");
    QTest::newRow("sign-in-held") << true << true;
    QTest::newRow("record-held") << false << true;
    QTest::newRow("refused-after-leaving") << false << false;
}

void tst_SignIn::chainOutlivesPage()
{
    QFETCH(bool, holdSignIn);
    QFETCH(bool, authorised);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    const QString annId = addAnn(backend);
    if (!authorised)
        backend.setData(QStringLiteral("users/") + annId + QStringLiteral("/servers"), {});
    Window window;
    MessageBoxCatcher boxes;
    QVERIFY(fillSignIn(pageArea(window), annEmail, annPassword, QStringLiteral("Roma")));
    backend.hold(holdSignIn ? signInRequest : userRead);
    click(pushButton(pageArea(window), QStringLiteral("Login")));
    QVERIFY(backend.waitForHeld());

    // Leaving for "Lingua" while a request is held replaces the sign-in page; the chain must still
    // finish without it.
    window.showPage(QStringLiteral("Lingua"));
    dropOldPages();
    backend.release();

    // Once authorised, the window moves to Home although the user left the page; a refusal leaves
    // the user on "Lingua" and only shows the message.
    if (authorised) {
        QTRY_COMPARE(window.activeServer, QStringLiteral("Roma"));
        QCOMPARE(window.currentPage, QStringLiteral("Home"));
        QCOMPARE(
            window.accountLabel->text(), QStringLiteral("Account: ann@example.com\nServer: Roma"));
        QVERIFY(boxes.boxes.isEmpty());
    } else {
        QVERIFY(boxes.waitFor(1));
        QCOMPARE(boxes.takeFirst().text, unauthorised);
        QVERIFY(signedOutState(window));
        QCOMPARE(window.currentPage, QStringLiteral("Lingua"));
    }
}

// Ann's login is paused at her record read while Bob registers in the second tab and becomes the
// window's account; her late answer must change nothing.
void tst_SignIn::answerForReplacedAccountIgnored()
{
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    const QString annId = addAnn(backend);
    Window window;
    MessageBoxCatcher boxes;
    window.showPage(QStringLiteral("Home"));
    dropOldPages();
    auto *tabs = pageArea(window)->findChild<QTabWidget *>();
    QVERIFY(tabs);

    // Ann's record is read while a new account is created in the other tab.
    backend.hold(userRead);
    QVERIFY(fillSignIn(tabs->widget(0), annEmail, annPassword, QStringLiteral("Roma")));
    click(pushButton(tabs->widget(0), QStringLiteral("Login")));
    QVERIFY(backend.waitForHeld());

    QWidget *registration = tabs->widget(1);
    tabs->setCurrentIndex(1);
    type(lineEdit(registration, QStringLiteral("Email")), QStringLiteral("bob@example.com"));
    type(lineEdit(registration, QStringLiteral("Password (minimo 6 caratteri)")),
        QStringLiteral("secret"));
    type(lineEdit(registration, QStringLiteral("Conferma password")), QStringLiteral("secret"));
    QComboBox *box = serverBox(registration);
    QVERIFY(waitForServers(box));
    QVERIFY(chooseServer(box, QStringLiteral("Roma")));
    click(pushButton(registration, QStringLiteral("1 · Crea account")));
    // Bob's id exists only after the backend creates his account, so it is polled until it
    // appears.
    QTRY_VERIFY(!backend.localIdOf(QStringLiteral("bob@example.com")).isEmpty());
    const QString bobId = backend.localIdOf(QStringLiteral("bob@example.com"));
    QTRY_COMPARE(window.firebase.localId, bobId);
    // The verification email request shows that Bob's registration chain has reached its end
    // before Ann's read is released.
    QVERIFY(backend.waitForRequests({ "POST", {}, QStringLiteral("/v1/accounts:sendOobCode") }));

    QStringList finished;
    // Records each finished reply's path, so the test can tell when Ann's held read has actually
    // completed.
    connect(&window.firebase.network, &QNetworkAccessManager::finished, this,
        [&finished](QNetworkReply *reply) { finished << reply->url().path(); });
    backend.release(userRead);
    // Waits for Ann's record read to finish, so the checks below run after its answer has arrived.
    QTRY_VERIFY(finished.contains(QStringLiteral("/users/") + annId + QStringLiteral(".json")));

    // Ann's authorisation must not sign in Bob, nor wipe his account.
    QCOMPARE(window.firebase.localId, bobId);
    // Bob was never signed into a server, so a set activeServer would mean Ann's grant was applied
    // to him.
    QCOMPARE(window.activeServer, QString());
    QCOMPARE(window.currentPage, QStringLiteral("Home"));
    QVERIFY(boxes.boxes.isEmpty());
}

// Generates main(), which runs every private slot of tst_SignIn as a test.
QTEST_MAIN(tst_SignIn)
#include "tst_signin.moc"
