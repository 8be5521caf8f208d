/*
 * Drives the window's registration page through its four step buttons against a recording test
 * backend, and checks both what the user sees and what reaches the network. Each test builds a
 * RegistrationPage, whose open() seeds two public servers and then finds the form's widgets. The
 * form helpers type, choose a server and click, while the backend records requests, can hold and
 * release matching ones and can queue a scripted reply. Tests then compare recorded bodies, paths
 * and counts, caught message boxes, debug log lines, the status label and the window's session
 * fields.
 */
#include "formdriver.h"
#include "logcatcher.h"
#include "messageboxes.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace formdriver;

namespace {

// Starting text of the status label: openForm finds the label by this exact text, and refused
// steps are proven harmless by the label still showing it.
const QString summary = QStringLiteral("1. Crea l'account.  2. Verifica l'email.  3. Richiedi il "
                                       "codice server.  4. Conferma il codice.");
// The box text expected whenever step 1 rejects its input locally, before any authentication
// request is sent.
const QString invalidInput = QStringLiteral("Controlla email, password (minimo 6 caratteri), "
                                            "conferma password e server.");
// The status expected when the profile write is the last step-1 reply to arrive, or when the
// e-mail fails. emailSent is expected when the e-mail reply arrives last.
const QString accountCreated = QStringLiteral("Account creato. Invia e verifica l'email.");
const QString emailSent = QStringLiteral("Email inviata. Apri il link di verifica prima di "
                                         "richiedere il codice server.");
// The status after step 4 when the function accepts the code but the user's server flag, read back
// afterwards, does not grant the server.
const QString notYetAuthorised = QStringLiteral("Codice elaborato, ma il server non risulta "
                                                "ancora autorizzato. Controlla il backend.");
// Button captions. Form::step finds each button by this exact text, so a caption change in the
// page must be mirrored here.
const QString createStep = QStringLiteral("1 · Crea account");
const QString verifiedStep = QStringLiteral("2 · Ho verificato l'email");
const QString requestStep = QStringLiteral("3 · Richiedi codice server");
const QString verifyStep = QStringLiteral("4 · Verifica codice e accedi");

// These two match by host alone, with method and path left empty. Tests count them to prove no
// authentication or function call was sent.
const RequestMatch anyAuthentication { {}, QStringLiteral("identitytoolkit.googleapis.com"), {} };
const RequestMatch anyFunction { {}, QStringLiteral("cloudfunctions.net"), {} };
const RequestMatch signUpRequest { "POST", QStringLiteral("identitytoolkit.googleapis.com"),
    QStringLiteral("/v1/accounts:signUp") };
const RequestMatch emailRequest { "POST", QStringLiteral("identitytoolkit.googleapis.com"),
    QStringLiteral("/v1/accounts:sendOobCode") };
// Also matches "/users.json", the whole users node.
const RequestMatch profileWrite { "PUT", {}, QStringLiteral("/users") };
// Callable functions of steps 3 and 4. The tests expect their bodies to wrap the arguments in a
// "data" object.
const RequestMatch codeRequest { "POST", QStringLiteral("cloudfunctions.net"),
    QStringLiteral("/requestVomuServerCode") };
const RequestMatch codeVerification { "POST", QStringLiteral("cloudfunctions.net"),
    QStringLiteral("/verifyVomuServerCode") };

// Lists two servers: "RomaNord" has capitals, "Srv%2X" a placeholder of QString::arg.
void addServers(TestBackend &backend)
{
    // Seeds two entries keyed rn and pct. Tests select servers by serverName, and the expected
    // bodies show that name lowercased as serverId: RomaNord becomes romanord, and Srv%2X becomes
    // srv%2x.
    backend.setData(QStringLiteral("publicServers"),
        QJsonObject { { QStringLiteral("rn"),
                          QJsonObject { { "name", "Roma Nord" }, { "serverName", "RomaNord" } } },
            { QStringLiteral("pct"),
                QJsonObject { { "name", "Per cento" }, { "serverName", "Srv%2X" } } } });
}

// Guarded pointers to the registration page's widgets. QPointer turns null once the page is
// destroyed, which formLeftDuringStepOne checks through status.
struct Form
{
    QPointer<QWidget> root;
    QPointer<QLineEdit> name, email, password, confirm, code;
    QPointer<QComboBox> servers;
    QPointer<QLabel> status;

