// Over a thousand page changes, trip openings, sign-outs and sign-ins per run, in one window, while
// the test backend delays, holds and reorders its answers and now and then refuses one. Nothing may
// crash (the suite also runs under the sanitizers), no answer may change a page that has been left,
// message boxes appear only where the design lets them, and once everything has come back the
// window shows what a fresh build of the same page shows.

#include "formdriver.h"
#include "logcatcher.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "pngbody.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace pagewalk;

namespace {

// Pages a signed-out user may be on; shownState reports any other page shown while nobody is
// signed in.
const QStringList guestPages = { u"Home"_s, u"Accedi"_s, u"Registrati"_s, u"Lingua"_s };
// Pages whose body is a trip list with each trip's key under Qt::UserRole; openTrip picks rows
// from them, while shownState and freshRebuild compare their rows with the trip map and the
// database.
const QStringList listPages = { u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s };
// The exact sidebar expected when signed out; shownState compares whole lists, so both the order
// and the number of visible buttons count.
const QStringList signedOutNav = { u"Accedi"_s, u"Registrati"_s, u"Lingua"_s };
// The signed-in sidebar, compared as a whole list in the same way, in this order.
const QStringList signedInNav = { u"Home"_s, u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s,
    u"Chat"_s, u"Inbox"_s, u"Profilo"_s, u"Lingua"_s };
// Text of the box for a server the account is not verified for; misplacedBox lets it appear on any
// page.
const QString unauthorised = u"Server non autorizzato per questo account. Completa la verifica "
                             "del server nell'app Android."_s;

// One seeded user. seedService fills uid from the backend, and signIn draws one of the authorised
// servers for it.
struct Account
{
    QString email;
    QString password;
    QString name;
    QStringList servers; // authorised
    QString uid;
};

// Host named by every database request the storm delays, holds or refuses.
const QString database = u"firebaseio.com"_s;

// --- Seeding ---------------------------------------------------------------------------------

QJsonObject trip(const QString &destination, const QString &server, int price, bool picture)
{
    // Every trip spans the same dates; only destination, server, price and picture differ.
    QJsonObject record { { u"destination"_s, destination }, { u"serverName"_s, server },
        { u"startDate"_s, u"2025-05-01"_s }, { u"endDate"_s, u"2025-05-04"_s },
        { u"pricePP"_s, price }, { u"description"_s, u"Tre giorni a "_s + destination } };
    // Without a picture the record has no imageUrl key at all, not an empty one.
    if (picture)
        record.insert(u"imageUrl"_s, u"https://pictures.vomu.test/"_s + destination + u".png"_s);
    return record;
}

// Seeds two public servers, seven trips, two users with one mail each, favourites, bookings and
// one chat message for each booked trip, and returns the accounts with their uids filled in.
QList<Account> seedService(TestBackend &backend)
{
    backend.setData(u"publicServers"_s,
        QJsonObject {
            { u"alpha"_s,
                QJsonObject { { u"name"_s, u"Alpha"_s }, { u"serverName"_s, u"alpha"_s } } },
            { u"beta"_s, QJsonObject { { u"name"_s, u"Beta"_s }, { u"serverName"_s, u"beta"_s } } },
        });
    // a3 names its server in capitals, so every comparison with the active server below ignores
    // case; with alpha active, all four a-trips count.
    backend.setData(u"publicTrips"_s,
        QJsonObject {
            { u"a1"_s, trip(u"Roma"_s, u"alpha"_s, 300, true) },
            { u"a2"_s, trip(u"Napoli"_s, u"alpha"_s, 250, false) },
            { u"a3"_s, trip(u"Torino"_s, u"ALPHA"_s, 180, true) },
            { u"a4"_s, trip(u"Bari"_s, u"alpha"_s, 220, false) },
            { u"b1"_s, trip(u"Praga"_s, u"beta"_s, 400, true) },
            { u"b2"_s, trip(u"Vienna"_s, u"beta"_s, 520, false) },
            { u"b3"_s, trip(u"Budapest"_s, u"beta"_s, 360, false) },
        });
    // Only Roma and Praga get picture bodies; Torino has an imageUrl with nothing behind it, and
    // the others have no imageUrl.
    backend.setPicture(QUrl(u"https://pictures.vomu.test/Roma.png"_s), pngbody::png(64, 48));
    backend.setPicture(QUrl(u"https://pictures.vomu.test/Praga.png"_s), pngbody::png(48, 64));
    // Torino's picture is missing: its requests fail.

    QList<Account> accounts = {
        { u"ann@example.com"_s, u"ann-pass-1"_s, u"Ann"_s, { u"alpha"_s, u"beta"_s }, {} },
        { u"bob@example.com"_s, u"bob-pass-2"_s, u"Bob"_s, { u"alpha"_s }, {} },
    };
    // The first account is authorised for alpha and beta, the second for alpha only, which signIn
    // relies on when it tries beta for an account without it.
    for (Account &account : accounts) {
        // The uid from addUser is written into the account in the returned list, so later paths
        // use the same id.
        account.uid = backend.addUser(account.email, account.password, true);
        QJsonObject servers;
        for (const QString &server : std::as_const(account.servers))
            servers.insert(server, true);
        // Each user record holds exactly one mail, which is why freshRebuild expects one Inbox
        // row.
        backend.setData(u"users/"_s + account.uid,
            QJsonObject { { u"displayName"_s, account.name }, { u"servers"_s, servers },
                { u"mail"_s,
                    QJsonObject { { u"m1"_s,
                        QJsonObject { { u"sender"_s, u"Staff"_s }, { u"subject"_s, u"Ciao"_s },
                            { u"body"_s, u"Benvenuto, "_s + account.name } } } } } });
    }
    // Index 0 is the first account and 1 the second, in the order of the list above.
    const QString ann = accounts[0].uid;
    const QString bob = accounts[1].uid;
    // The first account favours a1, a3 and b2: as seeded, its Preferiti shows a1 and a3 on alpha
    // and only b2 on beta.
    backend.setData(u"favorites/"_s + ann,
        QJsonObject { { u"a1"_s, true }, { u"a3"_s, true }, { u"b2"_s, true } });
    backend.setData(u"favorites/"_s + bob, QJsonObject { { u"a2"_s, true } });
    // Bookings are keyed by trip, then by uid; freshRebuild reads bookings/<trip>/<uid> in the
    // same shape.
    backend.setData(u"bookings"_s,
        QJsonObject { { u"a2"_s, QJsonObject { { ann, true } } },
            { u"b1"_s, QJsonObject { { ann, true } } },
            { u"a1"_s, QJsonObject { { bob, true } } } });
    // Only the three booked trips get a chat, each holding one message from the second account, so
    // a fresh chat page of one of them shows one bubble and any other trip's chat none.
    for (const QString &key : { u"a1"_s, u"a2"_s, u"b1"_s }) {
        backend.setData(u"tripChats/"_s + key + u"/messages"_s,
            QJsonObject { { u"k1"_s,
                QJsonObject { { u"senderId"_s, bob }, { u"senderName"_s, u"Bob"_s },
                    { u"text"_s, u"Chi viene?"_s },
                    { u"timestamp"_s, qint64(1700000000000) } } } });
    }
    return accounts;
}

// --- Finding widgets whatever the language --------------------------------------------------

// The Italian source of a text the translation pass may have rewritten.
QString source(const QWidget *widget, const QString &shown, const char *original, const char *last)
{
    // The recorded original is returned only while the widget still shows the text last written
    // over it; once the text has been set again, the shown text is taken as it is. Example:
    // original "Viaggi" and last "Trips" give "Viaggi" while the widget reads "Trips", and the
    // widget's own text when it reads anything else.
    const QVariant from = widget->property(original);
    return from.isValid() && widget->property(last).toString() == shown ? from.toString() : shown;
}

QString source(const QLabel *label)
{
    // Labels and buttons keep their texts under the same pair of property names; placeholders use
    // a separate pair, see editOf.
    return source(label, label->text(), "vomuOriginalText", "vomuLastText");
}

QString source(const QPushButton *button)
{
    return source(button, button->text(), "vomuOriginalText", "vomuLastText");
}

// First button whose Italian source matches, or null when none does; callers test for null before
// pressing, except in the sign-in test.
QPushButton *buttonOf(const QList<QPushButton *> &buttons, const QString &italian)
{
    for (QPushButton *button : buttons) {
        if (source(button) == italian)
            return button;
    }
    return nullptr;
}

// Matched by placeholder rather than by text, since the fields start empty.
QLineEdit *editOf(const QList<QLineEdit *> &edits, const QString &italian)
{
    for (QLineEdit *edit : edits) {
        if (source(edit, edit->placeholderText(), "vomuOriginalPlaceholder", "vomuLastPlaceholder")
            == italian)
            return edit;
    }
    return nullptr;
}

// Every text a booking button can show, loading and error included; together with favoriteTexts it
// lets stateButtons find booking and favourite buttons whatever state they are in.
const QStringList bookingTexts = { u"Caricamento prenotazione..."_s,
    u"Errore prenotazione - riprova"_s, u"✓  Annulla prenotazione"_s, u"▣  Prenota"_s,
    u"Aggiornamento prenotazione..."_s };
const QStringList favoriteTexts = { u"Caricamento preferiti..."_s, u"Errore preferiti - riprova"_s,
    u"♥  Rimuovi dai preferiti"_s, u"♡  Aggiungi ai preferiti"_s, u"Salvataggio in Firebase..."_s };

// Keeps the buttons of the list given, in order, whose source is one of the state texts above.
QList<QPushButton *> stateButtons(const QList<QPushButton *> &buttons)
{
    QList<QPushButton *> found;
    for (QPushButton *button : buttons) {
        const QString text = source(button);
        if (bookingTexts.contains(text) || favoriteTexts.contains(text))
            found << button;
    }
    return found;
}

// Includes root itself when it is a T, since a page item can itself be the widget sought; a null
// root gives an empty list.
template <typename T> QList<T *> within(QWidget *root)
{
    QList<T *> found = root ? root->findChildren<T *>() : QList<T *>();
    if (auto *self = qobject_cast<T *>(root))
        found.prepend(self);
    return found;
}

// A click where the button can take one; a button not laid out yet is pressed by its signal.
void press(QPushButton *button)
{
    // click() emits the button's signals whatever its geometry, so the hidden runs still drive
    // every button; the mouse is used only where a press can land on the widget.
    if (button->rect().isEmpty() || !button->isVisible())
        button->click();
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

QWidget *pageArea(Window &window)
{
    // The widget that owns the page layout; shownState checks its direct children.
    return window.pageLayout->parentWidget();
}

// Only widgets held directly by the layout, in layout order, so value(0) is the page's first item,
// the heading or banner that shownState checks.
QList<QWidget *> pageItems(Window &window)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < window.pageLayout->count(); ++i) {
        if (QWidget *widget = window.pageLayout->itemAt(i)->widget())
            widgets << widget;
    }
    return widgets;
}

