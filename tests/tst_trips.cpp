/*
 * Tests the trips pages: the pure filter and search helpers in records through data tables, then a
 * Window driven against TestBackend, which records, holds, releases or fails Firebase database
 * requests. Each UI test signs in a fresh account with signIn, seeds backend nodes with setData,
 * shows a page, and then checks three things: window.trips, the list rows keyed by Qt::UserRole,
 * and the order of the list reads. init wipes the backend tree and its request log before every
 * test function and data row, so only the account counter carries over. Many tests hold or delay
 * replies and change the page, the user or the search text in between. This shows that stale
 * replies and abandoned sliced fills leave no trace. Tests finish with signedin::waitForReplies so
 * that no reply outlives its window.
 */
#include "formdriver.h"
#include "messageboxes.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/records.h"
#include "window/slicedwork.h"
#include "window/window.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Active server for every sign-in; trip() defaults to the same name, so helper trips land on it
// unless a test passes another value.
const QString server = u"alpha"_s;
// Key put into window.trips before a load. If it disappears, a load replaced the trips; if it
// survives, a stale or failed reply changed nothing.
const QString sentinel = u"kept-from-before"_s;

// serverName is a QJsonValue rather than a string so that tables can store non-string values, such
// as a bool, under that field.
QJsonObject trip(const QString &destination, const QJsonValue &serverName = u"alpha"_s)
{
    return { { u"destination"_s, destination }, { u"serverName"_s, serverName } };
}

// Trips of several servers; the lists keep only those of "alpha", in any letter case.
QJsonObject publicTrips()
{
    // Under the exact, case-ignoring match the tests expect, t1, t2 and t5 are listed. t3 fails on
    // its leading blank, t4 names another server, and t6 is not an object.
    return {
        { u"t1"_s, trip(u"Roma"_s) },
        { u"t2"_s, trip(u"Parigi"_s, u"ALPHA"_s) },
        { u"t3"_s, trip(u"Oslo"_s, u" alpha"_s) },
        { u"t4"_s, trip(u"Lima"_s, u"beta"_s) },
        { u"t5"_s, trip(u"Nizza"_s) },
        { u"t6"_s, u"not a trip"_s },
    };
}

// findChild returns a single match, so the tests rely on the shown page holding one list; the
// result is null when no page or list exists.
QListWidget *tripList(Window &window)
{
    return formdriver::pageArea(window)->findChild<QListWidget *>();
}

QLineEdit *searchBox(Window &window)
{
    // The string must match the page's text character for character, or every search test gets a
    // null box.
    return formdriver::lineEdit(
        formdriver::pageArea(window), u"🔎  Cerca destinazione, data o organizzatore..."_s);
}

// Row order is kept. Rows without UserRole data, such as the empty-favourites row, yield an empty
// string.
QStringList shownKeys(const QListWidget *list)
{
    QStringList keys;
    for (int row = 0; row < list->count(); ++row)
        keys << list->item(row)->data(Qt::UserRole).toString();
    return keys;
}

// The reads that pick a list's trips, in the order they were made.
QStringList listReads(const TestBackend &backend, const QString &uid)
{
    // Only exact decoded paths count, so a read of a child such as /favorites/<uid>/t5.json is
    // ignored.
    const QStringList listPaths = { u"/publicTrips.json"_s, u"/bookings.json"_s,
        u"/favorites/"_s + uid + u".json"_s };
    QStringList reads;
    const auto requests = backend.requests({ "GET", u"firebaseio.com"_s, {} });
    for (const RecordedRequest &request : requests) {
        if (listPaths.contains(request.decodedPath()))
            reads << request.decodedPath().section(u'/', 1, 1).section(u'.', 0, 0);
    }
    return reads;
}

// Trips "Meta 0" to "Meta <count - 1>" of the active server, enough for a fill of many slices.
QJsonObject manyTrips(int count)
{
    QJsonObject result;
    for (int i = 0; i < count; ++i)
        result.insert(u"trip%1"_s.arg(i, 3, 10, QLatin1Char('0')), trip(u"Meta %1"_s.arg(i)));
    return result;
}

QList<QFrame *> cards(QListWidget *list)
{
    // A null list, such as a QPointer whose list was deleted, gives an empty result instead of a
    // dereference.
    return list ? list->findChildren<QFrame *>(u"tripCard"_s) : QList<QFrame *>();
}

// Waits while the list fills until some of its cards are in and others are still to come.
bool waitForFillUnderWay(QListWidget *list)
{
    // Polls with qWaitFor's default timeout and returns false if the fill finished or never
    // started within it.
    return QTest::qWaitFor([list] {
        const qsizetype built = cards(list).size();
        return built > 0 && built < list->count() && SlicedWork::running(list);
    });
}

