/*
 * Drives the client's Firebase calls and its registration form against a running Firebase
 * Authentication emulator, whose address comes from the VOMU_AUTH_EMULATOR variable. A
 * CheckedBackend, or the form's WindowEnvironment, forwards Authentication traffic to the emulator
 * and serves everything else itself. Emulator calls the emulator's own endpoints directly to wipe
 * accounts, switch e-mail enumeration protection, list the codes it would have mailed, and apply a
 * code or force verification. initTestCase skips the whole suite when the variable is empty and
 * fails when nothing answers there. init then resets the emulator before every row, and each
 * backend-level test ends by requiring an empty leak() text.
 */
#include "backend/firebase.h"
#include "formdriver.h"
#include "messageboxes.h"
#include "replyspy.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

// The Authentication part of the client against the official Firebase Authentication emulator,
// software we did not write: the test backend forwards the Authentication host to it and
// serves the rest (the database, the server list) itself.

namespace {

// The emulator's own endpoints, reached directly rather than through the test backend.
class Emulator
{
public:
    // The base loses any trailing slash because call appends paths that already start with one, so
    // the joined URL never has a double slash.
    explicit Emulator(const QUrl &base)
        : base(base.toString(QUrl::StripTrailingSlash))
    {
        // Requests go straight to the emulator, never through a system or environment proxy.
        network.setProxy(QNetworkProxy::NoProxy);
    }

    // One emulator reply: its HTTP status, and its body parsed as a JSON object, which is empty
    // when the body is not an object.
    struct Answer
    {
        int status = 0; // 0 when the emulator did not answer
        QJsonObject body;
    };

    // Sends one request and spins the event loop until it finishes, for at most ten seconds. An
    // empty body object sends no body at all rather than "{}". With asOwner the "Bearer owner"
    // header is added, which markVerified uses for the admin update path. The unique_ptr deletes
    // the reply on every return path.
    Answer call(const QByteArray &verb, const QString &path, const QJsonObject &body = {},
        bool asOwner = false)
    {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
        if (asOwner)
            request.setRawHeader("Authorization", "Bearer owner");
        const std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(
            request, verb, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson()));
        // On timeout a default Answer with status 0 comes back, and every caller treats that as
        // failure because each one compares the status with 200.
        if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10000))
            return {};
        // A reply that carries no HTTP status attribute gives 0 through toInt.
        return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll()).object() };
    }

    bool reachable()
    {
        // A 200 from the project's config endpoint is the only check that the emulator is up.
        return call("GET", u"/emulator/v1/projects/demo-vomu/config"_s).status == 200;
    }
    bool wipeAccounts()
    {
        // Deletes every account of the demo-vomu project, but codes issued earlier are still
        // listed afterwards; forgetCodes deals with those.
        return call("DELETE", u"/emulator/v1/projects/demo-vomu/accounts"_s).status == 200;
    }
    // E-mail enumeration protection, on by default in production projects.
    bool protectEnumeration(bool on)
    {
        const QJsonObject privacy { { u"enableImprovedEmailPrivacy"_s, on } };
        const QJsonObject config { { u"emailPrivacyConfig"_s, privacy } };
        // init sets this to false before every row, and login sets it per row after the accounts
        // exist.
        return call("PATCH", u"/emulator/v1/projects/demo-vomu/config"_s, config).status == 200;
    }
    // The verification codes the emulator has "e-mailed" to the address and not yet used.
    QStringList verificationCodes(const QString &email)
    {
        QStringList codes;
        const QJsonArray all = codeEntries();
        // Keeps only VERIFY_EMAIL codes whose recorded address equals the argument exactly, so
        // callers pass the lower-cased address the service stores. Codes put in staleCodes are
        // skipped even though the emulator still lists them.
        for (const QJsonValue &entry : all) {
            const QJsonObject code = entry.toObject();
            const QString text = code.value(u"oobCode"_s).toString();
            if (code.value(u"email"_s).toString() == email
                && code.value(u"requestType"_s).toString() == u"VERIFY_EMAIL"_s
                && !staleCodes.contains(text))
                codes.append(text);
        }
        return codes;
    }
    // Codes outlive the accounts they were sent for: those sent so far are left out from now.
    void forgetCodes()
    {
        // Every code listed now becomes stale. Because init calls this, a test only sees the codes
        // its own steps caused.
        const QJsonArray all = codeEntries();
        for (const QJsonValue &entry : all)
            staleCodes.insert(entry.toObject().value(u"oobCode"_s).toString());
    }
    // What the link in the verification e-mail does when the user opens it.
    bool applyCode(const QString &code)
    {
        // Posts the code with the emulator's admin key, as opening the link would. Success needs
        // both status 200 and emailVerified true in the body, and a code that was already applied
        // fails, which verificationEmail checks.
        const Answer answer =
            call("POST", u"/identitytoolkit.googleapis.com/v1/accounts:update?key=emulator-admin"_s,
                { { u"oobCode"_s, code } });
        return answer.status == 200 && answer.body.value(u"emailVerified"_s) == QJsonValue(true);
    }
    bool markVerified(const QString &localId)
    {
        // Sets emailVerified on the account with this localId through the project admin path, with
        // no e-mail involved. The request is authorised by the owner header.
        const QJsonObject change { { u"localId"_s, localId }, { u"emailVerified"_s, true } };
        return call("POST",
                   u"/identitytoolkit.googleapis.com/v1/projects/demo-vomu/accounts:update"_s,
                   change, true)
                   .status
            == 200;
    }

