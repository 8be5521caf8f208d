// One user's whole journey through one window, as the user would make it: the server list, the
// four registration steps, the trip pages, booking and favourites, chat, inbox, profile, every
// language, sign-out and a second sign-in. Every page is also saved as a PNG for review.

#include "formdriver.h"
#include "logcatcher.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "pngbody.h"
#include "windowenvironment.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace formdriver;
using namespace pagewalk;

namespace {

// The account created in registersInFourSteps and signed in again in signsInAgain.
const QString userEmail = u"giulia@example.com"_s;
const QString userPassword = u"viaggi-2025"_s;
const QString userName = u"Giulia Rossi"_s;

// Sidebar buttons a guest sees, compared in this order with visibleNav.
const QStringList signedOutNav = { u"Accedi"_s, u"Registrati"_s, u"Lingua"_s };
// Sidebar buttons after sign-in, again in order.
const QStringList signedInNav = { u"Home"_s, u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s,
    u"Chat"_s, u"Inbox"_s, u"Profilo"_s, u"Lingua"_s };

// The price is a QJsonValue, so seeded trips mix string prices ("450") and numeric ones (890).
// imageUrl is added only for a non-empty picture, which is why Oslo and Tallinn have none.
QJsonObject trip(const QString &destination, const QString &server, const QString &start,
    const QString &end, const QJsonValue &price, const QString &description,
    const QString &picture = {})
{
    QJsonObject record { { u"destination"_s, destination }, { u"serverName"_s, server },
        { u"startDate"_s, start }, { u"endDate"_s, end }, { u"pricePP"_s, price },
        { u"description"_s, description } };
    if (!picture.isEmpty())
        record.insert(u"imageUrl"_s, picture);
    return record;
}

QString pictureUrl(const QString &name)
{
    // These URLs are what setPicture registers in seedService, so cards and profile can download
    // them.
    return u"https://pictures.vomu.test/"_s + name + u".png"_s;
}

// A picture with some texture, so that scaling and cropping show in the saved pages.
QByteArray picture(const QColor &top, const QColor &bottom)
{
    // A 480×320 image. Each row blends the top colour into the bottom one by t = y / height (row
    // 160 gives t = 0.5, halfway). Squares of 40 pixels alternate between that colour and a 15%
    // lighter one, chosen by the parity of x / 40 + y / 40.
    QImage image(480, 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const qreal t = qreal(y) / image.height();
        const QColor line = QColor::fromRgbF(top.redF() * (1 - t) + bottom.redF() * t,
            top.greenF() * (1 - t) + bottom.greenF() * t,
            top.blueF() * (1 - t) + bottom.blueF() * t);
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, ((x / 40 + y / 40) % 2) ? line : line.lighter(115));
    }
    // The image is encoded as PNG into memory, and those bytes are what the backend serves.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What everyone shares: two servers, trips on both, another traveller with a booking and chat
// messages on the Venice trip.
void seedService(TestBackend &backend)
{
    // Two servers. serverName is the ID that the sign-in list shows in its tooltip ("ID server
    // Firebase: alpha").
    backend.setData(u"publicServers"_s,
        QJsonObject {
            { u"alpha"_s,
                QJsonObject { { u"name"_s, u"Alpha Travel"_s }, { u"serverName"_s, u"alpha"_s } } },
            { u"beta"_s,
                QJsonObject { { u"name"_s, u"Beta Tours"_s }, { u"serverName"_s, u"beta"_s } } },
        });
    // Three trips on alpha and two on beta. Pages for the alpha server list only the first three,
    // in key order cracovia, lisbona, venezia.
    backend.setData(u"publicTrips"_s,
        QJsonObject {
            { u"trip-cracovia"_s,
                trip(u"Cracovia"_s, u"alpha"_s, u"2025-10-03"_s, u"2025-10-06"_s, u"450"_s,
                    u"Città vecchia, miniere di sale e una sera al quartiere ebraico."_s,
                    pictureUrl(u"cracovia"_s)) },
            { u"trip-lisbona"_s,
                trip(u"Lisbona"_s, u"alpha"_s, u"2025-07-10"_s, u"2025-07-15"_s, 890,
                    u"Tram 28, Alfama e pastéis de nata."_s, pictureUrl(u"lisbona"_s)) },
            { u"trip-venezia"_s,
                trip(u"Venezia"_s, u"alpha"_s, u"2025-09-12"_s, u"2025-09-16"_s, 1200,
                    u"Gondole, cicchetti e la Biennale."_s, pictureUrl(u"venezia"_s)) },
            { u"trip-oslo"_s,
                trip(u"Oslo"_s, u"beta"_s, u"2025-12-01"_s, u"2025-12-05"_s, u"1500"_s,
                    u"Fiordi e musei."_s) },
            { u"trip-tallinn"_s,
                trip(u"Tallinn"_s, u"beta"_s, u"2025-11-20"_s, u"2025-11-23"_s, u"600"_s,
                    u"Mura medievali."_s) },
        });
    backend.setPicture(QUrl(pictureUrl(u"cracovia"_s)),
        picture(QColor(0xc0, 0x5a, 0x3c), QColor(0x3a, 0x1f, 0x4f)));
    backend.setPicture(QUrl(pictureUrl(u"lisbona"_s)),
        picture(QColor(0xf2, 0xc1, 0x4e), QColor(0x1b, 0x6c, 0xa8)));
    backend.setPicture(QUrl(pictureUrl(u"venezia"_s)),
        picture(QColor(0x7f, 0xc8, 0xd8), QColor(0x0b, 0x3d, 0x5c)));
    backend.setPicture(
        QUrl(pictureUrl(u"giulia"_s)), pngbody::png(200, 200, QColor(0xe0, 0x8a, 0x6a)));

    // Marco's booking means bookings/trip-venezia holds two entries once this user books too, as
    // the toggle test checks.
    const QString marco = backend.addUser(u"marco@example.com"_s, u"marco-pass"_s, true);
    backend.setData(u"bookings/trip-venezia/"_s + marco, true);
    const qint64 morning = QDateTime(QDate(2025, 9, 1), QTime(8, 30)).toMSecsSinceEpoch();
    backend.setData(u"tripChats/trip-venezia/messages"_s,
        QJsonObject {
            { u"m1"_s,
                QJsonObject { { u"senderId"_s, marco }, { u"senderName"_s, u"Marco"_s },
                    { u"text"_s, u"Ci vediamo in Piazza San Marco alle 9?"_s },
                    { u"timestamp"_s, morning } } },
            { u"m2"_s,
                QJsonObject { { u"senderId"_s, u"someone-else"_s },
                    { u"sender"_s, u"anna@example.com"_s },
                    { u"text"_s, u"Io arrivo con il treno delle 8:40."_s },
                    { u"timestamp"_s, morning + 600000 } } },
        });
}

// What belongs to the new account once it exists: favourites and bookings on both servers,
// a profile picture and two mails.
void seedAccount(TestBackend &backend, const QString &uid)
{
    // One favourite and one booking are on each server (lisbona and cracovia on alpha; oslo and
    // tallinn on beta), so the alpha pages must leave the beta ones out.
    backend.setData(u"favorites/"_s + uid,
        QJsonObject { { u"trip-lisbona"_s, true }, { u"trip-oslo"_s, true } });
    backend.setData(u"bookings/trip-cracovia/"_s + uid, true);
    backend.setData(u"bookings/trip-tallinn/"_s + uid, true);
    // Points at the picture seeded in seedService, so the profile avatar shows a picture instead
    // of its initials.
    backend.setData(u"users/"_s + uid + u"/photoUrl"_s, pictureUrl(u"giulia"_s));
    backend.setData(u"users/"_s + uid + u"/mail"_s,
        QJsonObject {
            { u"m1"_s,
                QJsonObject { { u"sender"_s, u"Staff VOMU"_s }, { u"subject"_s, u"Benvenuta"_s },
                    { u"body"_s, u"Il tuo account è attivo."_s } } },
            { u"m2"_s,
                QJsonObject { { u"sender"_s, u"Alpha Travel"_s }, { u"subject"_s, u"Venezia"_s },
                    { u"body"_s, u"Partenza alle 8:00 da Mestre."_s } } },
        });
}

bool open(Window &window, const QString &key)
{
    return openPage(window, key);
}

// Presses that key on the language list of the page "Lingua", as a user picks a language.
bool chooseLanguage(Window &window, Qt::Key key)
{
    // The first combo box in the Lingua page is the language list. The key moves its selection,
    // and settling waits until the window has finished applying the choice.
    if (!open(window, u"Lingua"_s))
        return false;
    auto *languages = pageArea(window)->findChild<QComboBox *>();
    if (!languages)
        return false;
    QTest::keyClick(languages, key);
    return settleAll(window);
}

// The label texts a user can read: pictures left out.
QStringList filledLabelTexts(QWidget *root)
{
    // Dropping empty texts lets callers index labels by position, e.g. mid(0, 2) for heading and
    // title, without picture labels in between.
    QStringList texts = labelTexts(root);
    texts.removeAll(QString());
    return texts;
}

QString heading(Window &window)
{
    // Empty string when the page has no label named "heading".
    const auto labels = pageArea(window)->findChildren<QLabel *>(u"heading"_s);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

QListWidget *tripList(Window &window)
{
    return pageArea(window)->findChild<QListWidget *>();
}

// A null list gives an empty result, so callers may pass tripList directly.
QStringList rowTexts(QListWidget *list)
{
    QStringList texts;
    for (int row = 0; list && row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// One entry per row. The entry is empty where a row has no widget or no button for that property,
// so the result lines up with rowKeys.
QStringList cardStates(QListWidget *list, const char *property)
{
    QStringList texts;
    for (int row = 0; list && row < list->count(); ++row) {
        QWidget *card = list->itemWidget(list->item(row));
        QPushButton *button = card ? stateButton(card, property) : nullptr;
        texts << (button ? button->text() : QString());
    }
    return texts;
}

QPushButton *detailButton(Window &window, const char *property)
{
    // Null when the page has no detailActions frame, i.e. off the trip detail page.
    auto *actions = pageArea(window)->findChild<QFrame *>(u"detailActions"_s);
    return actions ? stateButton(actions, property) : nullptr;
}

QStringList bubbles(Window &window, const QString &kind)
{
    QStringList texts;
    // For each frame of that object name, its first two filled labels are joined, giving e.g.
    // "Marco: Ci vediamo in Piazza San Marco alle 9?".
    const auto frames = pageArea(window)->findChildren<QFrame *>(kind);
    for (QFrame *frame : frames)
        texts << filledLabelTexts(frame).mid(0, 2).join(u": "_s);
    return texts;
}

QString artifactsDir()
{
    // Empty when the variable is unset or the journey subdirectory cannot be created.
    const QString base = qEnvironmentVariable("VOMU_ARTIFACTS_DIR");
    if (base.isEmpty())
        return {};
    const QString dir = base + u"/journey"_s;
    return QDir().mkpath(dir) ? dir : QString();
}

// Saves what the window shows; without VOMU_ARTIFACTS_DIR nothing is saved.
bool snapshot(Window &window, const QString &name)
{
    // Settling first makes the grab show the finished page. With the variable unset the call
    // succeeds without saving; with it set, a missing directory or a failed save returns false.
    if (!settleAll(window))
        return false;
    const QString dir = artifactsDir();
    if (qEnvironmentVariableIsEmpty("VOMU_ARTIFACTS_DIR"))
        return true;
    return !dir.isEmpty() && window.grab().save(dir + u'/' + name + u".png"_s);
}

// Typing as keyClicks does, also for letters outside ASCII, which keyClicks refuses.
void typeText(QWidget *widget, const QString &text)
{
    // ASCII goes through keyClick as a Latin-1 character. Any other character, such as the "ì" in
    // the chat message, is sent as a Qt::Key_unknown event carrying the character as its text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString boxTexts(const MessageBoxCatcher &catcher)
{
    // Joined as "title: text | title: text" for the failure message in cleanup.
    QStringList texts;
    for (const CaughtBox &box : catcher.boxes)
        texts << box.title + u": "_s + box.text;
    return texts.join(u" | "_s);
}

} // namespace

class tst_Journey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsOnSignInWithServerList();
    void registersInFourSteps();
    void homeAfterRegistration();
    void browsesAndSearchesTrips();
    void opensTripAndTogglesBookingAndFavourite();
    void favouritesAndBookings();
    void chatsAboutTheTrip();
    void readsInbox();
    void seesProfile();
    void everyPageInEveryLanguage_data();
    void everyPageInEveryLanguage();
    void signsOut();
    void signedOutPagesInEveryLanguage_data();
    void signedOutPagesInEveryLanguage();
    void signsInAgain();

private:
    // The environment, window and catcher are shared by all test functions, so every step starts
    // from the state the previous one left.
    std::unique_ptr<WindowEnvironment> env;
    std::unique_ptr<Window> window;
    std::unique_ptr<MessageBoxCatcher> boxes;
    QString uid;
    // Set by cleanup after a failure, so that init skips every later step.
    bool broken = false;
};

void tst_Journey::initTestCase()
{
    // The service is seeded before the window is created, so its first server list read already
    // sees both servers.
    env = std::make_unique<WindowEnvironment>();
    QVERIFY(env->settings.isValid());
    seedService(env->backend);
    // Created before the window, so no box shown during startup is missed.
    boxes = std::make_unique<MessageBoxCatcher>();
    window = std::make_unique<Window>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_Journey::init()
{
    // One journey: a step cannot start where an earlier one did not arrive.
    if (broken)
        QSKIP("an earlier step of the journey failed");
}

void tst_Journey::cleanup()
{
    // Every box a step expects must be taken with takeFirst; anything left over fails that step.
    QVERIFY2(
        boxes->boxes.isEmpty(), qPrintable(u"unexpected message boxes: "_s + boxTexts(*boxes)));
    if (QTest::currentTestFailed())
        broken = true;
}

void tst_Journey::cleanupTestCase()
{
    // The window goes first, while the catcher and environment it may use still exist.
    window.reset();
    boxes.reset();
    env.reset();
}

void tst_Journey::startsOnSignInWithServerList()
{
    Window &w = *window;
    QCOMPARE(w.currentPage, u"Accedi"_s);
    QCOMPARE(visibleNav(w), signedOutNav);
    QCOMPARE(highlightedNav(w), u"Accedi"_s);
    QVERIFY(!w.accountLabel->isVisibleTo(&w));

    QComboBox *servers = serverBox(pageArea(w));
    QVERIFY(servers);
    QVERIFY(waitForServers(servers));
    QVERIFY(settleAll(w));
    // The first two filled labels are the page heading and the form title.
    QCOMPARE(filledLabelTexts(pageArea(w)).mid(0, 2),
        (QStringList { u"Accedi"_s, u"Accedi ad VOMU"_s }));
    // Three entries: the placeholder plus the two seeded servers.
    QCOMPARE(servers->count(), 3);
    QCOMPARE(servers->itemText(0), u"Seleziona un server..."_s);
    QCOMPARE(servers->itemText(1), u"Alpha Travel"_s);
    QCOMPARE(servers->itemText(2), u"Beta Tours"_s);
    QCOMPARE(servers->itemData(1, Qt::ToolTipRole).toString(), u"ID server Firebase: alpha"_s);
    QVERIFY(servers->isEnabled());
    QVERIFY(lineEdit(pageArea(w), u"Email"_s));
    QVERIFY(lineEdit(pageArea(w), u"Password"_s));
    QVERIFY(pushButton(pageArea(w), u"Login"_s));
    QVERIFY(snapshot(w, u"01-it-accedi"_s));

    // A server added meanwhile shows after "Aggiorna elenco server".
    env->backend.setData(u"publicServers/gamma"_s,
        QJsonObject { { u"name"_s, u"Gamma Viaggi"_s }, { u"serverName"_s, u"gamma"_s } });
    click(pushButton(pageArea(w), u"Aggiorna elenco server"_s));
    // The refresh is asynchronous, so the count is polled until the new server appears; the
    // selection stays on the placeholder.
    QTRY_COMPARE(servers->count(), 4);
    QCOMPARE(servers->itemText(3), u"Gamma Viaggi"_s);
    QCOMPARE(servers->currentIndex(), 0);
}

void tst_Journey::registersInFourSteps()
{
    Window &w = *window;
    TestBackend &backend = env->backend;
    QVERIFY(open(w, u"Registrati"_s));
    QCOMPARE(highlightedNav(w), u"Registrati"_s);
    QWidget *form = pageArea(w);
    QCOMPARE(filledLabelTexts(form).mid(0, 2),
        (QStringList { u"Registrati"_s, u"Registrazione VOMU Client"_s }));
    QComboBox *servers = serverBox(form);
    QVERIFY(servers && waitForServers(servers));
    QVERIFY(snapshot(w, u"02-it-registrati"_s));

    type(lineEdit(form, u"Nome visualizzato"_s), userName);
    type(lineEdit(form, u"Email"_s), userEmail);
    type(lineEdit(form, u"Password (minimo 6 caratteri)"_s), userPassword);
    type(lineEdit(form, u"Conferma password"_s), userPassword);
    QVERIFY(chooseServer(servers, u"alpha"_s));

    // Step 1: the account, its profile record and the verification e-mail.
    click(pushButton(form, u"1 · Crea account"_s));
    QVERIFY(settleAll(w));
    // The backend maps the email to the new account's uid, and later steps build every path from
    // it.
    uid = backend.localIdOf(userEmail);
    QVERIFY(!uid.isEmpty());
    QCOMPARE(w.firebase.localId, uid);
    QCOMPARE(backend.verificationEmails(), QStringList { userEmail });
    const QJsonObject profile = backend.data(u"users/"_s + uid).toObject();
    QCOMPARE(profile.value(u"displayName"_s).toString(), userName);
    QCOMPARE(profile.value(u"serverName"_s).toString(), u"alpha"_s);
    QLabel *status = nullptr;
    // Either text is accepted. The label holding it is kept, because steps 2 and 3 report their
    // progress in the same label.
    const QStringList afterStepOne = {
        u"Account creato. Invia e verifica l'email."_s,
        u"Email inviata. Apri il link di verifica prima di richiedere il codice server."_s,
    };
    const auto labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (afterStepOne.contains(label->text()))
            status = label;
    }
    QVERIFY2(status, qPrintable(filledLabelTexts(form).join(u" | "_s)));
    // Not signed in yet: the sidebar stays as it was.
    QCOMPARE(visibleNav(w), signedOutNav);

    // Step 2, first too early, then after the link was opened.
    click(pushButton(form, u"2 · Ho verificato l'email"_s));
    // Clicking before verification opens one box. It is taken here so that cleanup does not count
    // it.
    QVERIFY(boxes->waitFor(1));
    const CaughtBox early = boxes->takeFirst();
    QCOMPARE(early.title, u"VOMU Firebase"_s);
    QCOMPARE(early.text, u"Email non ancora verificata."_s);
    backend.setEmailVerified(uid, true);
    click(pushButton(form, u"2 · Ho verificato l'email"_s));
    QTRY_COMPARE(status->text(), u"Email verificata. Ora richiedi il codice server."_s);

    // Step 3: the code is requested (and logged) for the chosen server.
    {
        // The block keeps the log capture to the step-3 click only.
        LogCatcher log({ QtDebugMsg });
        click(pushButton(form, u"3 · Richiedi codice server"_s));
        QTRY_COMPARE(status->text(), u"Richiesta inviata. Controlla l'email per il codice."_s);
        QVERIFY(
            log.contains(QtDebugMsg, u"VOMU requestVomuServerCode serverId= alpha uid= "_s + uid));
    }
    const QString code = backend.serverCode(uid, u"alpha"_s);
    // The backend issued a six-character code for this uid and server.
    QCOMPARE(code.size(), 6);
    QVERIFY(snapshot(w, u"03-it-registrati-codice"_s));

    // Step 4: the code from the e-mail signs the user in.
    type(lineEdit(form, u"Codice di verifica ricevuto via email"_s), u" "_s + code + u" "_s);
    click(pushButton(form, u"4 · Verifica codice e accedi"_s));
    // Sign-in completes asynchronously; polling activeServer waits for it.
    QTRY_COMPARE(w.activeServer, u"alpha"_s);
    QVERIFY(settleAll(w));
    QCOMPARE(w.currentPage, u"Home"_s);
    QCOMPARE(backend.data(u"users/"_s + uid + u"/servers/alpha"_s), QJsonValue(true));
    // Seeded only now, because the paths need the uid; the later steps read this data.
    seedAccount(backend, uid);
}

void tst_Journey::homeAfterRegistration()
{
    Window &w = *window;
    QCOMPARE(visibleNav(w), signedInNav);
    QCOMPARE(highlightedNav(w), u"Home"_s);
    QVERIFY(w.accountLabel->isVisibleTo(&w));
    QCOMPARE(w.accountLabel->text(), u"Account: giulia@example.com\nServer: alpha"_s);
    QVERIFY(signOutButton(w)->isVisibleTo(&w));
    QVERIFY(pageArea(w)->findChild<VomuBanner *>());
    QVERIFY(!pageArea(w)->findChild<QFrame *>(u"homeAuthPanel"_s));
    QVERIFY(snapshot(w, u"04-it-home"_s));
}

void tst_Journey::browsesAndSearchesTrips()
{
    Window &w = *window;
    QVERIFY(open(w, u"Viaggi"_s));
    QCOMPARE(highlightedNav(w), u"Viaggi"_s);
    QVERIFY(filledLabelTexts(pageArea(w)).contains(u"Server attivo: alpha"_s));
    QListWidget *list = tripList(w);
    QVERIFY(list);
    const QStringList alphaTrips = { u"trip-cracovia"_s, u"trip-lisbona"_s, u"trip-venezia"_s };
    // The page's list and the window's trips map hold the same alpha trips in key order.
    QCOMPARE(rowKeys(list), alphaTrips);
    QCOMPARE(w.trips.keys(), alphaTrips);

    // What a card shows, and the states read for this account.
    QWidget *venice = list->itemWidget(list->item(2));
    const QStringList veniceTexts = filledLabelTexts(venice);
    for (const QString &text : { u"Venezia"_s, u"✈  Organizzatore: alpha"_s,
             u"📅  2025-09-12  —  2025-09-16"_s, u"PREZZO A PERSONA"_s, u"1200 €"_s })
        QVERIFY2(veniceTexts.contains(text), qPrintable(text));
    // The picture label comes first; the downloaded picture took the place of its text.
    QLabel *cardPicture = venice->findChild<QLabel *>();
    QVERIFY(cardPicture->text().isEmpty());
    QVERIFY(!cardPicture->pixmap().isNull());
    // Cracovia is booked and Lisbona is a favourite, both from seedAccount; Venice is neither yet.
    QCOMPARE(cardStates(list, "booked"),
        (QStringList { u"✓  Annulla prenotazione"_s, u"▣  Prenota"_s, u"▣  Prenota"_s }));
    QCOMPARE(cardStates(list, "saved"),
        (QStringList { u"♡  Aggiungi ai preferiti"_s, u"♥  Rimuovi dai preferiti"_s,
            u"♡  Aggiungi ai preferiti"_s }));
    QVERIFY(snapshot(w, u"05-it-viaggi"_s));

    // Searching while typing: destination, then the server name, then nothing.
    QLineEdit *search = lineEdit(pageArea(w), u"🔎  Cerca destinazione, data o organizzatore..."_s);
    QVERIFY(search);
    // "LIS" matches Lisbona whatever the case. "2025-09" then matches only Venice's dates. "oslo"
    // matches nothing because Oslo is on beta.
    QTest::keyClicks(search, u"LIS"_s);
    QCOMPARE(rowKeys(list), QStringList { u"trip-lisbona"_s });
    QVERIFY(snapshot(w, u"06-it-viaggi-ricerca"_s));
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(search, u"2025-09"_s);
    QCOMPARE(rowKeys(list), QStringList { u"trip-venezia"_s });
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(search, u"oslo"_s);
    QCOMPARE(rowKeys(list), QStringList());
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    // Select-all and Backspace empty the search field, which brings back all three trips.
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(rowKeys(list), alphaTrips);
    QVERIFY(settleAll(w));
}

void tst_Journey::opensTripAndTogglesBookingAndFavourite()
{
    Window &w = *window;
    TestBackend &backend = env->backend;
    QListWidget *list = tripList(w);
    QVERIFY(list);
    // Double-clicking row 2 opens the Venice detail page; the rest of the journey uses this trip
    // as the current one.
    doubleClickRow(list, 2);
    QVERIFY(settleAll(w));

    QCOMPARE(w.currentTripKey, u"trip-venezia"_s);
    QCOMPARE(w.currentPage, u"Viaggi"_s); // the detail page keeps the list's key
    QCOMPARE(highlightedNav(w), u"Viaggi"_s);
    auto *summary = pageArea(w)->findChild<QFrame *>(u"detailSummary"_s);
    QVERIFY(summary);
    QCOMPARE(filledLabelTexts(summary),
        (QStringList { u"Venezia"_s, u"✈  alpha"_s, u"📅  2025-09-12  —  2025-09-16"_s,
            u"1200 € / persona"_s, u"Descrizione"_s, u"Gondole, cicchetti e la Biennale."_s }));
    auto *hero = pageArea(w)->findChild<QFrame *>(u"detailHero"_s);
    QVERIFY(hero);
    QLabel *picture = hero->findChild<QLabel *>();
    QVERIFY(!picture->pixmap().isNull());
    QVERIFY(picture->text().isEmpty());
    QVERIFY(pushButton(pageArea(w), u"‹  Torna ai viaggi"_s));
    QVERIFY(pushButton(pageArea(w), u"Chat viaggio"_s));

    QPushButton *favorite = detailButton(w, "saved");
    QPushButton *booking = detailButton(w, "booked");
    QVERIFY(favorite && booking);
    QCOMPARE(favorite->text(), u"♡  Aggiungi ai preferiti"_s);
    QCOMPARE(booking->text(), u"▣  Prenota"_s);
    QVERIFY(snapshot(w, u"07-it-dettaglio"_s));

    // The backend paths that each toggle writes to.
    const QString favoritePath = u"favorites/"_s + uid + u"/trip-venezia"_s;
    const QString bookingPath = u"bookings/trip-venezia/"_s + uid;
    struct Toggle
    {
        QPushButton *button;
        QString path;
        QString on;
        QString off;
    };
    const Toggle toggles[] = {
        { favorite, favoritePath, u"♥  Rimuovi dai preferiti"_s, u"♡  Aggiungi ai preferiti"_s },
        { booking, bookingPath, u"✓  Annulla prenotazione"_s, u"▣  Prenota"_s },
    };
    // On, off and on again: the journey goes on with the trip saved and booked.
    for (const Toggle &toggle : toggles) {
        // On writes true and off leaves null at the path. The sequence on, off, on leaves Venice
        // saved and booked for later steps.
        for (const bool on : { true, false, true }) {
            click(toggle.button);
            QVERIFY(settleAll(w));
            QCOMPARE(toggle.button->text(), on ? toggle.on : toggle.off);
            QVERIFY(toggle.button->isEnabled());
            QCOMPARE(
                backend.data(toggle.path), on ? QJsonValue(true) : QJsonValue(QJsonValue::Null));
        }
    }
    // Another traveller's booking of the same trip is untouched.
    QCOMPARE(backend.data(u"bookings/trip-venezia"_s).toObject().size(), 2);
    QVERIFY(snapshot(w, u"08-it-dettaglio-prenotato"_s));
}

void tst_Journey::favouritesAndBookings()
{
    Window &w = *window;
    // Oslo is a favourite and Tallinn a booking too, but on the other server.
    QVERIFY(open(w, u"Preferiti"_s));
    QVERIFY(filledLabelTexts(pageArea(w))
                .contains(u"I viaggi salvati tra i preferiti del server alpha"_s));
    // Venice appears because it was saved in the previous step; Oslo does not because it is on
    // beta.
    QCOMPARE(rowKeys(tripList(w)), (QStringList { u"trip-lisbona"_s, u"trip-venezia"_s }));
    QCOMPARE(cardStates(tripList(w), "saved"),
        (QStringList { u"♥  Rimuovi dai preferiti"_s, u"♥  Rimuovi dai preferiti"_s }));
    QVERIFY(pushButton(pageArea(w), u"Aggiorna preferiti"_s));
    QVERIFY(snapshot(w, u"09-it-preferiti"_s));

    QVERIFY(open(w, u"Prenotazioni"_s));
    QVERIFY(filledLabelTexts(pageArea(w)).contains(u"Server attivo: alpha"_s));
    QCOMPARE(rowKeys(tripList(w)), (QStringList { u"trip-cracovia"_s, u"trip-venezia"_s }));
    QCOMPARE(cardStates(tripList(w), "booked"),
        (QStringList { u"✓  Annulla prenotazione"_s, u"✓  Annulla prenotazione"_s }));
    // The trips map now holds the booked trips shown, not the full list.
    QCOMPARE(w.trips.keys(), (QStringList { u"trip-cracovia"_s, u"trip-venezia"_s }));
    QVERIFY(snapshot(w, u"10-it-prenotazioni"_s));
}

void tst_Journey::chatsAboutTheTrip()
{
    Window &w = *window;
    TestBackend &backend = env->backend;
    QVERIFY(open(w, u"Chat"_s));
    // The chat page runs a timer, and readsInbox checks it is gone once the page is left.
    QVERIFY(w.chatTimer && w.chatTimer->isActive());
    auto *header = pageArea(w)->findChild<QFrame *>(u"chatHeader"_s);
    QVERIFY(header);
    // The chat opens for Venice, the trip last opened in detail.
    QCOMPARE(filledLabelTexts(header),
        (QStringList { u"✈"_s, u"Venezia"_s, u"Chat del viaggio  •  alpha"_s }));
    QCOMPARE(bubbles(w, u"otherBubble"_s),
        (QStringList { u"Marco: Ci vediamo in Piazza San Marco alle 9?"_s,
            u"anna@example.com: Io arrivo con il treno delle 8:40."_s }));
    QCOMPARE(bubbles(w, u"myBubble"_s), QStringList());
    QVERIFY(snapshot(w, u"11-it-chat"_s));

    QLineEdit *input = lineEdit(pageArea(w), u"Scrivi un messaggio..."_s);
    QVERIFY(input);
    const QString text = u"Perfetto, ci vediamo lì!"_s;
    // typeText is used because keyClicks refuses the "ì" in the message.
    typeText(input, text);
    click(pushButton(pageArea(w), u"Invia"_s));
    QVERIFY(settleAll(w));
    QCOMPARE(input->text(), QString());
    const QJsonObject stored = backend.data(u"tripChats/trip-venezia/messages"_s).toObject();
    // The sent message is the third one stored next to the two seeded ones.
    QCOMPARE(stored.size(), 3);
    // The send draws nothing: the message shows with the next read.
    QCOMPARE(bubbles(w, u"myBubble"_s), QStringList());

    const RequestMatch reads { "GET", u"firebaseio.com"_s, u"/tripChats/trip-venezia/messages"_s };
    // Counting reads before and after one timeout shows that each tick makes exactly one read.
    const int readsBefore = backend.count(reads);
    // timeout() is a private signal: emitted through the meta-object, as the timer does.
    QVERIFY(QMetaObject::invokeMethod(w.chatTimer, "timeout"));
    QVERIFY(settleAll(w));
    QCOMPARE(backend.count(reads), readsBefore + 1);
    // Messages from this account are shown as "Tu", not under the account name.
    QCOMPARE(bubbles(w, u"myBubble"_s), QStringList { u"Tu: "_s + text });
    QCOMPARE(bubbles(w, u"otherBubble"_s).size(), 2);
    QVERIFY(snapshot(w, u"12-it-chat-inviato"_s));
}

void tst_Journey::readsInbox()
{
    Window &w = *window;
    QVERIFY(open(w, u"Inbox"_s));
    // Leaving the chat page clears the timer.
    QVERIFY(!w.chatTimer);
    QCOMPARE(heading(w), u"Inbox"_s);
    // Rows read "sender — subject", a newline and the body, in key order m1 then m2.
    QCOMPARE(rowTexts(tripList(w)),
        (QStringList { u"Staff VOMU — Benvenuta\nIl tuo account è attivo."_s,
            u"Alpha Travel — Venezia\nPartenza alle 8:00 da Mestre."_s }));
    QVERIFY(snapshot(w, u"13-it-inbox"_s));
}

void tst_Journey::seesProfile()
{
    Window &w = *window;
    QVERIFY(open(w, u"Profilo"_s));
    auto *card = pageArea(w)->findChild<QFrame *>(u"vomuProfileCard"_s);
    QVERIFY(card);
    QCOMPARE(filledLabelTexts(pageArea(w)).mid(0, 3),
        (QStringList {
            u"Profilo"_s, u"Il mio profilo"_s, u"Gestisci il tuo account VOMU Client"_s }));
    const QStringList texts = filledLabelTexts(card);
    for (const QString &text : { userName, u"ACCOUNT VOMU CLIENT"_s, u"✓ Email verificata"_s,
             u"EMAIL"_s, userEmail, u"SERVER ATTIVO"_s, u"alpha"_s, u"ID ACCOUNT"_s, uid })
        QVERIFY2(texts.contains(text), qPrintable(text + u" in "_s + texts.join(u" | "_s)));
    // The avatar shows the account's picture in place of "VO".
    QVERIFY(!texts.contains(u"VO"_s));
    // Exactly these two buttons, in this order.
    QCOMPARE(buttonTexts(card), (QStringList { u"Cambia server"_s, u"Aggiorna profilo"_s }));
    QVERIFY(snapshot(w, u"14-it-profilo"_s));
}

void tst_Journey::everyPageInEveryLanguage_data()
{
    // Keys move through the list from the current language. The rows press Down three times from
    // Italian and then Home, so the list runs it, en, ru, pl, and the last row returns to Italian
    // for the steps that follow.
    QTest::addColumn<int>("key"); // pressed on the language list
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("languageHeading");
    QTest::addColumn<QString>("tripsButton");
    QTest::addColumn<QString>("signOut");
    QTest::addColumn<QString>("activeServer");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("profileHeading");

    QTest::newRow("english") << int(Qt::Key_Down) << u"en"_s << u"Language"_s << u"Trips"_s
                             << u"Sign out"_s << u"Active server: alpha"_s << u"✓  Cancel booking"_s
                             << u"My profile"_s;
    QTest::newRow("russian") << int(Qt::Key_Down) << u"ru"_s << u"Язык"_s << u"Путешествия"_s
                             << u"Выйти"_s << u"Активный сервер: alpha"_s
                             << u"✓  Отменить бронирование"_s << u"Мой профиль"_s;
    QTest::newRow("polish") << int(Qt::Key_Down) << u"pl"_s << u"Język"_s << u"Podróże"_s
                            << u"Wyloguj się"_s << u"Aktywny serwer: alpha"_s
                            << u"✓  Anuluj rezerwację"_s << u"Mój profil"_s;
    QTest::newRow("italian") << int(Qt::Key_Home) << u"it"_s << u"Lingua"_s << u"Viaggi"_s
                             << u"Esci"_s << u"Server attivo: alpha"_s
                             << u"✓  Annulla prenotazione"_s << u"Il mio profilo"_s;
}

void tst_Journey::everyPageInEveryLanguage()
{
    QFETCH(int, key);
    QFETCH(QString, code);
    QFETCH(QString, languageHeading);
    QFETCH(QString, tripsButton);
    QFETCH(QString, signOut);
    QFETCH(QString, activeServer);
    QFETCH(QString, book);
    QFETCH(QString, profileHeading);

    Window &w = *window;
    QVERIFY(chooseLanguage(w, Qt::Key(key)));
    QCOMPARE(w.language, code);
    // The choice is also stored in the settings under "language".
    QCOMPARE(env->settings.value(u"language"_s).toString(), code);
    QCOMPARE(w.currentPage, u"Lingua"_s);
    QCOMPARE(heading(w), languageHeading);
    // The list's current item carries the language code as its data.
    QCOMPARE(pageArea(w)->findChild<QComboBox *>()->currentData().toString(), code);
    QCOMPARE(navButton(w, u"Viaggi"_s)->text(), tripsButton);
    QCOMPARE(signOutButton(w)->text(), signOut);
    QVERIFY(snapshot(w, code + u"-lingua"_s));

    QVERIFY(open(w, u"Home"_s));
    QVERIFY(snapshot(w, code + u"-home"_s));

    QVERIFY(open(w, u"Viaggi"_s));
    QVERIFY(filledLabelTexts(pageArea(w)).contains(activeServer));
    QCOMPARE(rowKeys(tripList(w)),
        (QStringList { u"trip-cracovia"_s, u"trip-lisbona"_s, u"trip-venezia"_s }));
    QCOMPARE(cardStates(tripList(w), "booked").first(), book);
    QVERIFY(snapshot(w, code + u"-viaggi"_s));
    // Row 2 is Venice again; its detail must show the booked state in the chosen language.
    doubleClickRow(tripList(w), 2);
    QVERIFY(settleAll(w));
    QCOMPARE(detailButton(w, "booked")->text(), book);
    QVERIFY(snapshot(w, code + u"-dettaglio"_s));

    for (const QString &page : { u"Preferiti"_s, u"Prenotazioni"_s, u"Chat"_s, u"Inbox"_s }) {
        QVERIFY(open(w, page));
        // Each page's heading matches the translated text of its sidebar button.
        QCOMPARE(heading(w), navButton(w, page)->text());
        QVERIFY(snapshot(w, code + u'-' + page.toLower()));
    }

    QVERIFY(open(w, u"Profilo"_s));
    QVERIFY(filledLabelTexts(pageArea(w)).contains(profileHeading));
    QVERIFY(snapshot(w, code + u"-profilo"_s));
}

void tst_Journey::signsOut()
{
    Window &w = *window;
    // The last language row left Italian active, so the expected texts below are Italian.
    QCOMPARE(w.language, u"it"_s);
    QVERIFY(open(w, u"Viaggi"_s));
    // Trips are loaded first so that the check that sign-out empties them means something.
    QVERIFY(!w.trips.isEmpty());
    click(signOutButton(w));
    QVERIFY(settleAll(w));
    QCOMPARE(w.currentPage, u"Home"_s);
    QCOMPARE(visibleNav(w), signedOutNav);
    QCOMPARE(highlightedNav(w), u"Home"_s);
    QVERIFY(!signOutButton(w)->isVisibleTo(&w));
    QVERIFY(!w.accountLabel->isVisibleTo(&w));
    QCOMPARE(w.accountLabel->text(), u"Ospite"_s);
    QVERIFY(w.firebase.localId.isEmpty());
    QVERIFY(w.firebase.idToken.isEmpty());
    QVERIFY(w.activeServer.isEmpty());
    QVERIFY(w.trips.isEmpty());
    // The current trip key survives sign-out while the trips map is emptied, which is why the
    // later chat first asks for a trip list.
    QCOMPARE(w.currentTripKey, u"trip-venezia"_s);
    QVERIFY(pageArea(w)->findChild<VomuBanner *>());
    auto *panel = pageArea(w)->findChild<QFrame *>(u"homeAuthPanel"_s);
    QVERIFY(panel);
    auto *tabs = panel->findChild<QTabWidget *>();
    // Signed out, Home shows an auth panel with sign-in and register tabs.
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), u"Accedi"_s);
    QCOMPARE(tabs->tabText(1), u"Registrati"_s);
    QVERIFY(snapshot(w, u"15-it-home-uscito"_s));
}

void tst_Journey::signedOutPagesInEveryLanguage_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("signInTab");
    QTest::addColumn<QString>("registerTab");
    QTest::addColumn<QString>("signInTitle");
    QTest::addColumn<QString>("chooseServer");