    // Searches root for the caption each time it is called instead of caching the button.
    QPushButton *step(const QString &text) const { return pushButton(root, text); }
};

// Opens the page "Registrati" and finds the form's widgets, the server list loaded.
bool openForm(Window &window, Form &form)
{
    // dropOldPages runs before pageArea, so the lookups below start from the page just shown. The
    // same pair appears wherever the tests switch pages.
    window.showPage(QStringLiteral("Registrati"));
    dropOldPages();
    form.root = pageArea(window);
    form.name = lineEdit(form.root, QStringLiteral("Nome visualizzato"));
    form.email = lineEdit(form.root, QStringLiteral("Email"));
    form.password = lineEdit(form.root, QStringLiteral("Password (minimo 6 caratteri)"));
    form.confirm = lineEdit(form.root, QStringLiteral("Conferma password"));
    form.code = lineEdit(form.root, QStringLiteral("Codice di verifica ricevuto via email"));
    form.servers = serverBox(form.root);
    // The status label has no caption of its own, so it is recognised by its starting text. If
    // several labels matched, the last one found would be kept.
    const auto labels = form.root->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == summary)
            form.status = label;
    }
    // Fails when any widget is missing or the server list never loads, so each test's
    // QVERIFY(page.open()) stops before driving null pointers.
    return form.name && form.email && form.password && form.confirm && form.code && form.status
        && form.servers && waitForServers(form.servers);
}

// A window on the page "Registrati" against a backend that lists the servers.
struct RegistrationPage
{
    // Declared before window, so the environment is constructed first and destroyed last. backend
    // is a reference into env, not a second backend.
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    Window window;
    // Collects the message boxes the window raises. Tests take them in order and usually expect
    // the list to be empty at the end.
    MessageBoxCatcher boxes;
    Form form;

    // The servers must be seeded before openForm, which waits for the server list to load.
    bool open()
    {
        addServers(backend);
        return openForm(window, form);
    }
};

// Types the same password into both password fields, so the confirmation always matches. The
// result reflects only whether the server could be chosen.
bool fillAccount(const Form &form, const QString &email, const QString &password,
    const QString &server = QStringLiteral("RomaNord"))
{
    type(form.email, email);
    type(form.password, password);
    type(form.confirm, password);
    return chooseServer(form.servers, server);
}

// Runs step 1 to its end; returns the new user id.
QString createAccount(TestBackend &backend, Window &window, const Form &form,
    const QString &email = QStringLiteral("ann@example.com"))
{
    // segreto1 has eight characters, above the six-character minimum that the validation rows
    // probe.
    if (!fillAccount(form, email, QStringLiteral("segreto1")))
        return {};
    click(form.step(createStep));
    // The e-mail request carries the token returned by sign-up, so waiting for it and then
    // settling means step 1 has finished. An empty id reports failure.
    if (!backend.waitForRequests(emailRequest) || !settle(window))
        return {};
    return window.firebase.localId;
}

bool signedOutSidebar(Window &window)
{
    // The result is true only when Accedi is visible, Viaggi is hidden, no server is active and
    // the account label is hidden.
    const auto buttons = window.sidebar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QString page = button->property("page").toString();
        if (page == QStringLiteral("Accedi") && !button->isVisibleTo(&window))
            return false;
        if (page == QStringLiteral("Viaggi") && button->isVisibleTo(&window))
            return false;
    }
    return window.activeServer.isEmpty() && !window.accountLabel->isVisibleTo(&window);
}

} // namespace

