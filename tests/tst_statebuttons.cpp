/*
 * Tests the booking and favorite toggle buttons of Window against a TestBackend. Each button loads
 * its flag from a per-user database path and shows loading, set, unset or error texts and styles.
 * A click writes the flag with PUT or DELETE and then reads it back. A Kind value bundles
 * everything that differs between the two buttons, and kindOf picks one by row name, so each test
 * runs once per kind. init empties the shared backend before every test, and signIn uses a new
 * account each time, so no two tests share a user or stored data.
 */
#include "datarows.h"
#include "formdriver.h"
#include "messageboxes.h"
#include "signedin.h"
#include "testbackend.h"
#include "tooltips.h"
#include "window/window.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A trip key with a space and a letter outside ASCII: each path segment is percent-encoded.
const QString tripKey = u"Viaggio è 1"_s;

// The style both kinds use when the flag is set; only the unset sheets differ per kind, and the
// favorite one drops font-weight.
const QString activeSheet =
    u"QPushButton {background:#b73865; color:white; border:1px solid #ef8cab; "
    "border-radius:10px; padding:9px 13px; font-weight:700;}"_s;

// Holds the texts, style sheets, property names and calls that differ between a booking button and
// a favorite button, so that one test body serves both.
struct Kind
{
    // Chooses the path layout and whether bind and load call the booking or the favorite methods
    // of Window.
    bool booking;
    QString loadingText;
    QString loadErrorText;
    QString setText;
    QString unsetText;
    QString unsetSheet;
    QString progressText;
    QString writeErrorPrefix;
    // Names of dynamic properties on the button: the loaded one is true only after a successful
    // load, and the state one holds the last flag read back.
    const char *loadedProperty;
    const char *stateProperty;

    // Bookings put the trip before the user and favorites put the user before the trip: for uid u1
    // the paths are "bookings/Viaggio è 1/u1" and "favorites/u1/Viaggio è 1".
    QString path(const QString &uid) const
    {
        return booking ? u"bookings/"_s + tripKey + u'/' + uid
                       : u"favorites/"_s + uid + u'/' + tripKey;
    }
    void bind(Window &window, QPushButton *button) const
    {
        if (booking)
            window.bindBooking(tripKey, button);
        else
            window.bindFavorite(tripKey, button);
    }
    void load(Window &window, QPushButton *button) const
    {
        if (booking)
            window.loadBooking(tripKey, button);
        else
            window.loadFavorite(tripKey, button);
    }
};

// Fields follow the order of Kind's members.
const Kind booking {
    true,
    u"Caricamento prenotazione..."_s,
    u"Errore prenotazione - riprova"_s,
    u"✓  Annulla prenotazione"_s,
    u"▣  Prenota"_s,
    u"QPushButton {background:#17375c; color:white; border:1px solid #315779; "
    "border-radius:10px; padding:9px 13px; font-weight:700;}"_s,
    u"Aggiornamento prenotazione..."_s,
    u"Prenotazione non aggiornata: "_s,
    "bookingLoaded",
    "booked",
};

const Kind favorite {
    false,
    u"Caricamento preferiti..."_s,
    u"Errore preferiti - riprova"_s,
    u"♥  Rimuovi dai preferiti"_s,
    u"♡  Aggiungi ai preferiti"_s,
    u"QPushButton {background:#17375c; color:white; border:1px solid #315779; "
    "border-radius:10px; padding:9px 13px;}"_s,
    u"Salvataggio in Firebase..."_s,
    u"Salvataggio preferiti non riuscito: "_s,
    "favoriteLoaded",
    "saved",
};

// Row names for every data function; kindOf maps any name other than "booking" to favorite.
const QStringList kinds = { u"booking"_s, u"favorite"_s };

const Kind &kindOf(const QString &name)
{
    return name == u"booking"_s ? booking : favorite;
}

// Matches requests to the database host on the flag's path; writeAndReadBack passes an empty
// method and gets both the write and the read-back, so an empty method matches any method.
RequestMatch flagRequests(const QByteArray &method, const Kind &kind, const QString &uid)
{
    return { method, u"firebaseio.com"_s, u'/' + kind.path(uid) };
}

// Two rows a kind, one with the flag off and one with it on.
void flagRows(const char *flag, const char *offName, const char *onName)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>(flag);
    for (const QString &kind : kinds) {
        // Row names come out as, for example, "booking-set-refused" and "booking-cancel-refused".
        const QByteArray k = kind.toLatin1();
        QTest::addRow("%s-%s", k.data(), offName) << kind << false;
        QTest::addRow("%s-%s", k.data(), onName) << kind << true;
    }
}