QStringList sorted(QStringList list)
{
    // Takes a copy and sorts it, because QSet::values() comes in no fixed order.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// One backend serves all test functions. uid is refreshed by the tests that build node paths from
// the signed-in id.
class tst_Trips : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void serverFilter_data();
    void serverFilter();
    void selectedKeys_data();
    void selectedKeys();
    void searchRules_data();
    void searchRules();

    void listModes_data();
    void listModes();
    void pageLayout_data();
    void pageLayout();
    void searchRebuildsList();
    void emptyFavouritesRow();
    void refreshFavourites();
    void doubleClickOpensTrip();
    void staleReplies_data();
    void staleReplies();
    void favouritesSecondReadAfterUserChange();
    void replyWhileOldListLives();
    void failedLoadKeepsTrips_data();
    void failedLoadKeepsTrips();
    void emptyTripKeyNeverAddressed_data();
    void emptyTripKeyNeverAddressed();
    void fillFollowsLastText();
    void pageChangeEndsFill();
    void repliesOfAbandonedFill();

private:
    QString signIn(Window &window);
    // Signs in and shows that list of the trips of publicTrips(); null when the sign-in failed.
    QListWidget *showTripList(Window &window, const QString &page);
    // Signs in and shows "Viaggi" with 120 trips; the list once its fill is under way, or null.
    QListWidget *fillUnderWay(Window &window);

    // Cleared by init before each test function and each data row, so seeded nodes never leak
    // between rows.
    TestBackend backend;
    // Id returned by the last signIn a test stored. It builds favorites/<uid> and bookings paths
    // and the path list in listReads.
    QString uid;
    // Never reset, so emails stay unique across the whole run, including data rows.
    int accounts = 0;
};

// Every call makes a new account, so rows of one table never share a user.
QString tst_Trips::signIn(Window &window)
{
    const QString email = u"user%1@example.com"_s.arg(++accounts);
    return signedin::signIn(window, backend, email, true, server);
}

QListWidget *tst_Trips::showTripList(Window &window, const QString &page)
{
    if (signIn(window).isEmpty())
        return nullptr;
    // Seeded after sign-in and before showPage, so the page's first read already finds the trips.
    backend.setData(u"publicTrips"_s, publicTrips());
    window.showPage(page);
    return tripList(window);
}

QListWidget *tst_Trips::fillUnderWay(Window &window)
{
    window.show();
    if (signIn(window).isEmpty())
        return nullptr;
    backend.setData(u"publicTrips"_s, manyTrips(120));
    window.showPage(u"Viaggi"_s);
    QListWidget *list = tripList(window);
    // All 120 rows appear before any card. The second wait needs a partly built set of cards, so a
    // fill that finished before the check yields null.
    const bool filling =
        QTest::qWaitFor([list] { return list->count() == 120; }) && waitForFillUnderWay(list);
    return filling ? list : nullptr;
}

void tst_Trips::init()
{
    // Writes a null value at the empty path. Together with clearRequests, no data or recorded
    // request from the previous test survives.
    backend.setData({}, QJsonValue());
    backend.clearRequests();
}

void tst_Trips::serverFilter_data()
{
    QTest::addColumn<QJsonValue>("trip");
    QTest::addColumn<bool>("listed");
    // Each row is checked through both the single-trip predicate and serverTrips, which must
    // agree.
    QTest::newRow("same") << QJsonValue(trip(u"Roma"_s)) << true;
    QTest::newRow("other-case") << QJsonValue(trip(u"Roma"_s, u"AlPhA"_s)) << true;
    // Blanks are never trimmed: " alpha" and "alpha " fail while "AlPhA" passes, and a prefix
    // match such as "alphabet" is not enough.
    QTest::newRow("leading-blank") << QJsonValue(trip(u"Roma"_s, u" alpha"_s)) << false;
    QTest::newRow("trailing-blank") << QJsonValue(trip(u"Roma"_s, u"alpha "_s)) << false;
    QTest::newRow("other-server") << QJsonValue(trip(u"Roma"_s, u"alphabet"_s)) << false;
    QTest::newRow("no-server") << QJsonValue(QJsonObject { { u"destination"_s, u"Roma"_s } })
                               << false;
    // A non-string serverName is never listed, not even true, and neither is a bare string or an
    // array holding the server name.
    QTest::newRow("server-bool") << QJsonValue(trip(u"Roma"_s, true)) << false;
    QTest::newRow("not-an-object") << QJsonValue(u"alpha"_s) << false;
    QTest::newRow("array") << QJsonValue(QJsonArray { u"alpha"_s }) << false;
}

void tst_Trips::serverFilter()
{
    QFETCH(QJsonValue, trip);
    QFETCH(bool, listed);
    QCOMPARE(records::tripOnServer(trip, server), listed);
    const QJsonObject all { { u"k"_s, trip } };
    // Wrapping the trip under key "k" checks that serverTrips keeps or drops the entry exactly as
    // tripOnServer decides.
    QCOMPARE(records::serverTrips(all, server).contains(u"k"_s), listed);
}

