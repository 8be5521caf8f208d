// Cost of the "Viaggi" list on a shown window, for 50, 200 and 1000 trips on the test backend,
// each against a floor: the same cards with their loaded style sheets, built the cheapest way
// into the same list (rows first, each card given its row's place, viewport updates held), with
// no request, no translation pass and no state load.
//
// For each size, in Italian and in English: the list filled (trips reply handed over until its
// handler returned), the list settled (until every card's two state reads have come back and the
// window is idle again), the time spent in deferred translation passes meanwhile; one search
// keystroke at 200 trips. Then, in fresh processes (the benchmark runs itself again), the first
// 1000-trip list and the peak memory, as the difference between a process that shows the list
// and one that shows the same page empty. The test backend answers in the same thread, so its
// work counts in the list's figures: it is shown, and each ratio is also given without it.
// Prints figures and ratios against the goals; never fails on time.

#include "benchclock.h"
#include "offscreenwarnings.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/cardlist.h"
#include "window/slicedwork.h"
#include "window/window.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QString server = QStringLiteral("alpha");

QJsonObject trips(int size)
{
    QJsonObject result;
    for (int i = 0; i < size; ++i) {
        result.insert(QStringLiteral("trip%1").arg(i, 5, 10, QLatin1Char('0')),
            QJsonObject {
                { QStringLiteral("destination"), QStringLiteral("Destinazione %1").arg(i) },
                { QStringLiteral("serverName"), server },
                { QStringLiteral("startDate"), QStringLiteral("2025-06-01") },
                { QStringLiteral("endDate"), QStringLiteral("2025-06-08") },
                { QStringLiteral("description"),
                    QStringLiteral("Una settimana tra musei, mercati e cene in compagnia.") },
                { QStringLiteral("pricePP"), 890 + i } });
    }
    // Trips of another server, which the list drops.
    for (int i = 0; i < size / 4; ++i) {
        result.insert(QStringLiteral("other%1").arg(i),
            QJsonObject { { QStringLiteral("destination"), QStringLiteral("Altrove") },
                { QStringLiteral("serverName"), QStringLiteral("beta") } });
    }
    return result;
}

// Times two kinds of work on the GUI thread: the window's deferred calls, which in these
// scenarios are only its translation passes, and the test backend's sockets, which answer in
// this thread too (the client's own sockets live in the network access thread).
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        qint64 *counter = nullptr;
        // Every thread's events come here; only the GUI thread's are timed.
        if (nested == 0 && window && QThread::currentThread() == thread()) {
            if (receiver == window && event->type() == QEvent::MetaCall)
                counter = &translationNs;
            else if (ofBackend(receiver))
                counter = &backendNs;
        }
        if (!counter)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        ++nested;
        const bool result = QApplication::notify(receiver, event);
        --nested;
        *counter += clock.nsecsElapsed();
        return result;
    }

    void reset() { translationNs = backendNs = 0; }

    const QObject *window = nullptr;
    qint64 translationNs = 0;
    qint64 backendNs = 0;

private:
    static bool ofBackend(const QObject *receiver)
    {
        for (const QObject *up = receiver; up; up = up->parent()) {
            if (qobject_cast<const QAbstractSocket *>(up) || qobject_cast<const QTcpServer *>(up))
                return true;
        }
        return false;
    }

    int nested = 0;
};

