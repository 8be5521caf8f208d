// A user who picks a language walks every page, the pages that replies fill included, and reads
// every text the window shows: labels, buttons, placeholders, tabs, combo box and list rows,
// tool tips. None may still be one of the program's Italian texts. Which texts those are is
// learnt from the same walk in Italian; what is the backend's data is named here.

#include "formdriver.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "translation/translation.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace formdriver;
using namespace pagewalk;

namespace {

const QString userEmail = u"walker@example.com"_s;
const QString userPassword = u"passi-lunghi-9"_s;
const QString userName = u"Dario Walker"_s;

// Data of the backend, and what the user typed, as the pages show it: never the program's own.
// The user id joins it once the account exists.
const QStringList backendData = { userEmail, userName, u"walker"_s, u"alpha"_s, u"Alpha Travel"_s,
    u"Cracovia"_s, u"Lisbona"_s, u"Città vecchia e miniere di sale."_s,
    u"Tram 28 e pastéis de nata."_s, u"Fiordi e musei."_s, u"Marco"_s,
    u"Ci vediamo alla stazione?"_s, u"Porto io la guida."_s, u"Ci sarò anch'io."_s, u"Staff VOMU"_s,
    u"Benvenuto a bordo"_s, u"Il tuo account è attivo."_s, u"Permission denied"_s };

// Texts of the program that read the same in every language.
const QStringList sameInEveryLanguage = { u"STEP VOMU FROM THE ORDINARY"_s, u"✈  VOMU"_s, u"VOMU"_s,
    u"VO"_s };

// Texts that only replies put on the pages: the Italian walk must have met each of them, or
// the walk does not reach what it claims to check.
const QStringList repliedTexts = {
    u"Account creato. Profilo: "_s,
    u"Email inviata. Apri il link di verifica prima di richiedere il codice server."_s,
    u"Email verificata. Ora richiedi il codice server."_s,
    u"Richiesta inviata. Controlla l'email per il codice."_s,
    u"Codice elaborato, ma il server non risulta ancora autorizzato. Controlla il backend."_s,
    u"Seleziona un server..."_s,
    u"✈  Organizzatore: "_s,
    u"Viaggio VOMU"_s,
    u"Su richiesta"_s,
    u"▣  Prenota"_s,
    u"✓  Annulla prenotazione"_s,
    u"♡  Aggiungi ai preferiti"_s,
    u"Tu"_s,
    u"Partecipante"_s,
    u"Nessun messaggio. Inizia la conversazione!"_s,
    u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s,
    u"✓ Email verificata"_s,
};

const RequestMatch emailRequest { "POST", u"identitytoolkit.googleapis.com"_s,
    u"/v1/accounts:sendOobCode"_s };
const RequestMatch profileWrite { "PUT", u"firebaseio.com"_s, u"/users/"_s };
const RequestMatch codeVerification { "POST", u"cloudfunctions.net"_s, u"/verifyVomuServerCode"_s };

QJsonObject trip(const QString &destination, const QString &server, const QString &start,
    const QString &price, const QString &description)
{
    return { { u"destination"_s, destination }, { u"serverName"_s, server },
        { u"startDate"_s, start }, { u"endDate"_s, start }, { u"pricePP"_s, price },
        { u"description"_s, description } };
}

void seedService(TestBackend &backend)
{
    backend.setData(u"publicServers/alpha"_s,
        QJsonObject { { u"name"_s, u"Alpha Travel"_s }, { u"serverName"_s, u"alpha"_s } });
    backend.setData(u"publicTrips"_s,
        QJsonObject {
            { u"trip-cracovia"_s,
                trip(u"Cracovia"_s, u"alpha"_s, u"2025-10-03"_s, u"450"_s,
                    u"Città vecchia e miniere di sale."_s) },
            { u"trip-lisbona"_s,
                trip(u"Lisbona"_s, u"alpha"_s, u"2025-07-10"_s, u"890"_s,
                    u"Tram 28 e pastéis de nata."_s) },
            // Neither name nor price: the card says so in words of its own.
            { u"trip-fiordi"_s,
                trip(QString(), u"alpha"_s, u"2025-12-01"_s, QString(), u"Fiordi e musei."_s) },
        });
}

// The account's own data: a booking, a mail, and a chat where the user, a named traveller and
// one without any name have written.
void seedAccount(TestBackend &backend, const QString &uid)
{
    backend.setData(u"bookings/trip-lisbona/"_s + uid, true);
    backend.setData(u"users/"_s + uid + u"/mail/m1"_s,
        QJsonObject { { u"sender"_s, u"Staff VOMU"_s }, { u"subject"_s, u"Benvenuto a bordo"_s },
            { u"body"_s, u"Il tuo account è attivo."_s } });
    const qint64 morning = QDateTime(QDate(2025, 9, 1), QTime(8, 30)).toMSecsSinceEpoch();
    const auto message = [morning](const QString &sender, const QString &name, const QString &text,
                             int minutes) {
        QJsonObject record { { u"senderId"_s, sender }, { u"text"_s, text },
            { u"timestamp"_s, morning + minutes * 60000 } };
        if (!name.isEmpty())
            record.insert(u"senderName"_s, name);
        return record;
    };
    backend.setData(u"tripChats/trip-cracovia/messages"_s,
        QJsonObject {
            { u"m1"_s, message(u"marco-id"_s, u"Marco"_s, u"Ci vediamo alla stazione?"_s, 0) },
            { u"m2"_s, message(uid, QString(), u"Porto io la guida."_s, 5) },
            { u"m3"_s, message(u"someone-id"_s, QString(), u"Ci sarò anch'io."_s, 9) },
        });
}

// The Italian source the translation pass keeps for a widget, or the text shown before any pass.
QString source(const QWidget *widget, const char *property, const QString &shown)
{
    const QVariant kept = widget->property(property);
    return kept.isValid() ? kept.toString() : shown;
}

// Buttons and fields by their Italian source, whatever language they show.
QPushButton *sourceButton(QWidget *root, const QString &italian)
{
    const auto buttons = root->findChildren<QPushButton *>();
    const auto found = std::find_if(buttons.cbegin(), buttons.cend(),
        [&italian](QPushButton *b) { return source(b, "vomuOriginalText", b->text()) == italian; });
    return found == buttons.cend() ? nullptr : *found;
}

QLineEdit *sourceField(QWidget *root, const QString &italian)
{
    const auto edits = root->findChildren<QLineEdit *>();
    const auto found = std::find_if(edits.cbegin(), edits.cend(), [&italian](QLineEdit *e) {
        return source(e, "vomuOriginalPlaceholder", e->placeholderText()) == italian;
    });
    return found == edits.cend() ? nullptr : *found;
}

QLabel *sourceLabel(QWidget *root, const QString &italian)
{
    const auto labels = root->findChildren<QLabel *>();
    const auto found = std::find_if(labels.cbegin(), labels.cend(),
        [&italian](QLabel *l) { return source(l, "vomuOriginalText", l->text()) == italian; });
    return found == labels.cend() ? nullptr : *found;
}

// Every text a user can read in the window now, tool tips included.
QStringList shownTexts(Window &window)
{
    QStringList texts;
    const auto widgets = window.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(&window))
            continue;
        texts << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            texts << label->text();
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            texts << button->text();
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            texts << edit->placeholderText();
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The server list opens on all its rows; any other list shows its choice.
            if (!combo->property("vomuServerSelector").toBool()) {
                texts << combo->currentText();
                continue;
            }
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i) << combo->itemData(i, Qt::ToolTipRole).toString();
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            for (int row = 0; row < list->count(); ++row)
                texts << list->item(row)->text();
        }
    }
    return texts;
}