    // The same key sequence as the signed-in rows, again ending on Italian.
    QTest::newRow("english") << int(Qt::Key_Down) << u"en"_s << u"Sign in"_s << u"Register"_s
                             << u"Sign in to VOMU"_s << u"Select a server..."_s;
    QTest::newRow("russian") << int(Qt::Key_Down) << u"ru"_s << u"Войти"_s << u"Регистрация"_s
                             << u"Вход в VOMU"_s << u"Выберите сервер..."_s;
    QTest::newRow("polish") << int(Qt::Key_Down) << u"pl"_s << u"Zaloguj się"_s
                            << u"Zarejestruj się"_s << u"Zaloguj się do VOMU"_s
                            << u"Wybierz serwer..."_s;
    QTest::newRow("italian") << int(Qt::Key_Home) << u"it"_s << u"Accedi"_s << u"Registrati"_s
                             << u"Accedi ad VOMU"_s << u"Seleziona un server..."_s;
}

void tst_Journey::signedOutPagesInEveryLanguage()
{
    QFETCH(int, key);
    QFETCH(QString, code);
    QFETCH(QString, signInTab);
    QFETCH(QString, registerTab);
    QFETCH(QString, signInTitle);
    QFETCH(QString, chooseServer);

    Window &w = *window;
    QVERIFY(chooseLanguage(w, Qt::Key(key)));
    QCOMPARE(w.language, code);
    QVERIFY(snapshot(w, u"uscito-"_s + code + u"-lingua"_s));

    // A guest has no Home button; Home is where a sign-out lands.
    w.showPage(u"Home"_s);
    QVERIFY(settleAll(w));
    auto *tabs = pageArea(w)->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), signInTab);
    QCOMPARE(tabs->tabText(1), registerTab);
    // The first tab's server list shows the translated placeholder.
    QCOMPARE(serverBox(tabs->widget(0))->itemText(0), chooseServer);
    QVERIFY(snapshot(w, u"uscito-"_s + code + u"-home-accedi"_s));
    // Clicks the centre of tab 1, as a user would.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(snapshot(w, u"uscito-"_s + code + u"-home-registrati"_s));

    QVERIFY(open(w, u"Accedi"_s));
    QCOMPARE(heading(w), signInTab);
    QVERIFY(filledLabelTexts(pageArea(w)).contains(signInTitle));
    QCOMPARE(serverBox(pageArea(w))->itemText(0), chooseServer);
    QVERIFY(snapshot(w, u"uscito-"_s + code + u"-accedi"_s));

    QVERIFY(open(w, u"Registrati"_s));
    QCOMPARE(heading(w), registerTab);
    QVERIFY(snapshot(w, u"uscito-"_s + code + u"-registrati"_s));
}