private:
    QJsonArray codeEntries()
    {
        // Lists every out-of-band code the project holds. A failed or empty reply yields an empty
        // array.
        return call("GET", u"/emulator/v1/projects/demo-vomu/oobCodes"_s)
            .body.value(u"oobCodes"_s)
            .toArray();
    }

    QString base;
    QNetworkAccessManager network;
    // Filled only by forgetCodes and read only by verificationCodes. The Emulator lives for the
    // whole run, so this set keeps growing across tests.
    QSet<QString> staleCodes;
};

// Matches the verification e-mail request that the form sends after sign-up;
// registrationRefusesKnownAddress requires that it is never sent.
const RequestMatch emailRequest { "POST", u"identitytoolkit.googleapis.com"_s,
    u"/v1/accounts:sendOobCode"_s };
// Matches the database profile write under users/. completeStepOne holds it back, and the refusal
// test counts it.
const RequestMatch profileWrite { "PUT", u"firebaseio.com"_s, u"/users/"_s };

// The form's initial status text. open finds the status label by comparing with this string, so
// the two must match exactly.
const QString summary = u"1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice "
                        u"server.  4. Conferma il codice."_s;
// The status shown once the profile write has completed, after emailSent.
const QString accountCreated = u"Account creato. Invia e verifica l'email."_s;
// The status shown when the reply to the verification e-mail request arrives.
const QString emailSent =
    u"Email inviata. Apri il link di verifica prima di richiedere il codice server."_s;

// A snapshot of a client's four sign-in strings, compared as a whole to show that a refused call
// left them untouched.
struct SignInStrings
{
    QString localId, email, idToken, refreshToken;

    explicit SignInStrings(const Firebase &firebase)
        : localId(firebase.localId)
        , email(firebase.email)
        , idToken(firebase.idToken)
        , refreshToken(firebase.refreshToken)
    {
    }
    bool operator==(const SignInStrings &other) const
    {
        return localId == other.localId && email == other.email && idToken == other.idToken
            && refreshToken == other.refreshToken;
    }
};

// Signs the client up and waits for the reply; the error text, empty on success.
QString signUp(Firebase &firebase, const QString &email, const QString &password)
{
    ReplySpy spy;
    firebase.registerAccount(email, password, spy.callback());
    // A spy that never fires yields "no reply", so a comparison with an empty string fails instead
    // of passing.
    return spy.wait() ? spy.error() : u"no reply"_s;
}

// The verification e-mail request, sent as the registration form sends it.
void requestVerificationEmail(Firebase &firebase, const ReplySpy &spy)
{
    // The body carries the client's current idToken, so a token replaced beforehand, as in the
    // tampered-token row, is the one the service sees.
    firebase.send(QNetworkAccessManager::PostOperation,
        firebase.authenticationUrl(u"/v1/accounts:sendOobCode"_s),
        QJsonObject { { u"requestType"_s, u"VERIFY_EMAIL"_s }, { u"idToken"_s, firebase.idToken } },
        spy.callback());
}