bool hasLetters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// As the pass treats the account label: line by line, so both of its prefixes count.
QString translated(const QString &text, const QString &language)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = vomuTranslate(line, language);
    return lines.join(u'\n');
}

} // namespace

class tst_LanguageWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void italianWalkReachesRepliedTexts();
    void noItalianLeft_data();
    void noItalianLeft();

private:
    struct Seen
    {
        QString step;
        QString text; // the backend's data taken out
    };

    void walk(const QString &language);
    void addData(const QString &value);
    void record(const QString &step);
    void look(const QString &step);
    bool press(QWidget *root, const QString &italian);
    bool open(const QString &key);
    void openTripChat(const QString &tripKey);
    void registerAccount();
    QString italianLeft(const QString &text, const QString &language) const;

    std::unique_ptr<WindowEnvironment> env;
    std::unique_ptr<MessageBoxCatcher> boxes;
    std::unique_ptr<Window> window;
    QStringList data; // this walk's backend data, longest first
    QList<Seen> seen;
    QSet<QString> italianTexts;
};

void tst_LanguageWalk::initTestCase()
{
    walk(u"it"_s);
    if (QTest::currentTestFailed())
        return;
    for (const Seen &text : std::as_const(seen))
        italianTexts.insert(text.text);
}

void tst_LanguageWalk::cleanup()
{
    window.reset();
    boxes.reset();
    env.reset();
}