// Lets what the last handlers queued run: passes, layouts, paints, deletions.
void drain()
{
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Counts the replies of the state reads (two per card) and marks the trips reply.
class ReplyCount
{
public:
    explicit ReplyCount(Window &window)
    {
        connection = QObject::connect(&window.firebase.network, &QNetworkAccessManager::finished,
            &window, [this, &window](QNetworkReply *reply) {
                const QString path = reply->url().path();
                if (path.startsWith(QStringLiteral("/bookings/"))
                    || path.startsWith(QStringLiteral("/favorites/")))
                    ++states;
                else if (path == QStringLiteral("/publicTrips.json")) {
                    tripsHandedOver = clock.nsecsElapsed();
                    // Queued while the reply's own handler has yet to run: runs right after it.
                    QTimer::singleShot(0, &window.firebase.network,
                        [this] { tripsHandled = clock.nsecsElapsed(); });
                }
            });
    }
    ~ReplyCount() { QObject::disconnect(connection); }
    ReplyCount(const ReplyCount &) = delete;
    ReplyCount &operator=(const ReplyCount &) = delete;

    void start()
    {
        states = 0;
        tripsHandedOver = tripsHandled = -1;
        clock.start();
    }
    double msSince(qint64 ns) const { return (clock.nsecsElapsed() - ns) / 1e6; }

    QElapsedTimer clock;
    int states = 0;
    qint64 tripsHandedOver = -1;
    qint64 tripsHandled = -1;

private:
    QMetaObject::Connection connection;
};

struct Sample
{
    double filled = 0; // ms
    double settled = 0; // ms
    double translation = 0; // ms in deferred passes
    double backend = 0; // ms in which the test backend answered
    double stall = 0; // ms, the longest the event loop went without a turn
    double firstScreen = 0; // ms from the click until the cards in view were painted
};

Sample medianSample(const std::vector<Sample> &samples)
{
    const auto of = [&samples](double Sample::*member) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*member);
        return median(values);
    };
    return { of(&Sample::filled), of(&Sample::settled), of(&Sample::translation),
        of(&Sample::backend), of(&Sample::stall), of(&Sample::firstScreen) };
}

// When every row in view of the window's trip list first has a card that has been painted.
class FirstScreenful : public QObject
{
public:
    explicit FirstScreenful(Window &window)
        : window(window)
    {
        qApp->installEventFilter(this);
    }
    ~FirstScreenful() override { qApp->removeEventFilter(this); }

    void start()
    {
        painted.clear();
        shownNs = -1;
        clock.start();
    }
    double ms() const { return shownNs / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || shownNs >= 0
            || watched->objectName() != QStringLiteral("tripCard"))
            return false;
        painted.insert(watched);
        const auto *list = window.findChild<QListWidget *>();
        if (!list || list->count() == 0)
            return false;
        const QRect view = list->viewport()->rect();
        for (int row = 0; row < list->count(); ++row) {
            const QRect place = list->visualItemRect(list->item(row));
            if (place.top() > view.bottom())
                break;
            if (place.bottom() >= view.top()
                && !painted.contains(list->itemWidget(list->item(row))))
                return false;
        }
        shownNs = clock.nsecsElapsed();
        return false;
    }

private:
    Window &window;
    QSet<const QObject *> painted;
    QElapsedTimer clock;
    qint64 shownNs = -1;
};

CardList *tripList(Window &window)
{
    return dynamic_cast<CardList *>(window.findChild<QListWidget *>());
}

QPushButton *navButton(Window &window, const QString &key)
{
    const auto buttons = window.sidebar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->property("page").toString() == key)
            return button;
    }
    return nullptr;
}

// Opens "Viaggi" from Home with a click on its button and waits until every card has both
// states. With stalls, it also times the event loop's turns; their timer wakes the loop up,
// which costs a little of its own, so samples for the ratios run without it.
Sample openList(
    BenchApplication &app, Window &window, ReplyCount &replies, int size, bool stalls = false)
{
    window.showPage(QStringLiteral("Home"));
    // The list left goes a slice at a time; a list still going is not the one measured.
    runUntil([&] { return !SlicedWork::runningBelow(&window); });
    drain();
    FirstScreenful screen(window);
    StallMeter meter;
    replies.start();
    app.reset();
    if (stalls)
        meter.start();
    screen.start();
    QTest::mouseClick(navButton(window, QStringLiteral("Viaggi")), Qt::LeftButton);
    if (!runUntil([&] { return replies.tripsHandled >= 0 && replies.states >= 2 * size; }))
        std::fprintf(stderr, "the list did not settle\n");
    runUntil([&] { return !SlicedWork::runningBelow(&window); });
    drain();
    const double stall = stalls ? meter.stop() : 0;
    const QListWidget *list = tripList(window);
    if (!list || list->count() != size)
        std::fprintf(stderr, "list holds %d rows, not %d\n", list ? list->count() : -1, size);
    return { (replies.tripsHandled - replies.tripsHandedOver) / 1e6,
        replies.msSince(replies.tripsHandedOver), app.translationNs / 1e6, app.backendNs / 1e6,
        stall, screen.ms() };
}