// Whether a flag request of the window is out: sent at once, so this needs no wait.
bool flagRequestOut(Window &window)
{
    // Looks only at replies that still exist as children of the network object; a reply that is
    // finished and gone is not counted as out.
    const auto replies = window.firebase.network.findChildren<QNetworkReply *>();
    for (const QNetworkReply *reply : replies) {
        const QString path = reply->url().path();
        if (path.startsWith(u"/bookings/"_s) || path.startsWith(u"/favorites/"_s))
            return true;
    }
    return false;
}

} // namespace

class tst_StateButtons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadedState_data();
    void loadedState();
    void loadFailure_data();
    void loadFailure();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void refusedWrite_data();
    void refusedWrite();
    void staleReplies_data();
    void staleReplies();
    void signedOutDoesNothing_data();
    void signedOutDoesNothing();
    void shownStateTranslated();

private:
    QString signIn(Window &window);
    // A button on the page, as the card and the detail page make them.
    QPushButton *bound(Window &window, const Kind &kind);

    // Shared by every test of the class; init resets it before each one.
    TestBackend backend;
    int accounts = 0;
};

void tst_StateButtons::init()
{
    // Clears all stored data and the recorded requests, so counts in one test never include
    // another test's requests.
    backend.setData({}, QJsonValue());
    backend.clearRequests();
}

QString tst_StateButtons::signIn(Window &window)
{
    // The counter makes each call sign in a new account, state1@…, state2@… and so on.
    return signedin::signIn(window, backend, u"state%1@example.com"_s.arg(++accounts), true);
}

QPushButton *tst_StateButtons::bound(Window &window, const Kind &kind)
{
    // Starts with the unset text, so loadedState can see bind replace it with the loading text at
    // once.
    auto *button = new QPushButton(kind.unsetText);
    window.pageLayout->addWidget(button);
    kind.bind(window, button);
    return button;
}

void tst_StateButtons::loadedState_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<bool>("set");

    for (const QString &kind : kinds) {
        const QByteArray k = kind.toLatin1();
        // Only a stored JSON true counts as set; the string "true", the number 1 and an object are
        // all read as unset.
        QTest::addRow("%s-true", k.data()) << kind << QJsonValue(true) << true;
        QTest::addRow("%s-missing", k.data()) << kind << QJsonValue() << false;
        QTest::addRow("%s-false", k.data()) << kind << QJsonValue(false) << false;
        QTest::addRow("%s-string-true", k.data()) << kind << QJsonValue(u"true"_s) << false;
        QTest::addRow("%s-number-1", k.data()) << kind << QJsonValue(1) << false;
        QTest::addRow("%s-object", k.data())
            << kind << QJsonValue(QJsonObject { { u"value"_s, true } }) << false;
    }
}

void tst_StateButtons::loadedState()
{
    QFETCH(QString, kind);
    QFETCH(QJsonValue, stored);
    QFETCH(bool, set);
    const Kind &k = kindOf(kind);

    Window window;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    // Stored before binding, because binding starts the load at once.
    backend.setData(k.path(uid), stored);

    QPushButton *button = bound(window, k);
    // Loading at once: the starting text is gone before the page is shown.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), k.loadingText);

    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(button->text(), set ? k.setText : k.unsetText);
    QCOMPARE(button->styleSheet(), set ? activeSheet : k.unsetSheet);
    QCOMPARE(button->property(k.stateProperty), QVariant(set));
    QCOMPARE(button->property(k.loadedProperty), QVariant(true));
    QVERIFY(button->toolTip().isEmpty());
    // Binding sends exactly one read.
    QCOMPARE(backend.count(flagRequests("GET", k, uid)), 1);
}

void tst_StateButtons::loadFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QString>("message"); // the backend's, shown as the tool tip
    // Messages a tool tip would take for rich text are shown as typed all the same.
    const auto messages = tooltips::markupTexts();
    for (const QString &kind : kinds) {
        const QByteArray k = kind.toLatin1();
        QTest::addRow("%s-first-load", k.data()) << kind << false << u"Permission denied"_s;
        QTest::addRow("%s-after-success", k.data()) << kind << true << u"Permission denied"_s;
        for (const auto &[name, message] : messages)
            QTest::addRow("%s-message-%s", k.data(), name.constData()) << kind << false << message;
    }
}