void tst_LanguageWalk::italianWalkReachesRepliedTexts()
{
    for (const QString &text : repliedTexts)
        QVERIFY2(italianTexts.contains(text), qPrintable(text));
}

void tst_LanguageWalk::noItalianLeft_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << u"en"_s;
    QTest::newRow("ru") << u"ru"_s;
    QTest::newRow("pl") << u"pl"_s;
}

void tst_LanguageWalk::noItalianLeft()
{
    QFETCH(QString, language);

    walk(language);
    if (QTest::currentTestFailed())
        return;
    QStringList left;
    for (const Seen &text : std::as_const(seen)) {
        const QString why = italianLeft(text.text, language);
        if (!why.isEmpty())
            left << text.step + u": \""_s + text.text + u"\" "_s + why;
    }
    left.removeDuplicates();
    // One line each: a failure message would be cut short.
    for (const QString &line : std::as_const(left))
        qWarning().noquote() << line;
    QVERIFY2(left.isEmpty(), qPrintable(QString::number(left.size()) + u" Italian texts left"_s));
}

// Empty when the text may stand in that language, else why it may not.
QString tst_LanguageWalk::italianLeft(const QString &text, const QString &language) const
{
    if (!hasLetters(text) || sameInEveryLanguage.contains(text))
        return {};
    if (!italianTexts.contains(text) && !vomuTranslationKeys().contains(text))
        return {};
    if (translated(text, language) != text)
        return u"was not translated"_s;
    // Shown as in Italian: right only where a row reads the same in this language.
    for (const QString &other : { u"en"_s, u"ru"_s, u"pl"_s }) {
        if (translated(text, other) != text)
            return {};
    }
    return u"has no translation"_s;
}