// Widgets of the page shown; those of a page just left wait for deletion beside them, out of
// the user's reach.
template <typename T> QList<T *> onCurrentPage(Window &window)
{
    // Searches only the layout's items, so buttons of a page waiting for deletion are never
    // pressed.
    QList<T *> found;
    const QList<QWidget *> items = pageItems(window);
    for (QWidget *item : items)
        found += within<T>(item);
    return found;
}

// Looks through the layout items in order: an item that is itself a T with the name, or with any
// name when none is given, else its first matching descendant. Only the first hit is returned, so
// with several lists on a page only the first is used.
template <typename T> T *onPage(Window &window, const QString &name = {})
{
    const QList<QWidget *> items = pageItems(window);
    for (QWidget *item : items) {
        if (auto *direct = qobject_cast<T *>(item);
            direct && (name.isEmpty() || item->objectName() == name))
            return direct;
        if (T *inside = item->findChild<T *>(name))
            return inside;
    }
    return nullptr;
}

bool signedIn(Window &window)
{
    // Both a user id and an active server are needed; either one alone counts as signed out.
    return !window.firebase.localId.isEmpty() && !window.activeServer.isEmpty();
}

// --- What a reply may still change on a page that has been left ------------------------------

// The parts of a page that its replies touch only while the page is shown: trip and mail rows,
// chat bubbles and the profile's texts. Pictures, server lists, state buttons and registration
// status texts are guarded by the widget alone and may change until the page is gone.
QString strictState(QWidget *page)
{
    // The state is one string so that two snapshots compare with ==. Example: a list with two rows
    // and one bubble from someone else gives "list[a1|…,a2|…];myBubble=0;otherBubble=1" followed
    // by the profile card's texts, if any.
    QStringList parts;
    QList<QListWidget *> lists = page->findChildren<QListWidget *>();
    if (auto *self = qobject_cast<QListWidget *>(page))
        lists.prepend(self);
    for (const QListWidget *list : std::as_const(lists)) {
        QStringList rows;
        for (int row = 0; row < list->count(); ++row)
            rows << list->item(row)->data(Qt::UserRole).toString() + u'|' + list->item(row)->text();
        parts << u"list["_s + rows.join(u',') + u']';
    }
    // Bubbles are counted by object name, not read, so only a change in their number shows.
    for (const QString &kind : { u"myBubble"_s, u"otherBubble"_s })
        parts << kind + u'=' + QString::number(page->findChildren<QFrame *>(kind).size());
    // The page item may itself be the profile card, so it is added alongside cards found among its
    // children.
    QList<QFrame *> cards = page->findChildren<QFrame *>(u"vomuProfileCard"_s);
    if (page->objectName() == u"vomuProfileCard"_s)
        cards << static_cast<QFrame *>(page);
    for (const QFrame *card : std::as_const(cards)) {
        const auto labels = card->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            // The avatar gives its text up to the picture, which is allowed to arrive late.
            if (label->pixmap().isNull() && label->text() != u"VO"_s && !label->text().isEmpty())
                parts << source(label);
        }
    }
    return parts.join(u';');
}