void tst_StateButtons::loadFailure()
{
    QFETCH(QString, kind);
    QFETCH(bool, loadedBefore);
    QFETCH(QString, message);
    const Kind &k = kindOf(kind);

    Window window;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    // A stored true lets the after-success row show the set text first and lets the retry at the
    // end read true again.
    backend.setData(k.path(uid), true);
    QPushButton *button = nullptr;
    if (loadedBefore) {
        button = bound(window, k);
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->text(), k.setText);
    }
    // Only the next matching read fails, so the retry click later receives the stored value.
    backend.replyNext(flagRequests("GET", k, uid), 401, TestBackend::databaseErrorReply(message));
    if (loadedBefore)
        k.load(window, button);
    else
        button = bound(window, k);
    QTRY_VERIFY(button->isEnabled());

    QCOMPARE(button->text(), k.loadErrorText);
    QCOMPARE(tooltips::shownText(button->toolTip()), message);
    QCOMPARE(button->property(k.loadedProperty), QVariant(false));
    // Only a successful load sets the state and its look.
    if (loadedBefore) {
        QCOMPARE(button->property(k.stateProperty), QVariant(true));
        QCOMPARE(button->styleSheet(), activeSheet);
    } else {
        QVERIFY(!button->property(k.stateProperty).isValid());
        QVERIFY(button->styleSheet().isEmpty());
    }

    // A click retries the load and writes nothing.
    const int reads = backend.count(flagRequests("GET", k, uid));
    // In the error state a click reloads instead of writing.
    button->click();
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), k.loadingText);
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(backend.count(flagRequests("GET", k, uid)), reads + 1);
    QCOMPARE(backend.count(flagRequests("PUT", k, uid)), 0);
    QCOMPARE(backend.count(flagRequests("DELETE", k, uid)), 0);
    QCOMPARE(button->text(), k.setText);
    QVERIFY(button->toolTip().isEmpty());
}

void tst_StateButtons::writeAndReadBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("setAfter");
    for (const QString &kind : kinds) {
        const QByteArray k = kind.toLatin1();
        QTest::addRow("%s-set", k.data()) << kind << QJsonValue() << QByteArray("PUT") << true;
        QTest::addRow("%s-set-over-string", k.data())
            << kind << QJsonValue(u"true"_s) << QByteArray("PUT") << true;
        QTest::addRow("%s-cancel", k.data())
            << kind << QJsonValue(true) << QByteArray("DELETE") << false;
    }
}

void tst_StateButtons::writeAndReadBack()
{
    QFETCH(QString, kind);
    QFETCH(QJsonValue, stored);
    QFETCH(QByteArray, method);
    QFETCH(bool, setAfter);
    const Kind &k = kindOf(kind);

    Window window;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(k.path(uid), stored);
    QPushButton *button = bound(window, k);
    QTRY_VERIFY(button->isEnabled());
    // Leaves only the click's write and read-back in the recorded requests.
    backend.clearRequests();

    button->click();
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), k.progressText);
    QTRY_VERIFY(button->isEnabled());

    QCOMPARE(button->text(), setAfter ? k.setText : k.unsetText);
    QCOMPARE(button->styleSheet(), setAfter ? activeSheet : k.unsetSheet);
    // DELETE removes the value, so the cancel row finds no stored value at all.
    QCOMPARE(backend.data(k.path(uid)), setAfter ? QJsonValue(true) : QJsonValue());
    // The write, then the read-back.
    const QList<RecordedRequest> requests = backend.requests(flagRequests({}, k, uid));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, method);
    if (method == "PUT")
        QCOMPARE(requests.at(0).json(), QJsonValue(true));
    else
        QVERIFY(requests.at(0).body.isEmpty());
    QCOMPARE(requests.at(1).method, QByteArray("GET"));
}

void tst_StateButtons::refusedWrite_data()
{
    flagRows("set", "set-refused", "cancel-refused");
}