// Longest first, so that no value is cut out of a longer one that holds it.
void tst_LanguageWalk::addData(const QString &value)
{
    data.append(value);
    std::sort(data.begin(), data.end(),
        [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

// Keeps what the window shows now, the backend's data taken out.
void tst_LanguageWalk::record(const QString &step)
{
    const QStringList texts = shownTexts(*window);
    for (QString text : texts) {
        for (const QString &value : std::as_const(data))
            text.remove(value);
        seen.append({ step, text });
    }
}

// What the window shows after a step, once every reply and deferred pass is done.
void tst_LanguageWalk::look(const QString &step)
{
    QVERIFY2(settleAll(*window), qPrintable(step));
    for (const CaughtBox &box : std::as_const(boxes->boxes))
        QFAIL(qPrintable(step + u": a message box: "_s + box.text));
    record(step);
}

bool tst_LanguageWalk::press(QWidget *root, const QString &italian)
{
    QPushButton *button = root ? sourceButton(root, italian) : nullptr;
    if (button)
        click(button);
    return button;
}

bool tst_LanguageWalk::open(const QString &key)
{
    QPushButton *button = navButton(*window, key);
    if (!button || !button->isVisibleTo(window.get()))
        return false;
    click(button);
    return settleAll(*window) && window->currentPage == key;
}

// From the trip list through the trip's page to its chat, then one poll of the chat.
void tst_LanguageWalk::openTripChat(const QString &tripKey)
{
    QVERIFY(open(u"Viaggi"_s));
    QListWidget *list = pageArea(*window)->findChild<QListWidget *>();
    const int row = rowKeys(list).indexOf(tripKey);
    QVERIFY(row >= 0);
    QVERIFY(press(list->itemWidget(list->item(row)), u"Visualizza dettagli"_s));
    look(tripKey + u" details"_s);
    QVERIFY(press(pageArea(*window), u"Chat viaggio"_s));
    look(tripKey + u" chat"_s);
    // timeout() is a private signal: emitted through the meta-object, as the timer does.
    QVERIFY(window->chatTimer);
    QVERIFY(QMetaObject::invokeMethod(window->chatTimer, "timeout"));
    look(tripKey + u" chat after a poll"_s);
}

// The four steps, with every status line they can show: a profile that cannot be written, the
// e-mail sent, the e-mail verified, the code requested, a code taken but no access yet, access.
void tst_LanguageWalk::registerAccount()
{
    TestBackend &backend = env->backend;
    QVERIFY(open(u"Registrati"_s));
    look(u"Registrati"_s);
    QWidget *form = pageArea(*window);
    const QPointer<QLabel> status = sourceLabel(form,
        u"1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice server.  4. Conferma il codice."_s);
    QVERIFY(status);
    for (const auto &[placeholder, text] :
        { std::pair(u"Nome visualizzato"_s, userName), std::pair(u"Email"_s, userEmail),
            std::pair(u"Password (minimo 6 caratteri)"_s, userPassword),
            std::pair(u"Conferma password"_s, userPassword) }) {
        QLineEdit *field = sourceField(form, placeholder);
        QVERIFY2(field, qPrintable(placeholder));
        type(field, text);
    }
    QComboBox *servers = serverBox(form);
    QVERIFY(servers && chooseServer(servers, u"alpha"_s));

    backend.replyNext(profileWrite, 401, TestBackend::databaseErrorReply(u"Permission denied"_s));
    backend.hold(emailRequest);
    const QString before = status->text();
    QVERIFY(press(form, u"1 · Crea account"_s));
    QVERIFY(backend.waitForHeld());
    QTRY_VERIFY(status && status->text() != before);
    // The held e-mail request keeps a reply open: only the deferred pass is waited for.
    QCoreApplication::processEvents();
    const QString uid = window->firebase.localId;
    QVERIFY(!uid.isEmpty());
    addData(uid);
    record(u"profile not written"_s);
    backend.release(emailRequest);
    look(u"e-mail sent"_s);

    backend.setEmailVerified(uid, true);
    QVERIFY(press(form, u"2 · Ho verificato l'email"_s));
    look(u"e-mail verified"_s);
    QVERIFY(press(form, u"3 · Richiedi codice server"_s));
    look(u"code requested"_s);

    const QString code = backend.serverCode(uid, u"alpha"_s);
    QVERIFY(!code.isEmpty());
    QLineEdit *codeField = sourceField(form, u"Codice di verifica ricevuto via email"_s);
    QVERIFY(codeField);
    backend.replyNext(codeVerification, 200, R"({"result":{"verified":true}})");
    type(codeField, u"000000"_s);
    QVERIFY(press(form, u"4 · Verifica codice e accedi"_s));
    look(u"code taken, no access yet"_s);

    type(codeField, code);
    QVERIFY(press(form, u"4 · Verifica codice e accedi"_s));
    QTRY_COMPARE(window->activeServer, u"alpha"_s);
    seedAccount(backend, uid);
    look(u"Home signed in"_s);
}

void tst_LanguageWalk::walk(const QString &language)
{
    window.reset();
    boxes.reset();
    env.reset();
    seen.clear();
    data.clear();
    for (const QString &value : backendData)
        addData(value);
    env = std::make_unique<WindowEnvironment>();
    QVERIFY(env->settings.isValid());
    env->settings.setValue(u"language"_s, language);
    seedService(env->backend);
    boxes = std::make_unique<MessageBoxCatcher>();
    window = std::make_unique<Window>();
    QCOMPARE(window->language, language);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    look(u"Accedi"_s);
    // A guest has no Home button; Home is where a sign-out lands.
    window->showPage(u"Home"_s);
    look(u"Home signed out"_s);
    auto *tabs = pageArea(*window)->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    look(u"Home registration tab"_s);
    QVERIFY(open(u"Lingua"_s));
    look(u"Lingua signed out"_s);

    registerAccount();
    if (QTest::currentTestFailed())
        return;

    // No trip chosen yet: the chat page sends the user to the trips.
    QVERIFY(open(u"Chat"_s));
    look(u"Chat without a trip"_s);
    QVERIFY(open(u"Viaggi"_s));
    look(u"Viaggi"_s);
    openTripChat(u"trip-cracovia"_s);
    if (QTest::currentTestFailed())
        return;
    openTripChat(u"trip-lisbona"_s); // no messages
    if (QTest::currentTestFailed())
        return;
    for (const QString &key :
        { u"Preferiti"_s, u"Prenotazioni"_s, u"Inbox"_s, u"Profilo"_s, u"Lingua"_s, u"Home"_s }) {
        QVERIFY(open(key));
        look(key);
    }
}

QTEST_MAIN(tst_LanguageWalk)

#include "tst_languagewalk.moc"