void tst_Journey::signsInAgain()
{
    Window &w = *window;
    QVERIFY(open(w, u"Accedi"_s));
    QWidget *form = pageArea(w);
    QComboBox *servers = serverBox(form);
    QVERIFY(servers && waitForServers(servers));
    type(lineEdit(form, u"Email"_s), userEmail);
    type(lineEdit(form, u"Password"_s), userPassword);
    // The same server as at registration, so the account's stored alpha membership applies.
    QVERIFY(chooseServer(servers, u"alpha"_s));
    click(pushButton(form, u"Login"_s));
    QTRY_COMPARE(w.activeServer, u"alpha"_s);
    QVERIFY(settleAll(w));
    // The second sign-in reaches the account created during registration.
    QCOMPARE(w.firebase.localId, uid);
    QCOMPARE(w.currentPage, u"Home"_s);
    QCOMPARE(visibleNav(w), signedInNav);
    QCOMPARE(w.accountLabel->text(), u"Account: giulia@example.com\nServer: alpha"_s);
    QVERIFY(!pageArea(w)->findChild<QFrame *>(u"homeAuthPanel"_s));
    QVERIFY(snapshot(w, u"16-it-home-di-nuovo"_s));

    // The trip map went with the sign-out: the chat asks for a trip list first.
    QVERIFY(open(w, u"Chat"_s));
    QVERIFY(filledLabelTexts(pageArea(w))
                .contains(u"Seleziona un viaggio dalla pagina Viaggi per aprire la chat."_s));
    QVERIFY(!w.chatTimer);
    QVERIFY(snapshot(w, u"17-it-chat-senza-viaggio"_s));
    // Opening the trip list refills the trips map; after that the chat page works again for the
    // kept trip.
    click(pushButton(pageArea(w), u"Vai ai viaggi"_s));
    QVERIFY(settleAll(w));
    QCOMPARE(w.currentPage, u"Viaggi"_s);
    QCOMPARE(rowKeys(tripList(w)).size(), 3);
    QVERIFY(open(w, u"Chat"_s));
    // The message sent earlier now shows as this user's single bubble next to the two seeded ones.
    QCOMPARE(bubbles(w, u"myBubble"_s).size(), 1);
    QCOMPARE(bubbles(w, u"otherBubble"_s).size(), 2);
}

QTEST_MAIN(tst_Journey)
#include "tst_journey.moc"