void tst_Trips::selectedKeys_data()
{
    QTest::addColumn<bool>("bookings");
    QTest::addColumn<QJsonValue>("node");
    QTest::addColumn<QStringList>("keys");

    // For favourites only a JSON true selects a key. The string "true", the number 1 and nested
    // objects are dropped.
    QTest::newRow("favourites-only-true")
        << false
        << QJsonValue(QJsonObject { { u"a"_s, true }, { u"b"_s, false }, { u"c"_s, u"true"_s },
               { u"d"_s, 1 }, { u"e"_s, QJsonObject { { u"x"_s, true } } } })
        << QStringList { u"a"_s };
    // A missing or non-object favourites node selects nothing.
    QTest::newRow("favourites-missing") << false << QJsonValue() << QStringList {};
    QTest::newRow("favourites-not-object") << false << QJsonValue(true) << QStringList {};
    // A booking counts when the trip's object holds the user's key with any value, false and null
    // included. The key match is case sensitive, so "ME" fails, and non-object entries are
    // skipped.
    QTest::newRow("bookings-membership-any-value")
        << true
        << QJsonValue(QJsonObject { { u"a"_s, QJsonObject { { u"me"_s, true } } },
               { u"b"_s, QJsonObject { { u"me"_s, false } } },
               { u"c"_s, QJsonObject { { u"me"_s, QJsonValue::Null } } },
               { u"d"_s, QJsonObject { { u"someone"_s, true } } },
               { u"e"_s, QJsonObject { { u"ME"_s, true } } }, { u"f"_s, u"me"_s },
               { u"g"_s, QJsonArray { u"me"_s } } })
        << QStringList { u"a"_s, u"b"_s, u"c"_s };
    QTest::newRow("bookings-missing") << true << QJsonValue() << QStringList {};
}

void tst_Trips::selectedKeys()
{
    QFETCH(bool, bookings);
    QFETCH(QJsonValue, node);
    QFETCH(QStringList, keys);
    const QSet<QString> found =
        bookings ? records::bookedTripKeys(node, u"me"_s) : records::favoriteTripKeys(node);
    QCOMPARE(sorted(found.values()), keys);

    // Selection keeps those trips that exist, whatever else the object holds.
    const QJsonObject trips { { u"a"_s, trip(u"A"_s) }, { u"z"_s, trip(u"Z"_s) } };
    // The selected keys may name trips absent from the object (b, c) while "z" is never selected,
    // so the result is either {a} or empty.
    const QJsonObject selected = records::selectTrips(trips, found);
    QCOMPARE(selected.keys(), keys.contains(u"a"_s) ? QStringList { u"a"_s } : QStringList {});
}

void tst_Trips::searchRules_data()
{
    QTest::addColumn<QJsonObject>("trip");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("found");

    // The expectations show that destination, start date, price and organiser are searched, while
    // end date and description are not.
    const QJsonObject rome { { u"destination"_s, u"roma"_s }, { u"startDate"_s, u"2025-05-01"_s },
        { u"endDate"_s, u"2025-05-09"_s }, { u"description"_s, u"Colosseo"_s },
        { u"pricePP"_s, 1200 }, { u"serverName"_s, u"Alpha"_s } };
    QTest::newRow("capitals") << rome << u"ROMA"_s << true;
    QTest::newRow("empty") << rome << QString() << true;
    // The rows expect the text, ignoring case, to be found as one piece. Two spaces sit between
    // destination and start date, so "roma  2025" and "  " are found while "roma 2025" is not.
    QTest::newRow("two-spaces-separator") << rome << u"  "_s << true;
    QTest::newRow("across-separator") << rome << u"roma  2025"_s << true;
    QTest::newRow("one-space-is-not-separator") << rome << u"roma 2025"_s << false;
    QTest::newRow("start-date") << rome << u"05-01"_s << true;
    QTest::newRow("end-date-not-searched") << rome << u"05-09"_s << false;
    QTest::newRow("description-not-searched") << rome << u"colosseo"_s << false;
    QTest::newRow("numeric-price") << rome << u"1200"_s << true;
    // Spaces are kept as typed, so a leading or trailing blank makes an otherwise matching text
    // fail.
    QTest::newRow("trailing-space-counts") << rome << u"1200 "_s << false;
    QTest::newRow("leading-space-counts") << rome << u" roma"_s << false;
    QTest::newRow("organiser") << rome << u"alp"_s << true;
    // The organiser is matched on its own: text running from the price into the organiser is not
    // found.
    QTest::newRow("not-across-organiser") << rome << u"1200  alpha"_s << false;
    // Price is searched in the text form the table shows, 1234567 as "1.23457e+06", so its raw
    // digits are not found.
    QTest::newRow("price-in-field-form")
        << QJsonObject { { u"pricePP"_s, 1234567 } } << u"1.23457e+06"_s << true;
    QTest::newRow("raw-digits-of-big-price")
        << QJsonObject { { u"pricePP"_s, 1234567 } } << u"1234567"_s << false;
    // A numeric destination is searched as its number text, while a bool destination behaves as
    // empty text.
    QTest::newRow("number-destination")
        << QJsonObject { { u"destination"_s, 12.5 } } << u"12.5"_s << true;
    QTest::newRow("bool-destination-empty")
        << QJsonObject { { u"destination"_s, true } } << u"true"_s << false;
}

void tst_Trips::searchRules()
{
    QFETCH(QJsonObject, trip);
    QFETCH(QString, search);
    QFETCH(bool, found);
    QCOMPARE(records::tripMatchesSearch(trip, search), found);
}