// Freezes each page widget's strict state when it leaves the page area and compares it when the
// widget is finally deleted.
class PageWatch : public QObject
{
public:
    explicit PageWatch(Window &window)
        : window(window)
    {
    }

    // Call right after anything that may have changed the page.
    void observe()
    {
        // Entries whose widget has already been deleted drop out first, so the loops below never
        // reach a dead widget.
        watched.removeIf([](const Watched &entry) { return entry.widget.isNull(); });
        for (Watched &entry : watched) {
            // Frozen once, at the first observe after the widget has left the layout; page records
            // the page shown then, the one that replaced it.
            if (!entry.frozen && window.pageLayout->indexOf(entry.widget) < 0) {
                entry.frozen = true;
                entry.page = window.currentPage;
                entry.state = strictState(entry.widget);
            }
        }
        const QList<QWidget *> items = pageItems(window);
        // Widgets new to the layout get the event filter so their DeferredDelete is seen; each
        // entry starts unfrozen, with no state.
        for (QWidget *item : items) {
            const bool known = std::any_of(watched.cbegin(), watched.cend(),
                [item](const Watched &entry) { return entry.widget == item; });
            if (!known) {
                item->installEventFilter(this);
                watched.append({ item, false, {}, {} });
            }
        }
    }

    // One line for each left page whose strict state had changed by the time it was deleted; storm
    // fails on any.
    QStringList violations;
    // Number of comparisons made; storm requires at least one, so the check is known to have run.
    int compared = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Only DeferredDelete counts: it arrives while the widget and its children still exist, so
        // their state can still be read.
        if (event->type() != QEvent::DeferredDelete)
            return false;
        // A widget deleted before any observe saw it leave has no frozen state and is not
        // compared.
        for (const Watched &entry : std::as_const(watched)) {
            if (entry.widget != object || !entry.frozen)
                continue;
            ++compared;
            const QString now = strictState(entry.widget);
            if (now != entry.state) {
                violations << u"a page left for "_s + entry.page + u" changed: "_s + entry.state
                        + u" -> "_s + now;
            }
        }
        // Returning false lets the deletion go ahead.
        return false;
    }

private:
    struct Watched
    {
        QPointer<QWidget> widget;
        bool frozen = false;
        QString page; // where the user went
        QString state;
    };
    Window &window;
    QList<Watched> watched;
};

// --- Message boxes: where each one may appear ------------------------------------------------

struct SeenBox
{
    // Text, page and flags are copied at Show time, because the box is closed soon after.
    QString text;
    QString page;
    // Whether the current page had a list at that moment; misplacedBox allows refused list reads
    // only then.
    bool listShown = false;
    // Set when a user id was present, whether or not a server was active; refused writes are
    // allowed only then.
    bool userHeld = false;
};

// Sees each box as it opens, before the catcher closes it, with the window as it was then.
class BoxWatch : public QObject
{
public:
    explicit BoxWatch(Window &window)
        : window(window)
    {
        // The filter is installed on the application, since message boxes are separate windows and
        // not children of the window.
        qApp->installEventFilter(this);
    }
    ~BoxWatch() override { qApp->removeEventFilter(this); }

    QList<SeenBox> seen;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(object);
        if (box && event->type() == QEvent::Show) {
            // currentPage and the list are read at Show time, so they describe the page the box
            // opened over.
            seen.append({ box->text(), window.currentPage, onPage<QListWidget>(window) != nullptr,
                !window.firebase.localId.isEmpty() });
        }
        return false;
    }

private:
    Window &window;
};

// Canned refusals, each with its own text, so that a box tells which request it answers.
const QString tripsRefused = u"STRESS_TRIPS"_s;
// Each text goes into the error reply in refuseNext and is then matched against box texts in
// misplacedBox and against logged warnings in storm.
const QString bookingsRefused = u"STRESS_BOOKINGS"_s;
const QString favoritesRefused = u"STRESS_FAVORITES"_s;
const QString mailRefused = u"STRESS_MAIL"_s;
const QString writeRefused = u"STRESS_WRITE"_s;
const QString sendRefused = u"STRESS_SEND"_s;
const QString chatReadRefused = u"STRESS_CHAT_READ"_s;
const QString loginRefused = u"STRESS_LOGIN"_s;

// Empty when the design lets that box appear where it did.
QString misplacedBox(const SeenBox &box)
{
    // Refused bookings, sends and sign-ins, and the unverified-server box, may show on any page;
    // refused list reads are tied to the page showing that list.
    const bool anywhere = box.text == bookingsRefused || box.text == sendRefused
        || box.text == loginRefused || box.text == unauthorised;
    if (anywhere)
        return {};
    // A refused trip read may show on any of the three list pages, and only while a list is there.
    if (box.text == tripsRefused && listPages.contains(box.page) && box.listShown)
        return {};
    if (box.text == favoritesRefused && box.page == u"Preferiti"_s && box.listShown)
        return {};
    if (box.text == mailRefused && box.page == u"Inbox"_s && box.listShown)
        return {};
    // Refused writes reach the box with a prefix naming what failed, and are allowed only while a
    // user id is present.
    if ((box.text == u"Prenotazione non aggiornata: "_s + writeRefused
            || box.text == u"Salvataggio preferiti non riuscito: "_s + writeRefused)
        && box.userHeld)
        return {};
    // The user pressed "Login" with no server chosen.
    if (box.text == u"Inserisci il server."_s && box.page == u"Accedi"_s)
        return {};
    // Any other case gives a description that storm reports as a failure; for example, a refused
    // mail read on Home gives: box "STRESS_MAIL" on Home.
    return u"box \""_s + box.text + u"\" on "_s + box.page
        + (box.listShown ? u" with a list"_s : u""_s);
}

// --- Holding and releasing in shuffled order -------------------------------------------------

// Requests held by the backend are known from its log: those that matched the hold while it
// was on. Each is released on its own, in random order.
class Holds
{
public:
    explicit Holds(TestBackend &backend)
        : backend(backend)
    {
    }

    // A hold is on from start until stop.
    bool active() const { return hold.has_value(); }

    // Scanning before the new match is set marks every request logged so far as seen, so none of
    // them is taken as held by this hold.
    void start(const RequestMatch &match)
    {
        scan();
        hold = match;
        backend.hold(match);
    }