// True when text begins with one of the prefixes; an empty list gives false.
bool startsWithAny(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

// The registration form of a window whose Authentication goes to the emulator.
struct RegistrationForm
{
    WindowEnvironment environment;
    Window window;
    MessageBoxCatcher boxes;
    // A QPointer, so it becomes null if the label is destroyed. open fails while no label has been
    // found.
    QPointer<QLabel> status;

    // Routes Authentication to the emulator and publishes a single public server, vomu-one, which
    // open later picks from the server box.
    explicit RegistrationForm(const QUrl &emulator)
    {
        environment.backend.forwardAuthenticationTo(emulator);
        const QJsonObject server { { u"name"_s, u"VOMU One"_s },
            { u"serverName"_s, u"vomu-one"_s } };
        environment.backend.setData(u"publicServers"_s, QJsonObject { { u"vomu-one"_s, server } });
    }

    bool open()
    {
        // Shows the registration page, drops the earlier pages and then looks for the status label
        // by its summary text; if several labels match, the last one wins.
        window.showPage(u"Registrati"_s);
        formdriver::dropOldPages();
        QWidget *page = formdriver::pageArea(window);
        const auto labels = page->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() == summary)
                status = label;
        }
        QComboBox *servers = formdriver::serverBox(page);
        // Succeeds only when the status label and the server box exist, the servers have loaded,
        // and vomu-one could be chosen.
        return status && servers && formdriver::waitForServers(servers)
            && formdriver::chooseServer(servers, u"vomu-one"_s);
    }

    bool fill(const QString &placeholder, const QString &text)
    {
        // The edit is found by its placeholder. Returning false when there is none stops the &&
        // chain in createAccount.
        QLineEdit *edit = formdriver::lineEdit(formdriver::pageArea(window), placeholder);
        if (edit)
            formdriver::type(edit, text);
        return edit;
    }

    bool press(const QString &step)
    {
        // The button is found by its text, and a missing button makes the step fail without any
        // click.
        QPushButton *button = formdriver::pushButton(formdriver::pageArea(window), step);
        if (button)
            formdriver::click(button);
        return button;
    }

    // Fills in the account fields and presses "1 · Crea account".
    bool createAccount(const QString &name, const QString &email, const QString &password)
    {
        // The chain stops at the first missing field, so on failure nothing after that field was
        // typed and the button was not pressed.
        return fill(u"Nome visualizzato"_s, name) && fill(u"Email"_s, email)
            && fill(u"Password (minimo 6 caratteri)"_s, password)
            && fill(u"Conferma password"_s, password) && press(u"1 · Crea account"_s);
    }

    // Step 1 to its end, its two replies in a fixed order: the profile write is held until
    // the e-mail reply has shown its text, so both texts are seen in turn.
    bool completeStepOne(const QString &name, const QString &email, const QString &password)
    {
        TestBackend &backend = environment.backend;
        // Holding the profile write fixes the order of the two replies. Without the hold the
        // writes could race, and emailSent might be replaced before it was ever seen.
        backend.hold(profileWrite);
        // waitForHeld(1) shows the write is parked. The status must then show emailSent while the
        // write is still held.
        const bool emailFirst = createAccount(name, email, password)
            && backend.waitForHeld(1, 10000)
            && QTest::qWaitFor([this] { return status->text() == emailSent; }, 10000);
        // Release runs even when the first part failed, so the held request is never left pending.
        backend.release();
        // This wait uses qWaitFor's default timeout, and settle(window) must succeed afterwards as
        // well.
        return emailFirst && QTest::qWaitFor([this] { return status->text() == accountCreated; })
            && settle(window);
    }
};

} // namespace

class tst_Emulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void registerAccount_data();
    void registerAccount();
    void login_data();
    void login();
    void verificationEmail_data();
    void verificationEmail();
    void checkVerifiedEmail_data();
    void checkVerifiedEmail();

    void registrationCreatesAccount();
    void registrationRefusesKnownAddress();
    void registrationEmailCheck_data();
    void registrationEmailCheck();