void tst_Trips::listModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonValue>("favorites");
    QTest::addColumn<QJsonValue>("bookings"); // "me" stands for the signed-in user id
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("reads");

    // Expected reads in order: the selection node first, then publicTrips.
    const QStringList twoReadsFav = { u"favorites"_s, u"publicTrips"_s };
    const QStringList twoReadsBook = { u"bookings"_s, u"publicTrips"_s };

    // "Viaggi" reads publicTrips alone and lists t1, t2 and t5 in key order.
    QTest::newRow("trips-of-server-any-case")
        << u"Viaggi"_s << QJsonValue() << QJsonValue() << QStringList { u"t1"_s, u"t2"_s, u"t5"_s }
        << QStringList { u"publicTrips"_s };
    // Of the true favourites only t1 is on alpha. t3 and t4 are elsewhere, "gone" is not a trip,
    // and t2 and t5 are not true.
    QTest::newRow("favourites-only-true")
        << u"Preferiti"_s
        << QJsonValue(QJsonObject { { u"t1"_s, true }, { u"t2"_s, u"true"_s }, { u"t3"_s, true },
               { u"t4"_s, true }, { u"t5"_s, 1 }, { u"gone"_s, true } })
        << QJsonValue() << QStringList { u"t1"_s } << twoReadsFav;
    // When no favourite is selected, publicTrips is never read. Bookings read it even when none
    // exist, as the last row expects.
    QTest::newRow("favourites-all-false")
        << u"Preferiti"_s << QJsonValue(QJsonObject { { u"t1"_s, false } }) << QJsonValue()
        << QStringList {} << QStringList { u"favorites"_s };
    QTest::newRow("favourites-missing") << u"Preferiti"_s << QJsonValue() << QJsonValue()
                                        << QStringList {} << QStringList { u"favorites"_s };
    // t2 is listed despite the stored false. t4 is booked but on another server, and t5 holds only
    // another user.
    QTest::newRow("bookings-stored-false-listed")
        << u"Prenotazioni"_s << QJsonValue()
        << QJsonValue(QJsonObject { { u"t1"_s, QJsonObject { { u"me"_s, true } } },
               { u"t2"_s, QJsonObject { { u"me"_s, false } } },
               { u"t4"_s, QJsonObject { { u"me"_s, true } } },
               { u"t5"_s, QJsonObject { { u"someone"_s, true } } } })
        << QStringList { u"t1"_s, u"t2"_s } << twoReadsBook;
    QTest::newRow("bookings-none-still-reads-trips")
        << u"Prenotazioni"_s << QJsonValue() << QJsonValue() << QStringList {} << twoReadsBook;
}

void tst_Trips::listModes()
{
    QFETCH(QString, mode);
    QFETCH(QJsonValue, favorites);
    QFETCH(QJsonValue, bookings);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, reads);

    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    backend.setData(u"favorites/"_s + uid, favorites);
    // The bookings node is keyed by the real user id.
    QJsonObject bookingsNode;
    // Rewrites each "me" key to the real uid and keeps other keys, so {t1:{me:true}} becomes
    // {t1:{<uid>:true}}.
    const QJsonObject stored = bookings.toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        QJsonObject users;
        const QJsonObject byUser = it.value().toObject();
        for (auto user = byUser.begin(); user != byUser.end(); ++user)
            users.insert(user.key() == u"me"_s ? uid : user.key(), user.value());
        bookingsNode.insert(it.key(), users);
    }
    backend.setData(u"bookings"_s, bookingsNode);
    // Cleared after sign-in and seeding, so listReads sees only the reads made by showPage.
    backend.clearRequests();

    window.trips.insert(sentinel, trip(u"Vecchio"_s));
    window.showPage(mode);
    QCOMPARE(window.currentPage, mode);
    // The sentinel vanishing shows the load replaced window.trips. waitForReplies then lets the
    // remaining requests finish before the checks.
    QTRY_VERIFY(!window.trips.contains(sentinel));
    QVERIFY(signedin::waitForReplies(window));

    QCOMPARE(window.trips.keys(), keys);
    QListWidget *list = tripList(window);
    QVERIFY(list);
    // Empty favourites show one placeholder row instead of none, so only the count is compared.
    if (mode == u"Preferiti"_s && keys.isEmpty()) {
        QCOMPARE(list->count(), 1);
    } else {
        QCOMPARE(shownKeys(list), keys);
    }
    QCOMPARE(listReads(backend, uid), reads);
}

void tst_Trips::pageLayout_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("refreshButton");
    // Trips and bookings share a subtitle and have no tooltip. Only favourites carry the
    // double-click tooltip and the refresh button.
    QTest::newRow("trips") << u"Viaggi"_s << u"Server attivo: <b>alpha</b>"_s << QString() << false;
    QTest::newRow("bookings") << u"Prenotazioni"_s << u"Server attivo: <b>alpha</b>"_s << QString()
                              << false;
    QTest::newRow("favourites") << u"Preferiti"_s
                                << u"I viaggi salvati tra i preferiti del server <b>alpha</b>"_s
                                << u"Doppio clic su un viaggio per aprire i dettagli"_s << true;
}