// One search keystroke, which rebuilds every row, until every new card has both states; with
// stalls, timing the event loop's turns as openList does.
Sample keystroke(
    BenchApplication &app, Window &window, ReplyCount &replies, int key, bool stalls = false)
{
    auto *search = window.findChild<QLineEdit *>();
    const int rows = tripList(window)->count();
    StallMeter meter;
    replies.start();
    app.reset();
    if (stalls)
        meter.start();
    QTest::keyClick(search, Qt::Key(key));
    const double filled = replies.msSince(0);
    if (!runUntil([&] { return replies.states >= 2 * rows; }))
        std::fprintf(stderr, "the rebuild did not settle\n");
    runUntil([&] { return !SlicedWork::runningBelow(&window); });
    drain();
    return { filled, replies.msSince(0), app.translationNs / 1e6, app.backendNs / 1e6,
        stalls ? meter.stop() : 0 };
}

// When the search box is first painted showing the text it is waited for.
class FieldShows : public QObject
{
public:
    FieldShows(QLineEdit *field, const QString &text)
        : field(field)
        , text(text)
    {
        field->installEventFilter(this);
        clock.start();
    }
    double ms() const { return shownNs / 1e6; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && shownNs < 0 && field->text() == text)
            shownNs = clock.nsecsElapsed();
        return false;
    }

private:
    QLineEdit *field;
    QString text;
    QElapsedTimer clock;
    qint64 shownNs = -1;
};

struct Typed
{
    double shown = 0; // ms from the key until the field showed it
    double stall = 0; // ms, the longest stall from the first key until the list settled
};

// A key typed as a user types it, arriving with the window's other events, while the list is
// being filled after an earlier key; until the list following the second key has settled.
Typed keyDuringFill(Window &window, ReplyCount &replies)
{
    auto *search = window.findChild<QLineEdit *>();
    QListWidget *list = tripList(window);
    StallMeter stalls;
    stalls.start();
    QTest::keyClick(search, Qt::Key_D);
    // Some slices in, with most of the cards still to come.
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= 60; });
    if (!SlicedWork::running(list))
        std::fprintf(stderr, "the fill ended before the second key\n");
    const QString expected = search->text().chopped(1);
    FieldShows shows(search, expected);
    QCoreApplication::postEvent(
        search, new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString()));
    QCoreApplication::postEvent(
        search, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier, QString()));
    replies.start();
    runUntil([&] { return shows.ms() >= 0 && search->text() == expected; });
    runUntil(
        [&] { return !SlicedWork::runningBelow(&window) && replies.states >= 2 * list->count(); });
    drain();
    return { shows.ms(), stalls.stop() };
}

// The style sheets that the favourite and the booking button get from a loaded state.
std::pair<QString, QString> loadedSheets(Window &window)
{
    QPushButton favorite;
    QPushButton booking;
    window.bindFavorite(QStringLiteral("trip00000"), &favorite);
    window.bindBooking(QStringLiteral("trip00000"), &booking);
    runUntil([&] {
        return favorite.property("favoriteLoaded").isValid()
            && booking.property("bookingLoaded").isValid();
    });
    return { favorite.styleSheet(), booking.styleSheet() };
}

// The floor: the same cards the cheapest way into the list, with no request, pass or state.
// Against a rebuild, the deletion of the cards that were in the list counts, as it does for the
// page's own; against a page opened anew, whose list starts empty, it does not.
enum class OldCards { Count, Uncounted };