void tst_StateButtons::refusedWrite()
{
    QFETCH(QString, kind);
    QFETCH(bool, set);
    const Kind &k = kindOf(kind);

    MessageBoxCatcher boxes;
    Window window;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    if (set)
        backend.setData(k.path(uid), true);
    QPushButton *button = bound(window, k);
    QTRY_VERIFY(button->isEnabled());

    // Refuses the write a click would send: DELETE when the flag is set, PUT when it is not.
    backend.replyNext(flagRequests(set ? "DELETE" : "PUT", k, uid), 401,
        TestBackend::databaseErrorReply(u"Permission denied"_s));
    const int reads = backend.count(flagRequests("GET", k, uid));
    // Armed before the click that makes the window show its box.
    formdriver::expectMessageBox();
    button->click();
    QVERIFY(boxes.waitFor(1));
    const CaughtBox box = boxes.takeFirst();
    QCOMPARE(box.title, u"VOMU Firebase"_s);
    QCOMPARE(box.text, k.writeErrorPrefix + u"Permission denied"_s);

    // Read back after the box: the button shows what the database still holds.
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(backend.count(flagRequests("GET", k, uid)), reads + 1);
    // The read-back shows the value the database still holds, unchanged by the refused write.
    QCOMPARE(button->text(), set ? k.setText : k.unsetText);
    QCOMPARE(button->property(k.stateProperty), QVariant(set));
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_StateButtons::staleReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("change");
    for (const QString &kind : kinds) {
        // Two kinds, two phases and three changes make twelve rows.
        for (const bool writing : { false, true }) {
            for (const QString &change : { u"sign-out"_s, u"other-user"_s, u"deleted"_s }) {
                QTest::addRow(
                    "%s-%s-%s", qPrintable(kind), writing ? "write" : "load", qPrintable(change))
                    << kind << writing << change;
            }
        }
    }
}

void tst_StateButtons::staleReplies()
{
    QFETCH(QString, kind);
    QFETCH(bool, writing);
    QFETCH(QString, change);
    const Kind &k = kindOf(kind);

    MessageBoxCatcher boxes;
    Window window;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    // Guarded, so that after the deleted change the test can tell the button is gone.
    QPointer<QPushButton> button = bound(window, k);
    if (writing) {
        // Only the write rows wait for the load; in the load rows the first read is still out when
        // the change happens.
        QTRY_VERIFY(button->isEnabled());
        // A refused write would show a box if its reply were not dropped.
        backend.replyNext(flagRequests("PUT", k, uid), 401,
            TestBackend::databaseErrorReply(u"Permission denied"_s));
        button->click();
    }
    const QString textBefore = button->text();

    // Replies arrive only through the event loop, so the change comes first.
    if (change == u"sign-out"_s)
        window.signOut();
    else if (change == u"other-user"_s)
        window.firebase.localId = u"intruder"_s;
    else
        delete button.data();

    QVERIFY(signedin::waitForReplies(window));
    QVERIFY(boxes.boxes.isEmpty());
    // One read only: the bind's load in the load rows. In the write rows the dropped write reply
    // starts no read-back.
    QCOMPARE(backend.count(flagRequests("GET", k, uid)), 1);
    if (button) {
        QCOMPARE(button->text(), textBefore);
        QVERIFY(!button->isEnabled());
        // A click now is ignored: the user who bound the button is gone.
        button->setEnabled(true);
        button->click();
        QCOMPARE(button->text(), textBefore);
        QVERIFY(!flagRequestOut(window));
    }
}

void tst_StateButtons::signedOutDoesNothing_data()
{
    datarows::textRows("kind", kinds);
}

void tst_StateButtons::signedOutDoesNothing()
{
    QFETCH(QString, kind);
    const Kind &k = kindOf(kind);

    Window window;
    // Clears the requests although no one is signed in, so any request out after this line came
    // from the button.
    backend.clearRequests();
    QPushButton *button = bound(window, k);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), k.unsetText);
    // Both the click and a direct load are tried, and neither may change the text or send a
    // request.
    button->click();
    k.load(window, button);
    QCOMPARE(button->text(), k.unsetText);
    QVERIFY(button->isEnabled());
    QVERIFY(!flagRequestOut(window));
}

void tst_StateButtons::shownStateTranslated()
{
    Window window;
    // Set before binding, so the texts shown after the load are the English ones.
    window.language = u"en"_s;
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    QPushButton *button = bound(window, booking);
    // Nothing is stored, so the load ends on the unset text in English.
    QTRY_COMPARE(button->text(), u"▣  Book"_s);

    // The state lives in the properties, so a translated text changes nothing the click does.
    button->click();
    QTRY_COMPARE(button->text(), u"✓  Cancel booking"_s);
    // The click wrote true even though the shown text was a translation.
    QCOMPARE(backend.data(booking.path(uid)), QJsonValue(true));
}

QTEST_MAIN(tst_StateButtons)
#include "tst_statebuttons.moc"