void tst_Trips::pageLayout()
{
    QFETCH(QString, mode);
    QFETCH(QString, subtitle);
    QFETCH(QString, toolTip);
    QFETCH(bool, refreshButton);

    Window window;
    QVERIFY(!signIn(window).isEmpty());
    // A server id is shown as typed, never as markup.
    window.activeServer = u"<b>alpha</b>"_s;
    window.showPage(mode);
    QWidget *page = formdriver::pageArea(window);
    QLabel *subtitleLabel = nullptr;
    const auto labels = page->findChildren<QLabel *>();
    // If several labels were named "subtitle", the last one found would be checked.
    for (QLabel *candidate : labels) {
        if (candidate->objectName() == u"subtitle"_s)
            subtitleLabel = candidate;
    }
    QVERIFY(subtitleLabel);
    // The expected text holds the tags literally, and the plain-text format keeps them from being
    // rendered.
    QCOMPARE(subtitleLabel->text(), subtitle);
    QCOMPARE(subtitleLabel->textFormat(), Qt::PlainText);
    QVERIFY(searchBox(window));
    QCOMPARE(tripList(window)->toolTip(), toolTip);
    QCOMPARE(formdriver::pushButton(page, u"Aggiorna preferiti"_s) != nullptr, refreshButton);
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::searchRebuildsList()
{
    Window window;
    QVERIFY(!signIn(window).isEmpty());
    backend.setData(u"publicTrips"_s,
        QJsonObject { { u"b"_s, trip(u"Roma"_s) }, { u"a"_s, trip(u"Romagna"_s) },
            { u"c"_s, trip(u"Oslo"_s) }, { u"B"_s, trip(u"Bari"_s) } });
    // Holding the publicTrips read lets the page appear before any trip data exists.
    backend.hold({ "GET", u"firebaseio.com"_s, u"/publicTrips"_s });
    window.showPage(u"Viaggi"_s);
    QVERIFY(backend.waitForHeld());

    // Before the load the search box filters nothing.
    QLineEdit *search = searchBox(window);
    // Typing before the load leaves zero rows: the search has nothing to filter yet.
    QTest::keyClicks(search, u"rom"_s);
    QCOMPARE(tripList(window)->count(), 0);
    search->clear();

    backend.release();
    // Once released, the four trips fill the list unfiltered, because the box was cleared.
    QTRY_COMPARE(tripList(window)->count(), 4);
    // Ascending key order, capitals first.
    QCOMPARE(shownKeys(tripList(window)), (QStringList { u"B"_s, u"a"_s, u"b"_s, u"c"_s }));

    QTest::keyClicks(search, u"ROM"_s);
    // "ROM" matches Roma and Romagna regardless of case.
    QCOMPARE(shownKeys(tripList(window)), (QStringList { u"a"_s, u"b"_s }));
    // The added space makes "ROM ", which no trip text contains.
    QTest::keyClick(search, Qt::Key_Space);
    QCOMPARE(shownKeys(tripList(window)), QStringList {});
    search->setText(u"  "_s);
    // Two spaces alone match everything, bringing back all four rows in key order.
    QCOMPARE(shownKeys(tripList(window)), (QStringList { u"B"_s, u"a"_s, u"b"_s, u"c"_s }));
    // Once filled, every row carries its card, 212 pixels high.
    QListWidget *list = tripList(window);
    // Waits for the sliced fill to end before expecting a widget on every row.
    QTRY_VERIFY(!SlicedWork::running(list));
    for (int row = 0; row < list->count(); ++row) {
        QCOMPARE(list->item(row)->sizeHint(), QSize(0, 212));
        QVERIFY(list->itemWidget(list->item(row)));
    }
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::emptyFavouritesRow()
{
    Window window;
    // A fresh account has no favourites node, so the page shows its placeholder row.
    QListWidget *list = showTripList(window, u"Preferiti"_s);
    QVERIFY(list);
    QTRY_COMPARE(list->count(), 1);
    QListWidgetItem *row = list->item(0);
    QCOMPARE(row->text(),
        u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s);
    // The placeholder is inert: no flags, no card and no trip key.
    QCOMPARE(row->flags(), Qt::NoItemFlags);
    QVERIFY(!list->itemWidget(row));
    QVERIFY(!row->data(Qt::UserRole).isValid());

    // Any typed text removes the placeholder. Clearing the box does not bring it back; the list
    // stays at zero rows.
    QTest::keyClicks(searchBox(window), u"x"_s);
    QCOMPARE(list->count(), 0);
    searchBox(window)->clear();
    QCOMPARE(list->count(), 0);
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::refreshFavourites()
{
    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    window.showPage(u"Preferiti"_s);
    QTRY_COMPARE(tripList(window)->count(), 1);
    QVERIFY(signedin::waitForReplies(window));

    // Writes t5 straight under the user's favourites. Clearing requests afterwards makes listReads
    // count only the refresh.
    backend.setData(u"favorites/"_s + uid + u"/t5"_s, true);
    backend.clearRequests();
    formdriver::click(
        formdriver::pushButton(formdriver::pageArea(window), u"Aggiorna preferiti"_s));
    formdriver::dropOldPages();
    QTRY_COMPARE(shownKeys(tripList(window)), QStringList { u"t5"_s });
    // The refresh repeats the full load: favorites first, then publicTrips.
    QCOMPARE(listReads(backend, uid), (QStringList { u"favorites"_s, u"publicTrips"_s }));
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::doubleClickOpensTrip()
{
    Window window;
    QListWidget *list = showTripList(window, u"Viaggi"_s);
    QVERIFY(list);
    // Rows are t1, t2, t5, so row 1 is t2.
    QTRY_COMPARE(list->count(), 3);
    // Emitting the signal directly skips real mouse input. The trip is expected to become current
    // without a page change.
    emit list->itemDoubleClicked(list->item(1));
    QCOMPARE(window.currentTripKey, u"t2"_s);
    QCOMPARE(window.currentPage, u"Viaggi"_s);
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::staleReplies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("change");
    // Each row changes state after the reads are sent but before any reply is handled.
    QTest::newRow("trips-page-left") << u"Viaggi"_s << u"leave"_s;
    QTest::newRow("trips-detail-page-shown") << u"Viaggi"_s << u"detail"_s;
    QTest::newRow("trips-signed-out") << u"Viaggi"_s << u"sign-out"_s;
    QTest::newRow("bookings-page-left") << u"Prenotazioni"_s << u"leave"_s;
    QTest::newRow("bookings-detail-page-shown") << u"Prenotazioni"_s << u"detail"_s;
    QTest::newRow("favourites-page-left") << u"Preferiti"_s << u"leave"_s;
    QTest::newRow("favourites-other-user") << u"Preferiti"_s << u"other-user"_s;
    QTest::newRow("favourites-detail-page-shown") << u"Preferiti"_s << u"detail"_s;
}

void tst_Trips::staleReplies()
{
    QFETCH(QString, mode);
    QFETCH(QString, change);

    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"t1"_s, true } });
    // With a favourite and a booking on t1, every mode would list t1 if its replies were applied.
    backend.setData(u"bookings/t1/"_s + uid, true);
    window.trips.insert(sentinel, trip(u"Vecchio"_s));

    window.showPage(mode);
    // A QPointer, because the change may delete the list before the checks.
    const QPointer<QListWidget> list = tripList(window);
    // Replies arrive only through the event loop, so the change below comes first.
    if (change == u"leave"_s)
        window.showPage(u"Home"_s);
    else if (change == u"detail"_s)
        window.showTrip(sentinel);
    else if (change == u"sign-out"_s)
        window.signOut();
    else
        window.firebase.localId = u"someone-else"_s;

    QVERIFY(signedin::waitForReplies(window));
    // Sign-out clears the trips itself. In every other case the sentinel alone remains, so no
    // stale reply replaced them.
    if (change == u"sign-out"_s)
        QVERIFY(window.trips.isEmpty());
    else
        QCOMPARE(window.trips.keys(), QStringList { sentinel });
    // If the list survived the change, it must still hold no rows.
    if (list)
        QCOMPARE(list->count(), 0);
}

void tst_Trips::favouritesSecondReadAfterUserChange()
{
    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"t1"_s, true } });
    window.trips.insert(sentinel, trip(u"Vecchio"_s));

    // Holding the publicTrips read lets the favourites read finish first, so the user change lands
    // between the two reads.
    backend.hold({ "GET", u"firebaseio.com"_s, u"/publicTrips"_s });
    window.showPage(u"Preferiti"_s);
    QVERIFY(backend.waitForHeld());
    window.firebase.localId = u"someone-else"_s;
    backend.release();
    QVERIFY(signedin::waitForReplies(window));
    // The second reply, arriving for another user, must leave the old trips and an empty list.
    QCOMPARE(window.trips.keys(), QStringList { sentinel });
    QCOMPARE(tripList(window)->count(), 0);
}