double floorFill(Window &window, CardList *list, const QJsonObject &data,
    const std::pair<QString, QString> &sheets, OldCards old = OldCards::Count)
{
    if (old == OldCards::Uncounted) {
        list->clear();
        list->fillEnded();
        runUntil([&window] { return !SlicedWork::runningBelow(&window); });
        drain();
    }
    QElapsedTimer clock;
    clock.start();
    // Without a user id the card's buttons load nothing.
    const QString uid = std::exchange(window.firebase.localId, QString());
    list->viewport()->setUpdatesEnabled(false);
    list->clear();
    std::vector<std::pair<QString, QJsonObject>> cards;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QJsonObject trip = it.value().toObject();
        if (trip.value(QStringLiteral("serverName")).toString() != server)
            continue;
        auto *item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, it.key());
        item->setData(Qt::SizeHintRole, QSize(0, 212));
        cards.emplace_back(it.key(), trip);
    }
    std::vector<QRect> places;
    for (int row = 0; row < list->count(); ++row)
        places.push_back(list->visualItemRect(list->item(row)));
    for (int row = 0; row < list->count(); ++row) {
        QFrame *card = window.tripCard(cards[row].first, cards[row].second);
        const auto buttons = card->findChildren<QPushButton *>();
        if (buttons.size() == 3) {
            buttons[1]->setStyleSheet(sheets.first);
            buttons[2]->setStyleSheet(sheets.second);
        }
        card->setGeometry(places[row]);
        list->setItemWidget(list->item(row), card);
    }
    list->viewport()->setUpdatesEnabled(true);
    window.firebase.localId = uid;
    // The cards of the list before go a few at a time, as after the page's own fill: their
    // deletion counts here as well.
    list->fillEnded();
    runUntil([&window] { return !SlicedWork::runningBelow(&window); });
    drain();
    return clock.nsecsElapsed() / 1e6;
}

// --- Memory, in a fresh process each ------------------------------------------------------

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What the child process of that kind shows: "list" the 1000 trips as the window lists them,
// "empty" the same page and reply with no trip of the active server, "floor" the empty page
// with the floor's 1000 cards in its list. Prints its peak memory and how long the list took.
int memoryChild(BenchApplication &app, const QString &kind)
{
    constexpr int size = 1000;
    TestBackend backend;
    Window window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)
        || signedin::signIn(window, backend, QStringLiteral("ada@example.com"), true, server)
               .isEmpty())
        return 1;
    const QJsonObject data = trips(size);
    backend.setData(QStringLiteral("publicTrips"), data);
    const auto sheets = loadedSheets(window);
    ReplyCount replies(window);
    if (kind != QStringLiteral("list"))
        window.activeServer = QStringLiteral("nobody");
    double settled =
        openList(app, window, replies, kind == QStringLiteral("list") ? size : 0).settled;
    if (kind == QStringLiteral("floor"))
        settled = floorFill(window, tripList(window), data, sheets);
    std::printf("%lld %.1f\n", peakKiB(), settled);
    return 0;
}

struct Memory
{
    double peakKiB = -1;
    double settledMs = 0;
};

Memory childMemory(const QString &kind)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory"), kind });
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return { figures.value(0).toDouble(), figures.value(1).toDouble() };
}

const char *goal(bool met)
{
    return met ? "" : "  ABOVE GOAL";
}

// The list against the floor, and the same without the time in which the test backend, which
// a real client does not run, answered the list's requests.
QString ratios(const Sample &list, double floor)
{
    if (floor <= 0)
        return QStringLiteral("-");
    return QStringLiteral("%1 (without the test backend %2)")
        .arg(list.settled / floor, 0, 'f', 2)
        .arg((list.settled - list.backend) / floor, 0, 'f', 2);
}

struct Bench
{
    BenchApplication &app;
    TestBackend &backend;
    Window &window;
    ReplyCount &replies;
    std::pair<QString, QString> sheets;
    int rounds;
};