    // Each pick releases one method, host and path, then drops every pending entry with that same
    // triple, since one release names them all. count caps the releases; fewer are made when
    // pending runs out first. Example: two pending GETs of /bookings and one of /users/x with
    // count 1 leave only the other path pending.
    void releaseSome(QRandomGenerator &rng, qsizetype count)
    {
        scan();
        while (count-- > 0 && !pending.isEmpty()) {
            const RecordedRequest request = pending.at(rng.bounded(int(pending.size())));
            const RequestMatch one { request.method, request.host, request.decodedPath() };
            backend.release(one);
            pending.removeIf([&](const RecordedRequest &other) {
                return other.method == request.method && other.host == request.host
                    && other.decodedPath() == request.decodedPath();
            });
        }
    }

    void stop(QRandomGenerator &rng)
    {
        // Without a hold, stop does nothing, so it may be called at any time.
        if (!hold)
            return;
        // Each round removes at least one entry, so pending.size() + 1000 rounds always empty it;
        // the whole hold is then released through its own match.
        releaseSome(rng, pending.size() + 1000);
        backend.release(*hold);
        hold.reset();
        // Clearing pending and the hold lets the next start begin from nothing.
        pending.clear();
    }

    // The request log was cleared.
    void restart() { seen = 0; }

private:
    void scan()
    {
        // Only log entries past seen are looked at, so each request is added at most once; restart
        // resets seen after the log is cleared.
        const QList<RecordedRequest> log = backend.requests();
        for (qsizetype i = seen; i < log.size(); ++i) {
            // Entries logged while no hold is on are skipped, yet still counted as seen.
            if (hold && hold->matches(log.at(i)))
                pending.append(log.at(i));
        }
        seen = log.size();
    }

    TestBackend &backend;
    // The match given to start, kept so stop can release it.
    std::optional<RequestMatch> hold;
    QList<RecordedRequest> pending;
    qsizetype seen = 0;
};

// --- The run ---------------------------------------------------------------------------------

enum class Trouble { Delays, Holds, Refusals };

class Storm
{
public:
    // Members are built in declaration order, so window exists before pages and boxWatch take
    // references to it.
    Storm(WindowEnvironment &env, QList<Account> accounts, quint32 seed, Trouble trouble)
        : backend(env.backend)
        , accounts(std::move(accounts))
        , rng(seed)
        , trouble(trouble)
        , holds(env.backend)
        , pages(window)
        , boxWatch(window)
    {
    }

    // Declared first so that it is built before PageWatch and BoxWatch, which hold references to
    // it, and destroyed after them.
    Window window;
    TestBackend &backend;
    QList<Account> accounts;
    QRandomGenerator rng;
    Trouble trouble;
    Holds holds;
    PageWatch pages;
    BoxWatch boxWatch;
    MessageBoxCatcher catcher;
    // These counters feed the closing checks of storm: page changes must exceed a third of the
    // actions, and trip openings, sign-outs and sign-ins must each be above zero. sent only
    // numbers the chat messages.
    int pageChanges = 0;
    int tripOpenings = 0;
    int signOuts = 0;
    int signIns = 0;
    int sent = 0;

    // observe runs after the action and again after the events, so a page replaced either by the
    // user or by a reply is frozen before its deletion can arrive.
    void step()
    {
        makeTrouble();
        act();
        pages.observe();
        letEventsIn();
        pages.observe();
    }

    // Everything answered and shown: then the window must be in a state a user could trust.
    QStringList checkpoint()
    {
        // Holds end first, so no request is kept back while the window is waited on.
        holds.stop(rng);
        QStringList problems;
        // Waits up to 30000 ms for all outstanding replies.
        if (!settleAll(window, 30000))
            problems << u"replies still outstanding"_s;
        pages.observe();
        // Pages that were left are deleted now, so their comparisons happen first and the page
        // area should hold only the current page's widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        problems += shownState();
        problems += freshRebuild();
        // Clearing the request log means Holds has to scan from zero again, hence restart.
        backend.clearRequests();
        holds.restart();
        // Registers the widgets of the page freshRebuild has just built.
        pages.observe();
        return problems;
    }

private:
    // Null for an id that is not a seeded account, for example an empty one when nobody is signed
    // in; freshRebuild then reports the profile as unnamed.
    Account *accountOf(const QString &uid)
    {
        for (Account &account : accounts) {
            if (account.uid == uid)
                return &account;
        }
        return nullptr;
    }

    // --- Trouble the backend makes -----------------------------------------------------------

    void makeTrouble()
    {
        // Candidates for one delay: reads of each database area, writes, chat posts, sign-in
        // requests and pictures.
        static const QList<RequestMatch> delayed = {
            { "GET", database, u"/publicTrips"_s },
            { "GET", database, u"/bookings"_s },
            { "GET", database, u"/favorites/"_s },
            { "GET", database, u"/users/"_s },
            { "GET", database, u"/tripChats/"_s },
            { "GET", database, u"/publicServers"_s },
            { "PUT", database, {} },
            { "DELETE", database, {} },
            { "POST", database, u"/tripChats/"_s },
            { "POST", u"identitytoolkit.googleapis.com"_s, {} },
            { "GET", u"pictures.vomu.test"_s, {} },
        };
        // On 25 rolls in 100 one candidate is drawn and given two random values, from 1 to 14 and
        // from 1 to 3; QRandomGenerator::bounded excludes its upper end.
        if (rng.bounded(100) < 25) {
            backend.delayNext(delayed.at(rng.bounded(int(delayed.size()))), rng.bounded(1, 15),
                rng.bounded(1, 4));
        }
        // Only in the Holds run, 4 rolls in 100 toggle the hold; two new holds in three name only
        // the database host, the third is an empty match.
        if (trouble == Trouble::Holds && rng.bounded(100) < 4) {
            if (holds.active())
                holds.stop(rng);
            else
                holds.start(rng.bounded(3) ? RequestMatch { {}, database, {} } : RequestMatch {});
        }
        // Only in the Refusals run, 4 rolls in 100 arm one refusal.
        if (trouble == Trouble::Refusals && rng.bounded(100) < 4)
            refuseNext();
    }