// Each slot with a _data partner runs once per row, and QFETCH reads the columns named in that
// partner.
class tst_Registration : public QObject
{
    Q_OBJECT

private slots:
    void validation_data();
    void validation();
    void stepOneReplies_data();
    void stepOneReplies();
    void stepOneAgainKeepsFirstAccount_data();
    void stepOneAgainKeepsFirstAccount();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void codeRequestNeedsVerifiedEmail();
    void codeRequestFailureQuotesId();
    void serverNotYetAuthorised_data();
    void serverNotYetAuthorised();
    void fourSteps();
    void formLeftDuringStepOne_data();
    void formLeftDuringStepOne();
    void verifyAnswerForReplacedAccountIgnored();
};

void tst_Registration::validation_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("accepted");

    const QString email = QStringLiteral("ann@example.com");
    // A password of five characters is refused and one of six is accepted. " 1234 " is accepted
    // because its two blanks count toward the six.
    QTest::newRow("password-5-chars") << email << "12345"
                                      << "12345" << true << false;
    QTest::newRow("password-6-chars") << email << "123456"
                                      << "123456" << true << true;
    QTest::newRow("password-blanks-kept") << email << " 1234 "
                                          << " 1234 " << true << true;
    // The confirmation is compared exactly, so one trailing blank is enough to refuse.
    QTest::newRow("confirmation-trailing-blank") << email << "123456"
                                                 << "123456 " << true << false;
    QTest::newRow("no-at-sign") << "ann.example.com"
                                << "123456"
                                << "123456" << true << false;
    // Blanks around the email are accepted, and validation checks that the sign-up body carries
    // the trimmed address.
    QTest::newRow("email-blanks-trimmed") << "  ann@example.com "
                                          << "123456"
                                          << "123456" << true << true;
    QTest::newRow("no-server") << email << "123456"
                               << "123456" << false << false;
}

void tst_Registration::validation()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, server);
    QFETCH(bool, accepted);

    RegistrationPage page;
    QVERIFY(page.open());
    // Binds RegistrationPage's five members in declaration order. backend binds to the reference
    // member, so it names env's backend.
    auto &[env, backend, window, boxes, form] = page;
    type(form.email, email);
    type(form.password, password);
    type(form.confirm, confirmation);
    if (server)
        QVERIFY(chooseServer(form.servers, QStringLiteral("RomaNord")));
    click(form.step(createStep));

    // A refused row must raise exactly the invalid-input box and send nothing to the
    // authentication host.
    if (!accepted) {
        QVERIFY(boxes.waitFor(1));
        const CaughtBox caught = boxes.takeFirst();
        QCOMPARE(caught.title, QStringLiteral("VOMU Firebase"));
        QCOMPARE(caught.text, invalidInput);
        QCOMPARE(backend.count(anyAuthentication), 0);
        return;
    }
    QVERIFY(backend.waitForRequests(emailRequest));
    QVERIFY(settle(window));
    const QList<RecordedRequest> signUps = backend.requests(signUpRequest);
    QCOMPARE(signUps.size(), 1);
    // The email is sent trimmed but the password is sent unchanged, so " 1234 " keeps its blanks.
    QCOMPARE(signUps.first().json()[QStringLiteral("email")].toString(), email.trimmed());
    QCOMPARE(signUps.first().json()[QStringLiteral("password")].toString(), password);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Registration::stepOneReplies_data()
{
    QTest::addColumn<bool>("emailLast"); // else the profile write answers last
    QTest::addColumn<bool>("profileFails");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box");

    // Rows cross the order of the two step-1 replies with a failing profile write or a failing
    // e-mail. The status and the optional box text are expected per row.
    QTest::newRow("email-last") << true << false << QString() << emailSent << QString();
    QTest::newRow("profile-last") << false << false << QString() << accountCreated << QString();
    QTest::newRow("profile-fails")
        << false << true << QString()
        << QStringLiteral("Account creato. Profilo: Permission denied") << QString();
    // The e-mail error is shown in a box, and the status falls back to account created because the
    // e-mail never succeeded.
    QTest::newRow("email-fails") << true << false << QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")
                                 << accountCreated
                                 << QStringLiteral("Invio email: TOO_MANY_ATTEMPTS_TRY_LATER");
}