// Every figure for one interface language; the ratios against the goals.
void series(const Bench &bench, const QString &language)
{
    Window &window = bench.window;
    window.language = language;
    std::printf("-- language %s\n", qPrintable(language));
    const std::vector<int> sizes { 50, 200, 1000 };
    std::vector<double> settled;
    std::vector<double> floors;
    double worstShare = 0;
    for (int size : sizes) {
        const QJsonObject data = trips(size);
        bench.backend.setData(QStringLiteral("publicTrips"), data);
        std::vector<Sample> samples;
        std::vector<double> floorSamples;
        for (int round = 0; round < bench.rounds; ++round) {
            samples.push_back(openList(bench.app, window, bench.replies, size));
            floorSamples.push_back(
                floorFill(window, tripList(window), data, bench.sheets, OldCards::Uncounted));
        }
        const Sample list = medianSample(samples);
        const double floor = median(floorSamples);
        std::vector<Sample> timed;
        for (int round = 0; round < bench.rounds; ++round)
            timed.push_back(openList(bench.app, window, bench.replies, size, true));
        settled.push_back(list.settled);
        floors.push_back(floor);
        const double share = list.settled > 0 ? list.translation / list.settled : 0;
        worstShare = std::max(worstShare, share);
        std::printf("trips %4d: filled %7.1f ms, settled %7.1f ms (test backend %6.1f ms), "
                    "floor %7.1f ms, settled/floor %s; translation %5.1f ms = %.1f %% of "
                    "settled\n",
            size, list.filled, list.settled, list.backend, floor, qPrintable(ratios(list, floor)),
            list.translation, 100 * share);
        const double stall = longestStall(timed);
        const Sample shown = medianSample(timed);
        std::printf("trips %4d: longest stall while it filled %.1f ms (goal: at most 100)%s\n",
            size, stall, goal(stall <= 100));
        if (size == 1000) {
            std::printf("trips 1000: settled with every state loaded %s x the floor (goal: at "
                        "most 2)%s\n",
                qPrintable(ratios(list, floor)), goal(list.settled <= 2 * floor));
            std::printf("trips 1000: first screenful of cards %.1f ms after the click (goal: at "
                        "most 150)%s\n",
                shown.firstScreen, goal(shown.firstScreen >= 0 && shown.firstScreen <= 150));
            std::vector<double> shown;
            std::vector<double> typedStalls;
            for (int round = 0; round < bench.rounds; ++round) {
                const Typed typed = keyDuringFill(window, bench.replies);
                shown.push_back(typed.shown);
                typedStalls.push_back(typed.stall);
            }
            const double worstShown = *std::max_element(shown.begin(), shown.end());
            const double worstTyped = *std::max_element(typedStalls.begin(), typedStalls.end());
            std::printf("trips 1000: a key typed while the list fills shows in the field after "
                        "%.1f ms at most (goal: at most 50)%s; longest stall %.1f ms (goal: at "
                        "most 100)%s\n",
                worstShown, goal(worstShown >= 0 && worstShown <= 50), worstTyped,
                goal(worstTyped <= 100));
        }
        if (size != 200)
            continue;
        // Both keys match every trip, so each is a rebuild of all 200 rows.
        openList(bench.app, window, bench.replies, size);
        // Taken in turns, so that both find the heap alike.
        std::vector<Sample> keys;
        std::vector<double> floorKeys;
        for (int round = 0; round < 2 * bench.rounds + 1; ++round) {
            keys.push_back(keystroke(
                bench.app, window, bench.replies, round % 2 ? Qt::Key_Backspace : Qt::Key_D));
            floorKeys.push_back(floorFill(window, tripList(window), data, bench.sheets));
        }
        const Sample key = medianSample(keys);
        const double floorKey = median(floorKeys);
        // Each keystroke against the floor's rebuild taken next to it: the machine's speed
        // drifts over a run, and the two of a pair share it.
        std::vector<double> keyRatios;
        std::vector<double> keyRatiosWithoutBackend;
        for (std::size_t round = 0; round < keys.size(); ++round) {
            if (floorKeys[round] <= 0)
                continue;
            keyRatios.push_back(keys[round].settled / floorKeys[round]);
            keyRatiosWithoutBackend.push_back(
                (keys[round].settled - keys[round].backend) / floorKeys[round]);
        }
        const double keyRatio = median(keyRatios);
        std::vector<Sample> timedKeys;
        auto *search = window.findChild<QLineEdit *>();
        for (int round = 0; round < bench.rounds; ++round) {
            timedKeys.push_back(keystroke(bench.app, window, bench.replies,
                search->text().isEmpty() ? Qt::Key_D : Qt::Key_Backspace, true));
        }
        const double keyStall = longestStall(timedKeys);
        std::printf("trips  200: longest stall of a keystroke's rebuild %.1f ms (goal: at most "
                    "100)%s\n",
            keyStall, goal(keyStall <= 100));
        const double keyShare = key.settled > 0 ? key.translation / key.settled : 0;
        worstShare = std::max(worstShare, keyShare);
        std::printf("trips  200: one keystroke rebuilt %6.1f ms, settled %6.1f ms (test backend "
                    "%5.1f ms), floor's rebuild %6.1f ms, ratio of each pair %.2f (without the "
                    "test backend %.2f) (goal: at most 1.5)%s; translation %.1f %%\n",
            key.filled, key.settled, key.backend, floorKey, keyRatio,
            median(keyRatiosWithoutBackend), goal(keyRatio > 0 && keyRatio <= 1.5), 100 * keyShare);
    }
    std::printf("translation: at most %.1f %% of a page's settled time (goal: at most 5 %%)%s\n",
        100 * worstShare, goal(worstShare <= 0.05));
    const double scale = settled.front() > 0 ? settled.back() / settled.front() : 0;
    std::printf("trips 1000/50: settled %.1f x for 20 x the trips (goal: at most 24)%s; floor "
                "%.1f x\n",
        scale, goal(scale <= 24), floors.front() > 0 ? floors.back() / floors.front() : 0);
}

} // namespace