    void refuseNext()
    {
        // Empty when nobody is signed in, so the favourites and mail paths then name no user.
        const QString uid = window.firebase.localId;
        const auto refuse = [this](const RequestMatch &match, const QString &text) {
            // Every database refusal is a 401 carrying its canned text; the sign-in refusal below
            // is a 400.
            backend.replyNext(match, 401, TestBackend::databaseErrorReply(text));
        };
        // Eight cases with equal chances; default stands for case 7, the sign-in.
        switch (rng.bounded(8)) {
        case 0:
            refuse({ "GET", database, u"/publicTrips.json"_s }, tripsRefused);
            break;
        case 1:
            refuse({ "GET", database, u"/bookings.json"_s }, bookingsRefused);
            break;
        case 2:
            refuse({ "GET", database, u"/favorites/"_s + uid + u".json"_s }, favoritesRefused);
            break;
        case 3:
            refuse({ "GET", database, u"/users/"_s + uid + u"/mail"_s }, mailRefused);
            break;
        case 4:
            // The kind of write, PUT or DELETE, is drawn at random, and no path is given.
            refuse({ rng.bounded(2) ? QByteArray("PUT") : QByteArray("DELETE"), database, {} },
                writeRefused);
            break;
        case 5:
            refuse({ "POST", database, u"/tripChats/"_s }, sendRefused);
            break;
        case 6:
            refuse({ "GET", database, u"/tripChats/"_s }, chatReadRefused);
            break;
        default:
            backend.replyNext({ "POST", u"identitytoolkit.googleapis.com"_s,
                                  u"/v1/accounts:signInWithPassword"_s },
                400, TestBackend::authErrorReply(loginRefused));
            break;
        }
    }

    // --- What the user does ------------------------------------------------------------------

    void act()
    {
        // Shares out of 100: sidebar 42, trip 16, state button 8, sign-out 5, sign-in 9, chat 7,
        // language 2, search 3, refresh 3; rolls 95 to 99 do nothing, leaving a step of trouble
        // and events only.
        const int roll = rng.bounded(100);
        if (roll < 42)
            clickSidebar();
        else if (roll < 58)
            openTrip();
        else if (roll < 66)
            toggleState();
        else if (roll < 71)
            signOut();
        else if (roll < 80)
            signIn();
        else if (roll < 87)
            chat();
        else if (roll < 89)
            changeLanguage();
        else if (roll < 92)
            search();
        else if (roll < 95)
            refreshButton();
    }

    void clickSidebar()
    {
        // Both nav lists are non-empty, so the draw below always has a button to pick.
        const QStringList keys = visibleNav(window);
        QPushButton *button = navButton(window, keys.at(rng.bounded(int(keys.size()))));
        press(button);
        ++pageChanges;
        // An impatient user clicks again once the first answers are in, or at once: the page
        // is built anew while replies for the first build are still on their way.
        if (rng.bounded(4) == 0) {
            // With processEvents between the presses, replies already in may land before the
            // second build; without it both presses happen at once.
            if (rng.bounded(2))
                QCoreApplication::processEvents();
            press(button);
            ++pageChanges;
        }
    }

    void openTrip()
    {
        // Gathered before any press, so the buttons belong to the page shown on entry.
        const auto buttons = onCurrentPage<QPushButton>(window);
        // The detail page is recognised by its summary frame and the trip chat by its header
        // frame.
        if (onPage<QFrame>(window, u"detailSummary"_s)) {
            // On the detail page: its chat, or back to Home.
            if (QPushButton *button = buttonOf(
                    buttons, rng.bounded(2) ? u"Chat viaggio"_s : u"‹  Torna ai viaggi"_s)) {
                press(button);
                ++pageChanges;
            }
            return;
        }
        if (onPage<QFrame>(window, u"chatHeader"_s)) {
            if (QPushButton *back = buttonOf(buttons, u"Torna al viaggio"_s)) {
                press(back);
                // Going from the chat back to the trip counts as a trip opening, not as a page
                // change.
                ++tripOpenings;
            }
            return;
        }
        // A QPointer, because a reply rebuilding the page during the wait below may delete the
        // list.
        QPointer<QListWidget> list = onPage<QListWidget>(window);
        if (!list || !listPages.contains(window.currentPage)) {
            // Elsewhere the user goes to "Viaggi" first and waits for the trips.
            QPushButton *trips = navButton(window, u"Viaggi"_s);
            // Signed out, the Viaggi button is hidden, and the step ends.
            if (!trips->isVisibleTo(&window))
                return;
            press(trips);
            ++pageChanges;
            list = onPage<QListWidget>(window);
            // Some held requests are let go so the trips can come; the wait ends after 300 ms,
            // once rows appear, or once the list is gone.
            holds.releaseSome(rng, 6);
            static_cast<void>(QTest::qWaitFor([&] { return !list || list->count() > 0; }, 300));
        }
        const QStringList keys = rowKeys(list);
        // Rows without a key are not trips, and shownState drops them too; a list whose first row
        // has none is left alone.
        if (!list || keys.isEmpty() || keys.first().isEmpty())
            return;
        const int row = rng.bounded(int(keys.size()));
        QWidget *card = list->itemWidget(list->item(row));
        // Double clicks only on a card with a size, which needs the shown run, and then half the
        // time; otherwise the card's details button is clicked through its signal.
        if (card && !card->rect().isEmpty() && rng.bounded(2))
            doubleClickRow(list, row);
        else if (QPushButton *details =
                     buttonOf(within<QPushButton>(card), u"Visualizza dettagli"_s))
            details->click();
        // Counted even when neither path found anything to press.
        ++tripOpenings;
    }

    void toggleState()
    {
        QList<QPushButton *> buttons = stateButtons(onCurrentPage<QPushButton>(window));
        // Disabled buttons are in the middle of a load or write, and click() does nothing on a
        // disabled button.
        buttons.removeIf([](QPushButton *button) { return !button->isEnabled(); });
        if (!buttons.isEmpty())
            press(buttons.at(rng.bounded(int(buttons.size()))));
    }

    void signOut()
    {
        QPushButton *button = signOutButton(window);
        // Pressed only while visible, so a signed-out window is left as it is.
        if (button && button->isVisibleTo(&window)) {
            press(button);
            ++signOuts;
        }
    }

    void signIn()
    {
        // The sign-in page is reachable only while its sidebar button shows, which is only when
        // signed out.
        QPushButton *page = navButton(window, u"Accedi"_s);
        if (!page->isVisibleTo(&window))
            return;
        const Account &account = accounts.at(rng.bounded(int(accounts.size())));
        QString server = account.servers.at(rng.bounded(int(account.servers.size())));
        // Now and then a listed server the account is not verified for. The attempt goes
        // alone; a refusal overlapping a newer sign-in is olderRefusedSignInAnsweredLast's.
        const bool refused = !account.servers.contains(u"beta"_s) && rng.bounded(6) == 0;
        // The refused attempt needs a quiet, signed-out window: if replies are still running, or a
        // sign-in has landed, the step ends.
        if (refused) {
            server = u"beta"_s;
            holds.stop(rng);
            if (!settleAll(window) || signedIn(window))
                return;
        }
        press(page);
        ++pageChanges;
        // The user waits for the server list, which a hold would keep from coming.
        holds.stop(rng);
        const QPointer<QComboBox> servers = onPage<QComboBox>(window);
        // The list counts as loaded once item 0 holds the prompt under UserRole + 2; the wait,
        // five seconds by default, also ends if the combo is deleted, which the check below
        // catches.
        if (!servers || !QTest::qWaitFor([&] {
                return !servers
                    || servers->itemData(0, Qt::UserRole + 2).toString()
                    == u"Seleziona un server..."_s;
            }))
            return;
        const auto edits = onCurrentPage<QLineEdit>(window);
        QLineEdit *email = editOf(edits, u"Email"_s);
        QLineEdit *password = editOf(edits, u"Password"_s);
        QPushButton *login = buttonOf(onCurrentPage<QPushButton>(window), u"Login"_s);
        if (!servers || !email || !password || !login)
            return; // a sign-in that was under way has opened Home meanwhile
        formdriver::type(email, account.email);
        formdriver::type(password, account.password);
        // findData gives -1 for a server not listed, leaving no server selected; the "Inserisci il
        // server." box that misplacedBox allows on Accedi answers that case.
        servers->setCurrentIndex(servers->findData(server));
        // The box count before the press, so the refused attempt can wait for its own box to open.
        const qsizetype boxes = boxWatch.seen.size();
        press(login);
        ++signIns;
        if (refused) {
            static_cast<void>(QTest::qWaitFor([&] { return boxWatch.seen.size() > boxes; }));
        } else if (rng.bounded(3)) {
            // Mostly the user waits to be let in; sometimes goes elsewhere at once.
            holds.releaseSome(rng, 6);
            // Waits at most 200 ms; in the remaining third of cases the user moves on at once.
            static_cast<void>(QTest::qWaitFor([this] { return signedIn(window); }, 200));
        }
    }