void tst_Registration::stepOneReplies()
{
    QFETCH(bool, emailLast);
    QFETCH(bool, profileFails);
    QFETCH(QString, emailError);
    QFETCH(QString, status);
    QFETCH(QString, box);

    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    if (profileFails)
        backend.denyWrite(QStringLiteral("users"));
    if (!emailError.isEmpty())
        backend.replyNext(emailRequest, 400, TestBackend::authErrorReply(emailError));
    type(form.name, QStringLiteral(" Ann "));
    QVERIFY(fillAccount(form, QStringLiteral("ann@example.com"), QStringLiteral("segreto1")));

    // Holding one reply fixes which answer arrives last. With emailLast the e-mail reply is held,
    // so the profile write answers first.
    backend.hold(emailLast ? emailRequest : profileWrite);
    // before and after bracket the click, so createdAt must lie between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    click(form.step(createStep));
    QVERIFY(backend.waitForHeld());
    // Waits until the other reply has changed the status or raised a box before releasing, so the
    // held reply really is processed last.
    QTRY_VERIFY(form.status->text() != summary || !boxes.boxes.isEmpty());
    backend.release();
    if (!box.isEmpty()) {
        QVERIFY(boxes.waitFor(1));
        QCOMPARE(boxes.takeFirst().text, box);
    }
    QTRY_COMPARE(form.status->text(), status);
    QVERIFY(settle(window));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(boxes.boxes.isEmpty());
    // Plain text format keeps backend error text from being read as markup.
    QCOMPARE(form.status->textFormat(), Qt::PlainText);

    // One profile record of four members and one verification e-mail, both for the new account.
    const QString userId = window.firebase.localId;
    QVERIFY(!userId.isEmpty());
    const QList<RecordedRequest> writes = backend.requests(profileWrite);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(
        writes.first().decodedPath(), QStringLiteral("/users/") + userId + QStringLiteral(".json"));
    const QJsonObject record = writes.first().json().toObject();
    // QJsonObject::keys returns sorted keys, so this pins the exact set of four members.
    QCOMPARE(record.keys(), (QStringList { "createdAt", "displayName", "email", "serverName" }));
    // The name was typed as " Ann ", so the stored name shows it trimmed.
    QCOMPARE(record[QStringLiteral("displayName")].toString(), QStringLiteral("Ann"));
    QCOMPARE(record[QStringLiteral("email")].toString(), window.firebase.email);
    QCOMPARE(record[QStringLiteral("serverName")].toString(), QStringLiteral("RomaNord"));
    QVERIFY(record[QStringLiteral("createdAt")].isDouble());
    const qint64 createdAt = record[QStringLiteral("createdAt")].toInteger();
    QVERIFY(createdAt >= before && createdAt <= after);
    // Checks the raw body as well, so createdAt must be written as integer digits and not in a
    // form that toInteger would still read back as the same value.
    QVERIFY(writes.first().body.contains("\"createdAt\":" + QByteArray::number(createdAt)));

    const QList<RecordedRequest> emails = backend.requests(emailRequest);
    QCOMPARE(emails.size(), 1);
    // The verification e-mail is sent with the new account's current token.
    QCOMPARE(emails.first().json().toObject(),
        (QJsonObject {
            { "requestType", "VERIFY_EMAIL" }, { "idToken", window.firebase.idToken } }));
    QCOMPARE(emails.first().queryItem(QStringLiteral("key")), TestBackend::apiKey());

    // The account exists, but without a server the window is not signed in.
    QVERIFY(signedOutSidebar(window));
    QCOMPARE(window.currentPage, QStringLiteral("Registrati"));
}