private:
    QUrl emulatorBase;
    // Created in initTestCase and used by init and the tests for the rest of the run.
    std::unique_ptr<Emulator> emulator;
};

void tst_Emulator::initTestCase()
{
    // When the variable is unset the suite is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("VOMU_AUTH_EMULATOR"))
        QSKIP("VOMU_AUTH_EMULATOR is not set: these tests need the Firebase Authentication "
              "emulator (Node.js). Run scripts/emulator start and export the URL it prints, or "
              "run scripts/test, which does both.");
    emulatorBase = QUrl(qEnvironmentVariable("VOMU_AUTH_EMULATOR"));
    emulator = std::make_unique<Emulator>(emulatorBase);
    QVERIFY2(emulator->reachable(),
        qPrintable(u"No Authentication emulator answers at "_s + emulatorBase.toString()));
}

void tst_Emulator::init()
{
    // Every test starts from an empty emulator with its default settings.
    QVERIFY(emulator->wipeAccounts());
    QVERIFY(emulator->protectEnumeration(false));
    // Wiping accounts leaves the codes already sent in the emulator's list, so they are set aside
    // here.
    emulator->forgetCodes();
}

void tst_Emulator::registerAccount_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error"); // the start of the text shown; empty on success

    QTest::newRow("new-account") << u"Anna.Rossi@Example.COM"_s << u"segreto1"_s << QString();
    QTest::newRow("six-characters") << u"bob@example.com"_s << u"123456"_s << QString();
    QTest::newRow("known-address")
        << u"first@example.com"_s << u"altro-segreto"_s << u"EMAIL_EXISTS"_s;
    QTest::newRow("known-address-other-case")
        << u"First@Example.com"_s << u"altro-segreto"_s << u"EMAIL_EXISTS"_s;
    QTest::newRow("weak-password") << u"bob@example.com"_s << u"12345"_s << u"WEAK_PASSWORD"_s;
    QTest::newRow("malformed-address")
        << u"bob.example.com"_s << u"segreto1"_s << u"INVALID_EMAIL"_s;
    // An empty password gives MISSING_PASSWORD, a different error from the WEAK_PASSWORD given to
    // five characters.
    QTest::newRow("empty-password") << u"bob@example.com"_s << QString() << u"MISSING_PASSWORD"_s;
}