void tst_Trips::replyWhileOldListLives()
{
    Window window;
    QVERIFY(!signIn(window).isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    window.trips.insert(sentinel, trip(u"Vecchio"_s));
    window.showPage(u"Viaggi"_s);
    const QPointer<QListWidget> list = tripList(window);

    bool checked = false;
    // A zero timer runs once showPage has returned, before the trips reply is handled.
    QTimer::singleShot(0, &window, [&] {
        window.showTrip(sentinel);
        // A nested loop, as a modal box runs one: the old page, only scheduled for deletion
        // at the outer level, lives on while the trips reply arrives under the same page key.
        QEventLoop nested;
        connect(&window.firebase.network, &QNetworkAccessManager::finished, &nested,
            [&nested](QNetworkReply *reply) {
                if (reply->url().path() == u"/publicTrips.json"_s)
                    QTimer::singleShot(0, &nested, &QEventLoop::quit);
            });
        // Upper bound, so a reply that never comes cannot keep the nested loop running.
        QTimer::singleShot(5000, &nested, &QEventLoop::quit);
        nested.exec();
        // Set inside the nested loop while the old list may still exist, then awaited from
        // outside.
        checked = list && list->count() == 0 && window.trips.keys() == QStringList { sentinel };
    });
    QTRY_VERIFY(checked);
    QVERIFY(signedin::waitForReplies(window));
}

void tst_Trips::failedLoadKeepsTrips_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("denied");
    QTest::addColumn<bool>("leavePage");
    QTest::addColumn<bool>("boxShown");

    // Errors are expected in a box while the page is open. After leaving, only a failed bookings
    // first read still shows one.
    QTest::newRow("trips") << u"Viaggi"_s << u"publicTrips"_s << false << true;
    QTest::newRow("favourites-first-read") << u"Preferiti"_s << u"favorites"_s << false << true;
    QTest::newRow("favourites-second-read") << u"Preferiti"_s << u"publicTrips"_s << false << true;
    QTest::newRow("bookings-first-read") << u"Prenotazioni"_s << u"bookings"_s << false << true;
    QTest::newRow("bookings-second-read") << u"Prenotazioni"_s << u"publicTrips"_s << false << true;
    QTest::newRow("trips-page-left") << u"Viaggi"_s << u"publicTrips"_s << true << false;
    QTest::newRow("favourites-page-left") << u"Preferiti"_s << u"favorites"_s << true << false;
    QTest::newRow("bookings-first-read-page-left")
        << u"Prenotazioni"_s << u"bookings"_s << true << true;
    QTest::newRow("bookings-second-read-page-left")
        << u"Prenotazioni"_s << u"publicTrips"_s << true << false;
}