void tst_Registration::stepOneAgainKeepsFirstAccount_data()
{
    // Both a refused sign-up and a malformed successful reply must leave the first account's
    // session and data unchanged.
    QTest::addColumn<QByteArray>("signUpReply"); // empty: the backend's own answer
    QTest::addColumn<QString>("message");

    // The form still holds the address already registered by createAccount, so the backend itself
    // refuses the second sign-up.
    QTest::newRow("email-exists") << QByteArray() << QStringLiteral("EMAIL_EXISTS");
    // Success replies that name no account: the profile must not be written over "users".
    const QString incomplete = QStringLiteral(
        "Risposta di autenticazione incompleta: mancano l'ID utente o il token. Riprova.");
    QTest::newRow("reply-without-local-id")
        << QByteArray(R"({"email":"bob@example.com","idToken":"stray-id-token-0123456789"})")
        << incomplete;
    QTest::newRow("reply-with-empty-id-token")
        << QByteArray(R"({"localId":"bob","email":"bob@example.com","idToken":""})") << incomplete;
}

void tst_Registration::stepOneAgainKeepsFirstAccount()
{
    QFETCH(QByteArray, signUpReply);
    QFETCH(QString, message);

    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    const QString userId = createAccount(backend, window, form);
    QVERIFY(!userId.isEmpty());
    const QString token = window.firebase.idToken;
    // Seeds a second user so that any write over the whole users node would show up in the
    // snapshot compared at the end.
    backend.setData(QStringLiteral("users/other"), QJsonObject { { "displayName", "Other" } });
    const QJsonValue users = backend.data(QStringLiteral("users"));
    if (!signUpReply.isEmpty())
        backend.replyNext(signUpRequest, 200, signUpReply);

    // Clicks step 1 again with the form still filled from the first account.
    click(form.step(createStep));
    QVERIFY(boxes.waitFor(1));
    QCOMPARE(boxes.takeFirst().text, message);
    QVERIFY(settle(window));
    QCOMPARE(window.firebase.localId, userId);
    QCOMPARE(window.firebase.idToken, token);
    // The single profile write is the first account's own. No request may target /users.json, and
    // the users node must equal the snapshot taken before.
    QCOMPARE(backend.count(profileWrite), 1);
    QCOMPARE(backend.count({ {}, {}, QStringLiteral("/users.json") }), 0);
    QCOMPARE(backend.count(emailRequest), 1);
    QCOMPARE(backend.data(QStringLiteral("users")), users);
}

void tst_Registration::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // Rows click each step with no session, no server or a code of blanks. verify-blank-code shows
    // that blanks alone count as no code.
    const QString noSession = QStringLiteral("Sessione scaduta. Accedi nuovamente.");
    QTest::newRow("verified-without-account") << verifiedStep << true << "4242" << noSession;
    QTest::newRow("request-without-account") << requestStep << true << "4242" << noSession;
    QTest::newRow("verify-without-account")
        << verifyStep << true << "4242" << QStringLiteral("Effettua prima l'accesso.");
    QTest::newRow("request-without-server")
        << requestStep << false << "4242" << QStringLiteral("Seleziona un server.");
    QTest::newRow("verify-without-server")
        << verifyStep << false << "4242" << QStringLiteral("Inserisci server e codice.");
    QTest::newRow("verify-blank-code")
        << verifyStep << true << "   " << QStringLiteral("Inserisci server e codice.");
}

void tst_Registration::refusedBeforeSending()
{
    QFETCH(QString, step);
    QFETCH(bool, server);
    QFETCH(QString, code);
    QFETCH(QString, message);

    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    if (server)
        QVERIFY(chooseServer(form.servers, QStringLiteral("RomaNord")));
    type(form.code, code);
    click(form.step(step));

    // Each refusal is a single box with the shared title. Nothing reaches either host, and the
    // status keeps its starting text.
    QVERIFY(boxes.waitFor(1));
    const CaughtBox caught = boxes.takeFirst();
    QCOMPARE(caught.title, QStringLiteral("VOMU Firebase"));
    QCOMPARE(caught.text, message);
    QCOMPARE(backend.count(anyAuthentication), 0);
    QCOMPARE(backend.count(anyFunction), 0);
    QCOMPARE(form.status->text(), summary);
}