    void chat()
    {
        QLineEdit *input = editOf(onCurrentPage<QLineEdit>(window), u"Scrivi un messaggio..."_s);
        // Without both the message field and the chat timer, the user opens the chat page from the
        // sidebar instead.
        if (!input || !window.chatTimer) {
            // Not chatting yet: the chat of the current trip, from the sidebar.
            QPushButton *chatPage = navButton(window, u"Chat"_s);
            if (chatPage->isVisibleTo(&window)) {
                press(chatPage);
                ++pageChanges;
            }
            return;
        }
        // Three equal cases: a poll, a poll followed by a return to the trip, or a message sent by
        // Return or by the Invia button.
        switch (rng.bounded(3)) {
        case 0:
            // timeout() is a private signal: emitted through the meta-object, as the timer does.
            QMetaObject::invokeMethod(window.chatTimer, "timeout");
            break;
        case 1:
            // Back to the trip while a read is on its way: the page key stays "Chat".
            QMetaObject::invokeMethod(window.chatTimer, "timeout");
            if (QPushButton *back =
                    buttonOf(onCurrentPage<QPushButton>(window), u"Torna al viaggio"_s)) {
                press(back);
                ++tripOpenings;
            }
            break;
        default:
            // Each message gets a new number from sent, so no two have the same text.
            formdriver::type(input, u"msg "_s + QString::number(++sent));
            if (rng.bounded(2))
                QTest::keyClick(input, Qt::Key_Return);
            else if (QPushButton *send = buttonOf(onCurrentPage<QPushButton>(window), u"Invia"_s))
                press(send);
            break;
        }
    }

    void changeLanguage()
    {
        press(navButton(window, u"Lingua"_s));
        ++pageChanges;
        // On the language page the combo moves one entry down, or in a third of cases to the first
        // entry, by key.
        if (auto *languages = onPage<QComboBox>(window))
            QTest::keyClick(languages, rng.bounded(3) ? Qt::Key_Down : Qt::Key_Home);
    }

    void search()
    {
        QLineEdit *box = editOf(
            onCurrentPage<QLineEdit>(window), u"🔎  Cerca destinazione, data o organizzatore..."_s);
        if (!box)
            return;
        // Types one of a, o or r when the field is empty, or half of the other times; otherwise
        // removes one character.
        if (box->text().isEmpty() || rng.bounded(2))
            QTest::keyClick(box, "aor"[rng.bounded(3)]);
        else
            QTest::keyClick(box, Qt::Key_Backspace);
    }

    // "Aggiorna preferiti", "Aggiorna profilo", "Aggiorna elenco server", "Vai ai viaggi".
    void refreshButton()
    {
        // Only the first of these found on the page is pressed, in the order listed.
        const auto buttons = onCurrentPage<QPushButton>(window);
        for (const QString &text : { u"Aggiorna preferiti"_s, u"Aggiorna profilo"_s,
                 u"Aggiorna elenco server"_s, u"Vai ai viaggi"_s }) {
            if (QPushButton *button = buttonOf(buttons, text)) {
                press(button);
                ++pageChanges;
                return;
            }
        }
    }

    // --- Letting the answers in, in varied amounts -------------------------------------------