void tst_Emulator::registerAccount()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);

    CheckedBackend backend;
    backend.forwardAuthenticationTo(emulatorBase);
    Firebase firebase;
    // The first account is signed up on the same client. A later success must replace its strings,
    // and a refusal must keep them.
    QCOMPARE(signUp(firebase, u"first@example.com"_s, u"primo-segreto"_s), QString());
    const SignInStrings first(firebase);

    ReplySpy spy;
    firebase.registerAccount(email, password, spy.callback());
    QVERIFY(spy.wait());
    // Each call must produce exactly one callback.
    QCOMPARE(spy.count(), 1);
    if (error.isEmpty()) {
        QCOMPARE(spy.error(), QString());
        // The client keeps the address as the service gives it back: lower-cased.
        QCOMPARE(firebase.email, email.toLower());
        QCOMPARE(firebase.localId, spy.value()[u"localId"_s].toString());
        QVERIFY(!firebase.localId.isEmpty() && firebase.localId != first.localId);
        QVERIFY(!firebase.idToken.isEmpty() && firebase.idToken != first.idToken);
        QVERIFY(!firebase.refreshToken.isEmpty());

        // The account exists at the service: a fresh client signs in to it.
        Firebase other;
        ReplySpy login;
        other.login(email, password, login.callback());
        QVERIFY(login.wait());
        QCOMPARE(login.error(), QString());
        QCOMPARE(other.localId, firebase.localId);
    } else {
        // Only the start of the text is compared, as the column says, and the full text is printed
        // on failure.
        QVERIFY2(spy.error().startsWith(error), qPrintable(spy.error()));
        // A refused sign-up leaves the earlier account's strings as they were.
        QVERIFY(SignInStrings(firebase) == first);
    }
    const QString leak = backend.leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_Emulator::login_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("protection"); // e-mail enumeration protection
    // Accepted starts of the text shown; empty on success. Without protection the emulator
    // names the cause where production would answer INVALID_LOGIN_CREDENTIALS.
    QTest::addColumn<QStringList>("errors");

    // Without protection the emulator may name the cause or give the generic answer, so both are
    // accepted.
    const QStringList wrongPassword { u"INVALID_PASSWORD"_s, u"INVALID_LOGIN_CREDENTIALS"_s };
    const QStringList unknownAddress { u"EMAIL_NOT_FOUND"_s, u"INVALID_LOGIN_CREDENTIALS"_s };
    // With protection on, only the generic answer is accepted.
    const QStringList protectedAnswer { u"INVALID_LOGIN_CREDENTIALS"_s };

    QTest::newRow("right-password")
        << u"anna@example.com"_s << u"segreto1"_s << false << QStringList();
    QTest::newRow("right-password-protected")
        << u"anna@example.com"_s << u"segreto1"_s << true << QStringList();
    QTest::newRow("address-other-case")
        << u"Anna@EXAMPLE.com"_s << u"segreto1"_s << false << QStringList();
    QTest::newRow("wrong-password")
        << u"anna@example.com"_s << u"segreto2"_s << false << wrongPassword;
    // Passwords are case-sensitive, unlike addresses; compare this row with address-other-case.
    QTest::newRow("password-other-case")
        << u"anna@example.com"_s << u"SEGRETO1"_s << false << wrongPassword;
    QTest::newRow("wrong-password-protected")
        << u"anna@example.com"_s << u"segreto2"_s << true << protectedAnswer;
    QTest::newRow("unknown-address")
        << u"nobody@example.com"_s << u"segreto1"_s << false << unknownAddress;
    QTest::newRow("unknown-address-protected")
        << u"nobody@example.com"_s << u"segreto1"_s << true << protectedAnswer;
}