void tst_Registration::codeRequestNeedsVerifiedEmail()
{
    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    // The new account is not marked verified yet, so step 3 must refuse before calling any
    // function or logging anything.
    QVERIFY(!createAccount(backend, window, form).isEmpty());
    const QString status = form.status->text();

    // Created before the click, so it captures every debug line the click produces.
    const LogCatcher log { QtDebugMsg };
    click(form.step(requestStep));
    QVERIFY(boxes.waitFor(1));
    QCOMPARE(boxes.takeFirst().text, QStringLiteral("Verifica prima la tua email."));
    QVERIFY(settle(window));
    QCOMPARE(backend.count(anyFunction), 0);
    QCOMPARE(log.messages(QtDebugMsg), QList<QString>());
    QCOMPARE(form.status->text(), status);
}

void tst_Registration::codeRequestFailureQuotesId()
{
    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    const QString userId = createAccount(backend, window, form);
    QVERIFY(!userId.isEmpty());
    backend.setEmailVerified(userId, true);
    // Chooses Srv%2X so the id srv%2x appears literally in the box, the body and the log. The
    // function's own "code %1 refused" message must not be substituted either.
    QVERIFY(chooseServer(form.servers, QStringLiteral("Srv%2X")));
    backend.replyNext(codeRequest, 400,
        TestBackend::functionErrorReply(
            QStringLiteral("code %1 refused"), QStringLiteral("FAILED_PRECONDITION")));

    LogCatcher log { QtDebugMsg };
    click(form.step(requestStep));
    QVERIFY(boxes.waitFor(1));
    QCOMPARE(boxes.takeFirst().text,
        QStringLiteral("Richiesta codice per server 'srv%2x' fallita: code %1 refused\n"
                       "Verifica che il nome corrisponda al server riconosciuto dalla Cloud "
                       "Function."));
    const QList<RecordedRequest> calls = backend.requests(codeRequest);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().json().toObject(),
        (QJsonObject { { "data", QJsonObject { { "serverId", "srv%2x" } } } }));
    // Step 3 logs exactly one debug line naming the server id and the user id.
    QCOMPARE(log.messages(QtDebugMsg),
        QList<QString> {
            QStringLiteral("VOMU requestVomuServerCode serverId= srv%2x uid= ") + userId });
}

void tst_Registration::serverNotYetAuthorised_data()
{
    QTest::addColumn<QJsonValue>("flag"); // undefined: no flag
    // The function's reply carries no grant, so each of these flag values must still end in
    // notYetAuthorised with the window signed out.
    QTest::newRow("no-flag") << QJsonValue();
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("string-true") << QJsonValue(QStringLiteral("true"));
    QTest::newRow("number-one") << QJsonValue(1);
}

void tst_Registration::serverNotYetAuthorised()
{
    QFETCH(QJsonValue, flag);

    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    const QString userId = createAccount(backend, window, form);
    QVERIFY(!userId.isEmpty());
    backend.setData(QStringLiteral("users/") + userId + QStringLiteral("/servers/romanord"), flag);
    // The function accepts the code but the backend has not granted the server.
    backend.replyNext(codeVerification, 200, R"({"result":null})");
    // The code is typed with blanks, and the body below shows it sent trimmed as 4242.
    type(form.code, QStringLiteral(" 4242 "));

    click(form.step(verifyStep));
    QTRY_COMPARE(form.status->text(), notYetAuthorised);
    const QList<RecordedRequest> calls = backend.requests(codeVerification);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().json().toObject(),
        (QJsonObject {
            { "data", QJsonObject { { "serverId", "romanord" }, { "code", "4242" } } } }));
    // The last GET under /users must be the read of this user's romanord flag, made after the
    // function answered.
    QCOMPARE(backend.requests({ "GET", {}, QStringLiteral("/users/") }).last().decodedPath(),
        QStringLiteral("/users/") + userId + QStringLiteral("/servers/romanord.json"));
    QVERIFY(signedOutSidebar(window));
    QCOMPARE(window.currentPage, QStringLiteral("Registrati"));
    QVERIFY(boxes.boxes.isEmpty());
}