    void letEventsIn()
    {
        // 45 in 100: one pass of events; 25: a wait of up to 5 ms for a reply; 15: one to three
        // held triples released; 15: pending deletions delivered first.
        const int roll = rng.bounded(100);
        if (roll < 45) {
            QCoreApplication::processEvents();
        } else if (roll < 70) {
            // The spy listens to the window's network manager, so any reply finishing ends the
            // wait early.
            QSignalSpy finished(&window.firebase.network, &QNetworkAccessManager::finished);
            finished.wait(5);
        } else if (roll < 85) {
            holds.releaseSome(rng, rng.bounded(1, 4));
            QCoreApplication::processEvents();
        } else {
            // Control back in the event loop: the pages that were left go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // --- Checks ------------------------------------------------------------------------------

    QStringList shownState()
    {
        QStringList problems;
        const bool in = signedIn(window);
        const QString page = window.currentPage;
        const QString where = u" (page "_s + page + u", user "_s + window.firebase.localId
            + u", server "_s + window.activeServer + u')';

        // Only the current page's widgets are left in the page area.
        const auto children = pageArea(window)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // Pending deletions were sent just before, so any direct child still outside the layout
        // has outlived its page.
        for (QWidget *child : children) {
            if (window.pageLayout->indexOf(child) < 0)
                problems << u"a widget outside the page layout: "_s
                        + child->metaObject()->className() + where;
        }

        if (!in && !guestPages.contains(page))
            problems << u"signed out on a signed-in page"_s + where;
        if (visibleNav(window) != (in ? signedInNav : signedOutNav))
            problems << u"sidebar shows "_s + visibleNav(window).join(u',') + where;
        if (highlightedNav(window) != page)
            problems << u"sidebar highlights "_s + highlightedNav(window) + where;
        const QString account = source(window.accountLabel);
        // Example: signed in on alpha, the label must read "Account: " followed by the email, a
        // line break and "Server: alpha"; signed out, "Ospite".
        const QString expectedAccount = in
            ? u"Account: "_s + window.firebase.email + u"\nServer: "_s + window.activeServer
            : u"Ospite"_s;
        if (account != expectedAccount)
            problems << u"account label reads "_s + account + where;

        // The trip map holds only trips of the active server, and none without one.
        for (auto it = window.trips.cbegin(); it != window.trips.cend(); ++it) {
            const QString server = it.value().value(u"serverName"_s).toString();
            // Compared ignoring case, so a3's ALPHA counts for alpha; signed out, any entry at all
            // is a problem.
            if (!in || server.compare(window.activeServer, Qt::CaseInsensitive) != 0)
                problems << u"trip map holds "_s + it.key() + u" of "_s + server + u" while on "_s
                        + window.activeServer + where;
        }

        auto *detail = onPage<QFrame>(window, u"detailSummary"_s);
        if (detail) {
            if (!in || !window.trips.contains(window.currentTripKey))
                problems << u"detail page of "_s + window.currentTripKey + u" without its trip"_s
                        + where;
        } else if (page == u"Home"_s) {
            // Home must open with its banner; other pages must open with a label named heading
            // whose source is the page key, for example "Viaggi".
            if (!dynamic_cast<VomuBanner *>(pageItems(window).value(0)))
                problems << u"Home without its banner"_s;
        } else {
            auto *heading = qobject_cast<QLabel *>(pageItems(window).value(0));
            if (!heading || heading->objectName() != u"heading"_s || source(heading) != page)
                problems << u"page heading does not name the page"_s + where;
        }

        // Keyless rows are dropped before the rows are checked against the trip map.
        if (!detail && listPages.contains(page)) {
            auto *list = onPage<QListWidget>(window);
            QStringList rows = rowKeys(list);
            rows.removeAll(QString());
            const QStringList trips = window.trips.keys();
            for (const QString &row : std::as_const(rows)) {
                if (!trips.contains(row))
                    problems << u"row "_s + row + u" not in the trip map"_s + where;
            }
        }
        const auto buttons = stateButtons(onCurrentPage<QPushButton>(window));
        for (QPushButton *button : buttons) {
            // A button passes only when it is enabled and its load flag is set, so a button still
            // loading or showing an error fails.
            const bool loaded = button->property("bookingLoaded").toBool()
                || button->property("favoriteLoaded").toBool();
            // A refused write leaves the load after it; a refused read (not made here) would not.
            if (!button->isEnabled() || !loaded)
                problems << u"state button stuck at "_s + source(button) + where;
        }
        return problems;
    }

    // The page built again on a quiet backend must show what the database holds.
    QStringList freshRebuild()
    {
        QStringList problems;
        // Whether to rebuild the detail or the page is decided before the rebuild changes
        // anything.
        const bool detail = onPage<QFrame>(window, u"detailSummary"_s) != nullptr;
        // Refusals still waiting for a request that never came would hit this build.
        backend.clearFaults();
        // The detail page is rebuilt through showTrip with the same key; every other page through
        // showPage with the current page key.
        if (detail)
            window.showTrip(window.currentTripKey);
        else
            window.showPage(window.currentPage);
        if (!settleAll(window, 30000))
            return { u"rebuild did not settle"_s };
        pages.observe();
        const QString page = window.currentPage;
        const QString uid = window.firebase.localId;
        const QString where =
            u" (rebuilt "_s + (detail ? u"detail of "_s + window.currentTripKey : page) + u')';

        QStringList serverTrips;
        // The active server's trips, in key order as QJsonObject keeps them, which is the order
        // the rows must have; rows in another order fail.
        const QJsonObject all = backend.data(u"publicTrips"_s).toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value()
                    .toObject()
                    .value(u"serverName"_s)
                    .toString()
                    .compare(window.activeServer, Qt::CaseInsensitive)
                == 0)
                serverTrips << it.key();
        }
        // True only when the stored value is the boolean true; a missing path counts as false.
        const auto flag = [this](const QString &path) {
            return backend.data(path) == QJsonValue(true);
        };
        if (!detail && listPages.contains(page)) {
            QStringList expected;
            for (const QString &key : std::as_const(serverTrips)) {
                // Example, with the first account on alpha as seeded: Viaggi expects a1, a2, a3,
                // a4; Preferiti a1, a3; Prenotazioni a2.
                const bool wanted = page == u"Viaggi"_s
                    || (page == u"Preferiti"_s && flag(u"favorites/"_s + uid + u'/' + key))
                    || (page == u"Prenotazioni"_s
                        && backend.data(u"bookings/"_s + key).toObject().contains(uid));
                if (wanted)
                    expected << key;
            }
            QStringList rows = rowKeys(onPage<QListWidget>(window));
            rows.removeAll(QString());
            if (rows != expected)
                problems << u"rows "_s + rows.join(u',') + u" where the database has "_s
                        + expected.join(u',') + where;
        }
        // Every state button shows the flag of this user.
        QList<QPair<QString, QWidget *>> holders;
        // On the detail page the buttons sit in the detailActions frame; on list pages each row's
        // card is checked against its row's key.
        if (detail) {
            holders.append({ window.currentTripKey, onPage<QFrame>(window, u"detailActions"_s) });
        } else if (auto *list = onPage<QListWidget>(window)) {
            for (int row = 0; row < list->count(); ++row) {
                if (QWidget *card = list->itemWidget(list->item(row)))
                    holders.append({ list->item(row)->data(Qt::UserRole).toString(), card });
            }
        }
        for (const auto &[key, holder] : std::as_const(holders)) {
            const auto buttons = stateButtons(within<QPushButton>(holder));
            for (QPushButton *button : buttons) {
                // A button with a booked property is taken as a booking button; any other as a
                // favourite button, read through saved.
                const bool booking = button->property("booked").isValid();
                const bool shown = button->property(booking ? "booked" : "saved").toBool();
                // Paths follow the seeded shapes: bookings/<trip>/<uid> and
                // favorites/<uid>/<trip>.
                const bool stored = flag(booking ? u"bookings/"_s + key + u'/' + uid
                                                 : u"favorites/"_s + uid + u'/' + key);
                if (shown != stored || !button->isEnabled())
                    problems << (booking ? u"booking"_s : u"favourite"_s) + u" of "_s + key
                            + u" shows "_s + source(button) + where;
            }
        }
        // Only the chat of a trip still in the map is checked: one bubble of either kind for each
        // stored message.
        if (page == u"Chat"_s && !detail && window.trips.contains(window.currentTripKey)) {
            const QJsonObject messages =
                backend.data(u"tripChats/"_s + window.currentTripKey + u"/messages"_s).toObject();
            qsizetype bubbles = 0;
            const auto frames = onCurrentPage<QFrame>(window);
            for (const QFrame *frame : frames)
                bubbles +=
                    frame->objectName() == u"myBubble"_s || frame->objectName() == u"otherBubble"_s;
            if (bubbles != messages.size())
                problems << QString::number(bubbles) + u" bubbles for "_s
                        + QString::number(messages.size()) + u" messages"_s + where;
        }
        // Each seeded user has one mail, so exactly one row is expected.
        if (page == u"Inbox"_s) {
            auto *list = onPage<QListWidget>(window);
            if (!list || list->count() != 1)
                problems << u"inbox rows wrong"_s + where;
        }
        if (page == u"Profilo"_s) {
            const Account *account = accountOf(uid);
            auto *card = onPage<QFrame>(window, u"vomuProfileCard"_s);
            bool named = false;
            const auto labels = card ? card->findChildren<QLabel *>() : QList<QLabel *>();
            // Named when any label of the profile card reads the account's name exactly.
            for (const QLabel *label : labels)
                named = named || (account && label->text() == account->name);
            if (!named)
                problems << u"profile without the account's name"_s + where;
        }
        return problems;
    }
};

} // namespace