void tst_Trips::failedLoadKeepsTrips()
{
    QFETCH(QString, mode);
    QFETCH(QString, denied);
    QFETCH(bool, leavePage);
    QFETCH(bool, boxShown);

    MessageBoxCatcher boxes;
    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    backend.setData(u"publicTrips"_s, publicTrips());
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"t1"_s, true } });
    backend.setData(u"bookings/t1/"_s + uid, true);
    // The next matching GET gets 401 with a database error body. A prefix such as "/favorites"
    // selects the read under test.
    backend.replyNext({ "GET", u"firebaseio.com"_s, u'/' + denied }, 401,
        TestBackend::databaseErrorReply(u"Permission denied"_s));
    window.trips.insert(sentinel, trip(u"Vecchio"_s));

    // Registered before the page is shown, ahead of the failing read.
    if (boxShown)
        formdriver::expectMessageBox();
    window.showPage(mode);
    if (leavePage)
        window.showPage(u"Home"_s);
    QVERIFY(signedin::waitForReplies(window));
    if (boxShown) {
        QVERIFY(boxes.waitFor(1));
        const CaughtBox box = boxes.takeFirst();
        QCOMPARE(box.title, u"VOMU Firebase"_s);
        // The box must contain the server's error text, shown as plain text.
        QVERIFY2(box.text.contains(u"Permission denied"_s), qPrintable(box.text));
        QCOMPARE(box.textFormat, Qt::PlainText);
    }
    // After the expected box is taken, no other box may remain.
    QVERIFY(boxes.boxes.isEmpty());
    // A failed read keeps the old trips instead of replacing them.
    QCOMPARE(window.trips.keys(), QStringList { sentinel });

    if (!leavePage) {
        // The list stays empty and the search box stays unconnected.
        QCOMPARE(tripList(window)->count(), 0);
        // Typing into the search box of a failed load must not bring up any rows.
        QTest::keyClicks(searchBox(window), u"vec"_s);
        QCOMPARE(tripList(window)->count(), 0);
    }
}

void tst_Trips::emptyTripKeyNeverAddressed_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("trip-card") << u"card"_s;
    QTest::newRow("detail-page") << u"detail"_s;
    QTest::newRow("chat-page") << u"chat"_s;
}

void tst_Trips::emptyTripKeyNeverAddressed()
{
    QFETCH(QString, where);

    Window window;
    uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    QJsonObject trips = publicTrips();
    // A trip stored under an empty key, which must be listed but never used to build a path.
    trips.insert(QString(), trip(u"Senza chiave"_s));
    backend.setData(u"publicTrips"_s, trips);
    // The nodes that paths of an empty trip key would fall onto with the key dropped.
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"t1"_s, true } });
    // A node keyed by uid, where a booking path would land if the empty segment were dropped.
    backend.setData(u"bookings"_s, QJsonObject { { uid, QJsonObject { { u"x"_s, 1 } } } });
    // Snapshot of the whole tree; the final check needs it unchanged, meaning nothing was written.
    const QJsonValue tree = backend.data();
    window.showPage(u"Viaggi"_s);
    QTRY_VERIFY(window.trips.contains(QString()));
    QVERIFY(signedin::waitForReplies(window));
    formdriver::dropOldPages();

    QWidget *buttons = nullptr;
    if (where == u"card"_s) {
        QListWidget *list = tripList(window);
        QVERIFY(list);
        // The keyless trip's row is found by its empty UserRole value.
        const int row = int(shownKeys(list).indexOf(QString()));
        QVERIFY(row >= 0);
        buttons = list->itemWidget(list->item(row));
    } else {
        // Opens the detail page for the empty key, which must stay current.
        window.showTrip(QString());
        formdriver::dropOldPages();
        QCOMPARE(window.currentTripKey, QString());
        if (where == u"chat"_s)
            window.showPage(u"Chat"_s);
        QVERIFY(signedin::waitForReplies(window));
        buttons = formdriver::pageArea(window);
    }
    QVERIFY(buttons);
    // The flags cannot be read for such a trip, and pressing the buttons writes nothing.
    if (where != u"chat"_s) {
        // The flags cannot be read, so the error texts show. Each click must still issue no write.
        for (const QString &text :
            { u"Errore prenotazione - riprova"_s, u"Errore preferiti - riprova"_s }) {
            QPushButton *button = formdriver::pushButton(buttons, text);
            QVERIFY2(button, qPrintable(text));
            formdriver::click(button);
            QVERIFY(signedin::waitForReplies(window));
        }
    }

    // Paths that an empty key would collapse onto. None may appear in any request, whatever its
    // method.
    const QStringList collapsed = { u"/bookings/"_s + uid + u".json"_s,
        u"/favorites/"_s + uid + u".json"_s, u"/tripChats/messages.json"_s };
    const auto requests = backend.requests({ {}, u"firebaseio.com"_s, {} });
    for (const RecordedRequest &request : requests)
        QVERIFY2(!collapsed.contains(request.decodedPath()), qPrintable(request.decodedPath()));
    QCOMPARE(backend.data(), tree);
}