// Walks all four steps. Step 2 is refused once before the backend marks the email verified, and
// success ends on Home with romanord active.
void tst_Registration::fourSteps()
{
    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    type(form.name, QStringLiteral("Ann"));
    // The leading blank in the email tests trimming across the whole flow.
    const QString userId = createAccount(backend, window, form, QStringLiteral(" ann@example.com"));
    QVERIFY(!userId.isEmpty());

    click(form.step(verifiedStep));
    QVERIFY(boxes.waitFor(1));
    QCOMPARE(boxes.takeFirst().text, QStringLiteral("Email non ancora verificata."));
    backend.setEmailVerified(userId, true);
    click(form.step(verifiedStep));
    QTRY_COMPARE(
        form.status->text(), QStringLiteral("Email verificata. Ora richiedi il codice server."));

    LogCatcher log { QtDebugMsg };
    click(form.step(requestStep));
    QTRY_COMPARE(
        form.status->text(), QStringLiteral("Richiesta inviata. Controlla l'email per il codice."));
    QCOMPARE(log.messages(QtDebugMsg),
        QList<QString> {
            QStringLiteral("VOMU requestVomuServerCode serverId= romanord uid= ") + userId });
    // The backend keeps the code it generated for step 3, which the test types back with blanks in
    // step 4.
    const QString code = backend.serverCode(userId, QStringLiteral("romanord"));
    QVERIFY(!code.isEmpty());

    type(form.code, QStringLiteral("  ") + code + QStringLiteral(" "));
    click(form.step(verifyStep));
    QTRY_COMPARE(window.activeServer, QStringLiteral("romanord"));
    QCOMPARE(window.currentPage, QStringLiteral("Home"));
    QCOMPARE(window.firebase.localId, userId);
    QCOMPARE(window.accountLabel->text(),
        QStringLiteral("Account: ") + window.firebase.email + QStringLiteral("\nServer: romanord"));
    QVERIFY(window.accountLabel->isVisibleTo(&window));
    QVERIFY(!signedOutSidebar(window));
    dropOldPages();
    // Once signed in, Home shows no homeAuthPanel.
    QVERIFY(!pageArea(window)->findChild<QFrame *>(QStringLiteral("homeAuthPanel")));
    QVERIFY(boxes.boxes.isEmpty());
    // The verification body must carry the code without the blanks that were typed.
    QCOMPARE(backend.requests(codeVerification)
                 .first()
                 .json()[QStringLiteral("data")][QStringLiteral("code")]
                 .toString(),
        code);
}

void tst_Registration::formLeftDuringStepOne_data()
{
    QTest::addColumn<bool>("signUpHeld"); // else the profile write and the e-mail are held
    QTest::addColumn<QString>("displayName");
    // The name is read when the account exists; a form gone by then gives no name.
    QTest::newRow("sign-up-held") << true << QString();
    QTest::newRow("writes-held") << false << QStringLiteral("Ann");
}