void tst_Emulator::login()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, protection);
    QFETCH(QStringList, errors);

    CheckedBackend backend;
    backend.forwardAuthenticationTo(emulatorBase);
    QString annaId;
    {
        // This account is made on a client that goes out of scope, so only the service keeps it,
        // and its id survives in annaId.
        Firebase anna;
        QCOMPARE(signUp(anna, u"anna@example.com"_s, u"segreto1"_s), QString());
        annaId = anna.localId;
    }
    // The client already holds another account, as after an earlier sign-in.
    Firebase firebase;
    QCOMPARE(signUp(firebase, u"other@example.com"_s, u"altro-segreto"_s), QString());
    const SignInStrings before(firebase);
    // Protection is switched after both sign-ups, so it affects only the login under test.
    QVERIFY(emulator->protectEnumeration(protection));

    ReplySpy spy;
    firebase.login(email, password, spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    if (errors.isEmpty()) {
        QCOMPARE(spy.error(), QString());
        QCOMPARE(firebase.localId, annaId);
        // The stored address is lower-case even in the address-other-case row.
        QCOMPARE(firebase.email, u"anna@example.com"_s);
        QVERIFY(!firebase.idToken.isEmpty() && firebase.idToken != before.idToken);
        QVERIFY(!firebase.refreshToken.isEmpty());
    } else {
        QVERIFY2(startsWithAny(spy.error(), errors), qPrintable(spy.error()));
        QVERIFY(SignInStrings(firebase) == before);
    }
    const QString leak = backend.leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_Emulator::verificationEmail_data()
{
    QTest::addColumn<bool>("ownToken");

    QTest::newRow("own-token") << true;
    QTest::newRow("tampered-token") << false;
}

void tst_Emulator::verificationEmail()
{
    QFETCH(bool, ownToken);

    CheckedBackend backend;
    backend.forwardAuthenticationTo(emulatorBase);
    Firebase firebase;
    QCOMPARE(signUp(firebase, u"Carla@Example.com"_s, u"segreto1"_s), QString());
    if (!ownToken)
        firebase.idToken = u"xx.yy.zz"_s;

    ReplySpy spy;
    requestVerificationEmail(firebase, spy);
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    // Codes are read in both rows. For the tampered token the list must be empty, which shows that
    // no e-mail was issued.
    const QStringList codes = emulator->verificationCodes(u"carla@example.com"_s);
    if (ownToken) {
        QCOMPARE(spy.error(), QString());
        QCOMPARE(spy.value()[u"email"_s].toString(), u"carla@example.com"_s);
        // One e-mail, whose link verifies the address once.
        QCOMPARE(codes.size(), 1);
        QVERIFY(emulator->applyCode(codes.first()));
        // A second use of the same code fails.
        QVERIFY(!emulator->applyCode(codes.first()));
    } else {
        QVERIFY2(spy.error().startsWith(u"INVALID_ID_TOKEN"_s), qPrintable(spy.error()));
        QCOMPARE(codes, QStringList());
    }
    const QString leak = backend.leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_Emulator::checkVerifiedEmail_data()
{
    QTest::addColumn<QString>("change"); // what happens to the account after sign-up
    QTest::addColumn<QJsonValue>("verified"); // the reply value; null when the check fails

    QTest::newRow("fresh-account") << QString() << QJsonValue(false);
    QTest::newRow("email-not-opened") << u"send-email"_s << QJsonValue(false);
    QTest::newRow("email-link-opened") << u"open-link"_s << QJsonValue(true);
    QTest::newRow("marked-by-admin") << u"mark-verified"_s << QJsonValue(true);
    // After the wipe, the account the token names no longer exists, so the check fails with a null
    // value and an error text.
    QTest::newRow("accounts-wiped") << u"wipe"_s << QJsonValue();
}

void tst_Emulator::checkVerifiedEmail()
{
    QFETCH(QString, change);
    QFETCH(QJsonValue, verified);

    CheckedBackend backend;
    backend.forwardAuthenticationTo(emulatorBase);
    Firebase firebase;
    QCOMPARE(signUp(firebase, u"dora@example.com"_s, u"segreto1"_s), QString());
    // Both send-email and open-link request the e-mail; only open-link then applies its single
    // code.
    if (change == u"send-email"_s || change == u"open-link"_s) {
        ReplySpy sent;
        requestVerificationEmail(firebase, sent);
        QVERIFY(sent.wait());
        QCOMPARE(sent.error(), QString());
        const QStringList codes = emulator->verificationCodes(u"dora@example.com"_s);
        QCOMPARE(codes.size(), 1);
        if (change == u"open-link"_s)
            QVERIFY(emulator->applyCode(codes.first()));
    } else if (change == u"mark-verified"_s) {
        QVERIFY(emulator->markVerified(firebase.localId));
    } else if (change == u"wipe"_s) {
        QVERIFY(emulator->wipeAccounts());
    }

    // The token was issued before the change, and the check still sees it.
    ReplySpy spy;
    firebase.checkVerifiedEmail(spy.callback());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    // Comparing the types first gives a clearer failure when, say, a bool is expected and null
    // arrives.
    QCOMPARE(spy.value().type(), verified.type());
    QCOMPARE(spy.value(), verified);
    // An error text appears exactly when the expected value is null, which is only the
    // accounts-wiped row.
    QCOMPARE(spy.error().isEmpty(), !verified.isNull());
    const QString leak = backend.leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_Emulator::registrationCreatesAccount()
{
    RegistrationForm form(emulatorBase);
    QVERIFY(form.open());
    // The name and the address carry extra spaces and capitals; the later checks expect them
    // trimmed and the address lower-cased.
    QVERIFY(form.completeStepOne(u"  Anna Rossi "_s, u" Anna.Rossi@Example.COM "_s, u"segreto1"_s));

    // The account exists at the service, the profile record names it as the service does,
    // and one verification e-mail has gone to it.
    Firebase other;
    ReplySpy login;
    other.login(u"anna.rossi@example.com"_s, u"segreto1"_s, login.callback());
    QVERIFY(login.wait());
    QCOMPARE(login.error(), QString());
    // The window's signed-in id equals the id the service gives to a fresh login, so the form
    // created this very account.
    QCOMPARE(form.window.firebase.localId, other.localId);
    const QJsonObject profile =
        form.environment.backend.data(u"users/"_s + other.localId).toObject();
    QCOMPARE(profile.value(u"displayName"_s), QJsonValue(u"Anna Rossi"_s));
    QCOMPARE(profile.value(u"email"_s), QJsonValue(u"anna.rossi@example.com"_s));
    QCOMPARE(profile.value(u"serverName"_s), QJsonValue(u"vomu-one"_s));
    QVERIFY(profile.value(u"createdAt"_s).toDouble() > 0);
    // The profile holds no field beyond these four.
    QCOMPARE(profile.size(), 4);
    // Stale codes are left out, so this counts only the e-mail this test caused.
    QCOMPARE(emulator->verificationCodes(u"anna.rossi@example.com"_s).size(), 1);

    // Not signed in until a server has been authorised.
    QCOMPARE(form.window.activeServer, QString());
    QVERIFY(form.boxes.boxes.isEmpty());
}

void tst_Emulator::registrationRefusesKnownAddress()
{
    RegistrationForm form(emulatorBase);
    {
        // The earlier account is made on a throwaway client before the form opens, so the window's
        // own client starts unsigned.
        Firebase earlier;
        QCOMPARE(signUp(earlier, u"anna@example.com"_s, u"primo-segreto"_s), QString());
    }
    QVERIFY(form.open());
    QVERIFY(form.createAccount(u"Anna"_s, u"Anna@Example.com"_s, u"segreto1"_s));

    // The service's refusal is shown as it comes, and nothing else happens.
    QVERIFY(form.boxes.waitFor(1, 10000));
    const CaughtBox box = form.boxes.takeFirst();
    QCOMPARE(box.title, u"VOMU Firebase"_s);
    // The box shows the service's error code as it comes.
    QCOMPARE(box.text, u"EMAIL_EXISTS"_s);
    QVERIFY(settle(form.window));
    QCOMPARE(form.status->text(), summary);
    QCOMPARE(form.window.firebase.localId, QString());
    // Neither the profile write nor the e-mail request was sent after the refusal.
    QCOMPARE(form.environment.backend.count(profileWrite), 0);
    QCOMPARE(form.environment.backend.count(emailRequest), 0);
}

void tst_Emulator::registrationEmailCheck_data()
{
    QTest::addColumn<bool>("openLink"); // the user opens the link of the verification e-mail
    QTest::addColumn<QString>("box"); // empty when no box opens
    QTest::addColumn<QString>("status");

    // Without the link opened, a box reports the address as unverified and the status stays at
    // accountCreated. With the link opened, no box appears and the status moves on.
    QTest::newRow("link-not-opened")
        << false << u"Email non ancora verificata."_s << accountCreated;
    QTest::newRow("link-opened") << true << QString()
                                 << u"Email verificata. Ora richiedi il codice server."_s;
}

void tst_Emulator::registrationEmailCheck()
{
    QFETCH(bool, openLink);
    QFETCH(QString, box);
    QFETCH(QString, status);

    RegistrationForm form(emulatorBase);
    QVERIFY(form.open());
    QVERIFY(form.completeStepOne(u"Elena"_s, u"elena@example.com"_s, u"segreto1"_s));
    if (openLink) {
        const QStringList codes = emulator->verificationCodes(u"elena@example.com"_s);
        QCOMPARE(codes.size(), 1);
        QVERIFY(emulator->applyCode(codes.first()));
    }

    // Pressing step 2 asks the service whether the address is verified yet.
    QVERIFY(form.press(u"2 · Ho verificato l'email"_s));
    if (box.isEmpty()) {
        // The status changes asynchronously, so it is polled for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(form.status->text(), status, 10000);
    } else {
        QVERIFY(form.boxes.waitFor(1, 10000));
        const CaughtBox caught = form.boxes.takeFirst();
        QCOMPARE(caught.title, u"VOMU Firebase"_s);
        QCOMPARE(caught.text, box);
        // In the box row the status is read right after the box is taken, and it is unchanged.
        QCOMPARE(form.status->text(), status);
    }
    QVERIFY(settle(form.window));
    QVERIFY(form.boxes.boxes.isEmpty());
    // No row authorises a server, so no server becomes active.
    QCOMPARE(form.window.activeServer, QString());
}

QTEST_MAIN(tst_Emulator)
#include "tst_emulator.moc"