int main(int argc, char **argv)
{
    OffscreenSizeHintWarningFilter quiet;
    BenchApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--memory") == 0)
        return memoryChild(app, QString::fromLatin1(argv[2]));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestBackend backend;
    Window window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    if (signedin::signIn(window, backend, QStringLiteral("ada@example.com"), true, server)
            .isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    app.window = &window;
    ReplyCount replies(window);
    const Bench bench { app, backend, window, replies, loadedSheets(window), rounds };

    // One list of each kind first, unmeasured: later lists reuse the memory it grew the heap by,
    // so that no size pays for first touching its pages and the sizes compare fairly. A fresh
    // process's first list is measured with the memory below.
    const QJsonObject warm = trips(1000);
    backend.setData(QStringLiteral("publicTrips"), warm);
    openList(app, window, replies, 1000);
    floorFill(window, tripList(window), warm, bench.sheets);

    // Italian, where the pass changes no text, and English, where it changes most of them.
    series(bench, QStringLiteral("it"));
    series(bench, QStringLiteral("en"));

    const Memory empty = childMemory(QStringLiteral("empty"));
    const Memory full = childMemory(QStringLiteral("list"));
    const Memory floor = childMemory(QStringLiteral("floor"));
    if (empty.peakKiB <= 0 || full.peakKiB <= 0 || floor.peakKiB <= 0) {
        std::fprintf(stderr, "memory runs failed\n");
        return 0;
    }
    std::printf("fresh process, 1000 trips: settled %.1f ms, floor %.1f ms, ratio %.2f\n",
        full.settledMs, floor.settledMs,
        floor.settledMs > 0 ? full.settledMs / floor.settledMs : 0);
    std::printf("memory, 1000 cards: peak %.0f MiB with the list, %.0f MiB with the floor's "
                "cards, %.0f MiB with the page empty; %.1f KiB a card (floor %.1f KiB, %.2f x)\n",
        full.peakKiB / 1024, floor.peakKiB / 1024, empty.peakKiB / 1024,
        (full.peakKiB - empty.peakKiB) / 1000, (floor.peakKiB - empty.peakKiB) / 1000,
        floor.peakKiB > empty.peakKiB
            ? (full.peakKiB - empty.peakKiB) / (floor.peakKiB - empty.peakKiB)
            : 0);
    return 0;
}