// Keys typed while the list fills: every keystroke rebuilds the list at once, the fill follows
// the last text, and the cards of the abandoned rows go.
void tst_Trips::fillFollowsLastText()
{
    Window window;
    QListWidget *list = fillUnderWay(window);
    QVERIFY(list);

    QLineEdit *search = searchBox(window);
    // The rows for "1" appear synchronously, before any card for them is built.
    QTest::keyClick(search, Qt::Key_1);
    // At once: the rows of the text typed, before any card of theirs.
    QCOMPARE(list->count(), 39); // Meta 1, 10 to 19, 21, 31, ... 91, 100 to 119
    QVERIFY(waitForFillUnderWay(list));
    // "15" leaves Meta 15 and Meta 115, listed as trip015 and trip115.
    QTest::keyClick(search, Qt::Key_5);
    QCOMPARE(shownKeys(list), (QStringList { u"trip015"_s, u"trip115"_s }));

    // The longer timeout leaves room for every card read of the final fill.
    QVERIFY(signedin::waitForReplies(window, 30000));
    const QStringList titles = { u"Meta 15"_s, u"Meta 115"_s };
    for (int row = 0; row < list->count(); ++row) {
        QWidget *card = list->itemWidget(list->item(row));
        QVERIFY(card && card->isVisible());
        QVERIFY(formdriver::pushButton(card, u"▣  Prenota"_s));
        const auto labels = card->findChildren<QLabel *>();
        // Each card must show its own trip's title, matched by row order.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
            [&](const QLabel *label) { return label->text() == titles.at(row); }));
    }
    // Only the cards of the rows shown are left.
    QCOMPARE(cards(list).size(), 2);
}

// Another page ends the fill at once: no card is made for the list left behind.
void tst_Trips::pageChangeEndsFill()
{
    Window window;
    const QPointer<QListWidget> list = fillUnderWay(window);
    QVERIFY(list);
    // Number of cards built when the page changes; it must never grow afterwards.
    const qsizetype built = cards(list).size();

    window.showPage(u"Inbox"_s);
    // Checks over up to five event-loop turns, stopping early once the list is deleted.
    for (int turn = 0; turn < 5 && list; ++turn) {
        QCOMPARE(cards(list).size(), built);
        QCoreApplication::processEvents();
    }
    // The old list is eventually deleted along with its page.
    QTRY_VERIFY(!list);
    QVERIFY(signedin::waitForReplies(window, 30000));
}

// The state replies of a fill that a keystroke abandoned come while the new cards wait for
// theirs: the new cards show their own states, and the old ones go.
void tst_Trips::repliesOfAbandonedFill()
{
    Window window;
    window.show();
    const QString uid = signIn(window);
    QVERIFY(!uid.isEmpty());
    // Three trips, with only trip001 booked by this user.
    backend.setData(u"publicTrips"_s, manyTrips(3));
    backend.setData(u"bookings/trip001/"_s + uid, true);
    const RequestMatch bookingReads { "GET", u"firebaseio.com"_s, u"/bookings/"_s };
    // Every bookings read is held. Each card makes one, so three are held before the keystroke.
    backend.hold(bookingReads);
    window.showPage(u"Viaggi"_s);
    QListWidget *list = tripList(window);
    QVERIFY(backend.waitForHeld(3));
    // Old cards are tracked by QPointer so that their deletion can be observed.
    const QList<QPointer<QFrame>> old = [&list] {
        QList<QPointer<QFrame>> result;
        const auto built = cards(list);
        for (QFrame *card : built)
            result << card;
        return result;
    }();
    QCOMPARE(old.size(), 3);

    // A blank matches every trip: the same rows, new cards with reads of their own.
    QTest::keyClick(searchBox(window), Qt::Key_Space);
    // The rebuild adds three new held reads, six in total.
    QVERIFY(backend.waitForHeld(6));
    // Releasing all of them lets old and new replies arrive in the same turn.
    backend.release(bookingReads);
    QVERIFY(signedin::waitForReplies(window, 30000));
    QTRY_VERIFY(std::none_of(
        old.cbegin(), old.cend(), [](const QPointer<QFrame> &card) { return bool(card); }));
    QCOMPARE(cards(list).size(), 3);
    for (int row = 0; row < list->count(); ++row) {
        QWidget *card = list->itemWidget(list->item(row));
        QVERIFY(card && card->isVisible());
        // Row 1 is trip001, the booked one. The failure message lists the shown keys.
        QVERIFY2(
            formdriver::pushButton(card, row == 1 ? u"✓  Annulla prenotazione"_s : u"▣  Prenota"_s),
            qPrintable(shownKeys(list).join(u',')));
    }
}

// Q_OBJECT sits in this source file, so its moc output is included at the end.
QTEST_MAIN(tst_Trips)
#include "tst_trips.moc"