void tst_Registration::formLeftDuringStepOne()
{
    QFETCH(bool, signUpHeld);
    QFETCH(QString, displayName);

    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    type(form.name, QStringLiteral("Ann"));
    QVERIFY(fillAccount(form, QStringLiteral("ann@example.com"), QStringLiteral("segreto1")));
    if (signUpHeld) {
        backend.hold(signUpRequest);
    } else {
        backend.hold(profileWrite);
        backend.hold(emailRequest);
    }
    click(form.step(createStep));
    // Expects one held request when sign-up is held, and two when both requests that follow
    // sign-up are held.
    QVERIFY(backend.waitForHeld(signUpHeld ? 1 : 2));

    // Switching pages destroys the registration form, so its QPointers turn null.
    window.showPage(QStringLiteral("Lingua"));
    dropOldPages();
    QVERIFY(!form.status);
    // Snapshots the label texts of the new page so that late replies can be shown not to write
    // into it.
    QStringList texts;
    const auto labels = pageArea(window)->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts << label->text();

    // The queued e-mail error must still reach a box even though the form is gone.
    backend.replyNext(emailRequest, 400, TestBackend::authErrorReply(QStringLiteral("QUOTA")));
    backend.release();
    QVERIFY(boxes.waitFor(1));
    QCOMPARE(boxes.takeFirst().text, QStringLiteral("Invio email: QUOTA"));
    QVERIFY(backend.waitForRequests(profileWrite));
    QVERIFY(settle(window));

    const QString userId = window.firebase.localId;
    QVERIFY(!userId.isEmpty());
    const QJsonObject record = backend.data(QStringLiteral("users/") + userId).toObject();
    // With sign-up held, the form is gone before the name is read, so the name is empty. With the
    // writes held, it was read earlier as "Ann".
    QCOMPARE(record[QStringLiteral("displayName")].toString(), displayName);
    QCOMPARE(record[QStringLiteral("serverName")].toString(), QStringLiteral("RomaNord"));
    QCOMPARE(window.currentPage, QStringLiteral("Lingua"));
    QStringList textsAfter;
    // Reuses the same label pointers, which belong to the page that is still shown.
    for (const QLabel *label : labels)
        textsAfter << label->text();
    QCOMPARE(textsAfter, texts);
    QVERIFY(signedOutSidebar(window));
}

// Holds the read of Ann's flag during step 4 while Bob signs in, then releases it. The late answer
// must be dropped because the session now belongs to Bob.
void tst_Registration::verifyAnswerForReplacedAccountIgnored()
{
    RegistrationPage page;
    QVERIFY(page.open());
    auto &[env, backend, window, boxes, form] = page;
    const QString annId = createAccount(backend, window, form);
    QVERIFY(!annId.isEmpty());
    backend.setData(QStringLiteral("users/") + annId + QStringLiteral("/servers/romanord"), true);
    backend.replyNext(codeVerification, 200, R"({"result":null})");
    // Matches only GETs under Ann's user path, so Bob's sign-in reads under his own id are not
    // held.
    const RequestMatch annFlag { "GET", {}, QStringLiteral("/users/") + annId };
    backend.hold(annFlag);
    type(form.code, QStringLiteral("4242"));
    click(form.step(verifyStep));
    QVERIFY(backend.waitForHeld());

    // Meanwhile Bob signs in on his own verified server.
    const QString bobEmail = QStringLiteral("bob@example.com");
    const QString bobId = backend.addUser(bobEmail, QStringLiteral("segreto2"), true);
    // Bob's grant uses the key "RomaNord" as chosen, and sign-in makes "RomaNord" the active
    // server, unlike the lowercased id used by registration.
    backend.setData(QStringLiteral("users/") + bobId,
        QJsonObject { { "servers", QJsonObject { { "RomaNord", true } } } });
    window.showPage(QStringLiteral("Accedi"));
    dropOldPages();
    QWidget *signIn = pageArea(window);
    QVERIFY(waitForServers(serverBox(signIn)));
    type(lineEdit(signIn, QStringLiteral("Email")), bobEmail);
    type(lineEdit(signIn, QStringLiteral("Password")), QStringLiteral("segreto2"));
    QVERIFY(chooseServer(serverBox(signIn), QStringLiteral("RomaNord")));
    click(pushButton(signIn, QStringLiteral("Login")));
    QTRY_COMPARE(window.activeServer, QStringLiteral("RomaNord"));

    // Ann's flag must not bind Bob's session to a server checked for Ann.
    backend.release(annFlag);
    // After settling, the session, server and account label must all still be Bob's.
    QVERIFY(settle(window));
    QCOMPARE(window.firebase.localId, bobId);
    QCOMPARE(window.activeServer, QStringLiteral("RomaNord"));
    QCOMPARE(
        window.accountLabel->text(), QStringLiteral("Account: bob@example.com\nServer: RomaNord"));
    QVERIFY(boxes.boxes.isEmpty());
}

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_Registration)
#include "tst_registration.moc"