class tst_Stress : public QObject
{
    Q_OBJECT

private slots:
    void storm_data();
    void storm();
    void olderRefusedSignInAnsweredLast();
};

// Three runs, each with a fixed seed so that a failure repeats: delays with the window shown, then
// hidden runs that add holds or refusals; makeTrouble adds delays in every run.
void tst_Stress::storm_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("trouble");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("shown");

    QTest::newRow("delays-shown") << quint32(20240611) << int(Trouble::Delays) << 1200 << true;
    QTest::newRow("holds-released-shuffled") << quint32(7) << int(Trouble::Holds) << 2000 << false;
    QTest::newRow("refusals") << quint32(424242) << int(Trouble::Refusals) << 2000 << false;
}

void tst_Stress::storm()
{
    QFETCH(quint32, seed);
    QFETCH(int, trouble);
    QFETCH(int, actions);
    QFETCH(bool, shown);
    // Every 140 actions the storm settles and is checked: 1200 actions give 8 mid-run checkpoints
    // and 2000 give 14, plus the last one.
    constexpr int checkpointEvery = 140;
    // A bound on the run, not a measurement: a slow machine just does fewer actions.
    constexpr qint64 budgetMs = 150000;

    WindowEnvironment env;
    QList<Account> accounts = seedService(env.backend);
    // The chat's failed reads are logged; nothing else may warn.
    LogCatcher warnings({ QtWarningMsg });
    // Built after seeding, so its accounts carry their uids.
    Storm storm(env, accounts, seed, Trouble(trouble));
    // Shown, pages are laid out and painted and the mouse reaches the cards; hidden, the same
    // runs in a third of the time, buttons pressed by their signal.
    if (shown) {
        storm.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&storm.window));
    }

    QElapsedTimer clock;
    clock.start();
    int done = 0;
    // Stops at the action count or the time budget, whichever comes first; done counts the actions
    // made.
    for (; done < actions && clock.elapsed() < budgetMs; ++done) {
        storm.step();
        if ((done + 1) % checkpointEvery == 0) {
            const QStringList problems = storm.checkpoint();
            QVERIFY2(problems.isEmpty(),
                qPrintable(u"after action "_s + QString::number(done + 1) + u": "_s
                    + problems.join(u"\n"_s)));
        }
    }
    // A last checkpoint, so the run ends settled even when the budget cut it short.
    const QStringList problems = storm.checkpoint();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));

    QVERIFY2(storm.pages.violations.isEmpty(), qPrintable(storm.pages.violations.join(u"\n"_s)));
    for (const SeenBox &box : std::as_const(storm.boxWatch.seen)) {
        const QString misplaced = misplacedBox(box);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
    }
    // The number of boxes seen at Show must match the number the catcher holds.
    QCOMPARE(storm.catcher.boxes.size(), storm.boxWatch.seen.size());
    for (const LogLine &line : warnings.lines()) {
        // Only the chat's refused-read message and one plugin line about size hints are tolerated.
        const bool expected = line.message == u"VOMU chat: \""_s + chatReadRefused + u'"'
            || line.message == u"This plugin does not support propagateSizeHints()"_s;
        QVERIFY2(expected, qPrintable(line.message));
    }
    // The run did what it is for.
    QVERIFY(storm.pageChanges > done / 3);
    QVERIFY(storm.tripOpenings > 0);
    QVERIFY(storm.signOuts > 0);
    QVERIFY(storm.signIns > 0);
    QVERIFY(storm.pages.compared > 0);
    qInfo("%d actions: %d page changes, %d trip openings, %d sign-outs, %d sign-ins, %d boxes, "
          "%d pages compared after leaving",
        done, storm.pageChanges, storm.tripOpenings, storm.signOuts, storm.signIns,
        int(storm.boxWatch.seen.size()), storm.pages.compared);
}

// The same account signs in twice: first to a server it is not verified for, then, on a new
// sign-in page, to its own. The refusal of the first comes back last.
void tst_Stress::olderRefusedSignInAnsweredLast()
{
    WindowEnvironment env;
    const QList<Account> accounts = seedService(env.backend);
    const Account &bob = accounts.at(1); // verified for alpha only
    MessageBoxCatcher boxes;
    Window window;
    // The read of the second account's user record; the first sign-in's copy is delayed so its
    // answer comes after the second sign-in.
    const RequestMatch recordRead { "GET", database, u"/users/"_s + bob.uid + u".json"_s };

    const auto signInTo = [&](const QString &server) {
        // Each attempt starts from a freshly built sign-in page, with its server list loaded
        // before the fields are filled.
        formdriver::dropOldPages();
        const auto edits = onCurrentPage<QLineEdit>(window);
        QComboBox *servers = onPage<QComboBox>(window);
        QVERIFY(servers && formdriver::waitForServers(servers));
        formdriver::type(editOf(edits, u"Email"_s), bob.email);
        formdriver::type(editOf(edits, u"Password"_s), bob.password);
        QVERIFY(formdriver::chooseServer(servers, server));
        press(buttonOf(onCurrentPage<QPushButton>(window), u"Login"_s));
    };
    // A delay of 1500 for the next matching request, the one made by the beta attempt.
    env.backend.delayNext(recordRead, 1500);
    signInTo(u"beta"_s);
    // Waiting for the record read means the first attempt is under way when the second sign-in
    // page opens.
    QVERIFY(env.backend.waitForRequests(recordRead));
    press(navButton(window, u"Accedi"_s));
    signInTo(u"alpha"_s);
    QTRY_VERIFY(signedIn(window));
    // Both attempts have read the record before the window is settled and judged.
    QVERIFY(env.backend.waitForRequests(recordRead, 2));
    QVERIFY(settleAll(window));

    // Either the newer sign-in stands or the window is signed out; never a mix of the two.
    const bool in = signedIn(window);
    // The sidebar and the account label must agree with the same outcome, whichever it is.
    QCOMPARE(visibleNav(window), in ? signedInNav : signedOutNav);
    QCOMPARE(source(window.accountLabel),
        in ? u"Account: "_s + window.firebase.email + u"\nServer: "_s + window.activeServer
           : u"Ospite"_s);
}

QTEST_MAIN(tst_Stress)
#include "tst_stress.moc"
