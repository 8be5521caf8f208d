// Cost of the chat for 100, 1000 and 5000 messages on the test backend: a poll that brings a
// reply in which every message was edited (decoded, every bubble replaced a slice at a time,
// translated, laid out and painted), one that brings the reply already drawn, one that brings a
// new message, one edited, removed or sent from a clock that is behind, and opening the page,
// next to a floor: the same bubbles with their style sheets
// built straight into the same column, without network, decoding or translation. Beside the
// times, the longest stall of the event loop from the reply's hand-over until the column is
// whole: the largest gap between the ticks of a 2 ms precise timer. Then the peak memory of
// fresh processes with and without the largest chat, and with the floor's bubbles instead.
// Prints medians and ratios; never fails on time.
//
// bench_chat [rounds [messages]]

#include "benchclock.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/slicedwork.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

const qint64 chatStart = 1709647620000;

// Message i of a test chat.
QJsonObject chatMessage(int i, const QString &ownId)
{
    QJsonObject message { { QStringLiteral("text"),
                              QStringLiteral("Messaggio numero %1 della chat di prova").arg(i) },
        { QStringLiteral("timestamp"), chatStart + qint64(i) * 60000 } };
    if (i % 3 == 0)
        message.insert(QStringLiteral("senderId"), ownId);
    else
        message.insert(QStringLiteral("senderName"), QStringLiteral("Partecipante %1").arg(i % 7));
    return message;
}

QString chatKey(int i)
{
    return QStringLiteral("-N%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Variants differ in every message's text, so that each poll changes every row.
QJsonObject chat(int size, const QString &ownId, int variant = 0)
{
    QJsonObject messages;
    for (int i = 0; i < size; ++i) {
        QJsonObject message = chatMessage(i, ownId);
        if (variant > 0)
            message.insert(QStringLiteral("text"),
                QStringLiteral("Messaggio %1, versione %2").arg(i).arg(variant));
        messages.insert(chatKey(i), message);
    }
    return messages;
}

// One change to one message of a chat of size messages, in the middle of it, another each
// round.
struct OneChange
{
    const char *name;
    void (*apply)(QJsonObject &messages, int size, int round);
};

const OneChange oneChanges[] = {
    { "one edited",
        [](QJsonObject &messages, int size, int round) {
            QJsonObject message = messages.value(chatKey(size / 2)).toObject();
            message.insert(QStringLiteral("text"), QStringLiteral("Modificato %1").arg(round));
            messages.insert(chatKey(size / 2), message);
        } },
    { "one removed",
        [](QJsonObject &messages, int size, int round) {
            messages.remove(chatKey(size / 2 + 1 + round));
        } },
    // From a participant whose clock is behind: it goes in among the older ones.
    { "one late",
        [](QJsonObject &messages, int size, int round) {
            messages.insert(QStringLiteral("-Z%1").arg(round),
                QJsonObject { { QStringLiteral("text"), QStringLiteral("In ritardo") },
                    { QStringLiteral("senderName"), QStringLiteral("Ugo") },
                    { QStringLiteral("timestamp"),
                        chatStart + qint64(size / 2) * 60000 + round } });
        } },
};

QScrollArea *messageArea(Window &window)
{
    return window.findChild<QFrame *>(QStringLiteral("chatPanel"))->findChild<QScrollArea *>();
}

// What a bubble shows, read ahead of the clock.
struct Shown
{
    bool own = false;
    QString name;
    QString text;
    QString time; // empty: no time line
};

std::vector<Shown> shownMessages(const QJsonObject &messages, const QString &ownId)
{
    std::vector<Shown> result;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        const QJsonObject message = it.value().toObject();
        Shown shown;
        shown.own = message.value(QStringLiteral("senderId")).toString() == ownId;
        shown.name = shown.own ? QStringLiteral("Tu")
                               : message.value(QStringLiteral("senderName")).toString();
        shown.text = message.value(QStringLiteral("text")).toString();
        shown.time = QDateTime::fromMSecsSinceEpoch(
            qint64(message.value(QStringLiteral("timestamp")).toDouble()))
                         .toString(QStringLiteral("dd/MM/yyyy  HH:mm"));
        result.push_back(shown);
    }
    return result;
}

QLabel *floorLabel(QWidget *bubble, const QString &text, const char *sheet)
{
    auto *label = new QLabel(bubble);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(sheet));
    bubble->layout()->addWidget(label);
    return label;
}

// The floor: the chat's widgets with their sheets, each made inside its parent (a widget with
// a sheet moved under another is polished again), in a column that is shown once complete.
QWidget *floorColumn(QWidget *viewport, const std::vector<Shown> &messages)
{
    static const char *const mySheet =
        "QFrame#myBubble {background:#27699d; border:1px solid #4487b8; border-radius:16px;}"
        "QFrame#myBubble QLabel {background:transparent; border:none;}";
    static const char *const otherSheet =
        "QFrame#otherBubble {background:#193c61; border:1px solid #345e83; border-radius:16px;}"
        "QFrame#otherBubble QLabel {background:transparent; border:none;}";

    auto *column = new QWidget(viewport);
    column->setStyleSheet(QStringLiteral("background:#0d2949;"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(6, 8, 6, 8);
    columnLayout->setSpacing(12);
    for (const Shown &message : messages) {
        auto *row = new QWidget(column);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(2, 2, 2, 2);
        auto *bubble = new QFrame(row);
        bubble->setObjectName(
            message.own ? QStringLiteral("myBubble") : QStringLiteral("otherBubble"));
        bubble->setStyleSheet(QString::fromLatin1(message.own ? mySheet : otherSheet));
        bubble->setMaximumWidth(560);
        auto *bubbleLayout = new QVBoxLayout(bubble);
        bubbleLayout->setContentsMargins(14, 10, 14, 10);
        bubbleLayout->setSpacing(5);
        floorLabel(bubble, message.name, "font-size:9pt; font-weight:700; color:#b8e2ff;");
        QLabel *text = floorLabel(bubble, message.text, "font-size:11pt; color:#f5faff;");
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!message.time.isEmpty())
            floorLabel(bubble, message.time, "font-size:8pt; color:#bad0e5;")
                ->setAlignment(Qt::AlignRight);
        if (message.own)
            rowLayout->addStretch(1);
        rowLayout->addWidget(bubble);
        if (!message.own)
            rowLayout->addStretch(1);
        columnLayout->addWidget(row);
    }
    columnLayout->addStretch(0);
    return column;
}

struct Timing
{
    // ms: reply handed over, or floor started, until built; for a poll that changes the column,
    // until the column is whole
    double handled = 0;
    double shown = 0; // ms: until laid out and painted as well (and translated, for the chat)
    double stall = 0; // ms: the longest turn of the event loop meanwhile, where measured
};

Timing medians(const std::vector<Timing> &samples)
{
    std::vector<double> handled;
    std::vector<double> shown;
    std::vector<double> stalls;
    for (const Timing &sample : samples) {
        handled.push_back(sample.handled);
        shown.push_back(sample.shown);
        stalls.push_back(sample.stall);
    }
    return { median(handled), median(shown), median(stalls) };
}

// Builds the floor in a scroll area of its own that covers the page's, which goes on holding
// what the page drew; the floor's area stays until the next floor.
Timing floor(Window &window, const std::vector<Shown> &messages)
{
    QScrollArea *pageArea = messageArea(window);
    QWidget *panel = pageArea->parentWidget();
    delete panel->findChild<QScrollArea *>(QStringLiteral("floorArea"));
    auto *area = new QScrollArea(panel);
    area->setObjectName(QStringLiteral("floorArea"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(pageArea->styleSheet());
    area->setGeometry(pageArea->geometry());
    area->show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    area->setWidget(floorColumn(area->viewport(), messages));
    const double built = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents(); // polishing and layout requests, as after a poll
    window.grab();
    return { built, clock.nsecsElapsed() / 1e6 };
}

// One poll that leaves the column as it is, with the reply the backend holds now.
Timing poll(Window &window, ReplyClock &meter)
{
    meter.start();
    QMetaObject::invokeMethod(window.chatTimer, "timeout");
    if (!runUntil([&meter] { return meter.isHandled(); })) {
        std::fprintf(stderr, "no reply\n");
        return {};
    }
    meter.stopStalls();
    const double handled = meter.handlingMs();
    QCoreApplication::processEvents(); // whatever the reply queued
    window.grab(); // lays out and paints the page as it now stands
    return { handled, meter.sinceHandOverMs() };
}

// Waits from the hand-over until the column is whole, then lays out and paints the window.
Timing filled(Window &window, ReplyClock &meter)
{
    // The page's own work: a look below the whole window after every event would be work too.
    const QScrollArea *area = messageArea(window);
    if (!runUntil([&] { return meter.isHandled() && !SlicedWork::running(area); })) {
        std::fprintf(stderr, "no reply or the column never filled\n");
        return {};
    }
    Timing result;
    result.handled = meter.sinceHandOverMs();
    // The turns that lay out and paint what the last slices built count as stalls too.
    QElapsedTimer after;
    after.start();
    runUntil([&after] { return after.elapsed() >= 250; });
    result.stall = meter.stopStalls();
    QElapsedTimer shown;
    shown.start();
    QCoreApplication::processEvents();
    window.grab();
    result.shown = result.handled + shown.nsecsElapsed() / 1e6;
    return result;
}

// One poll that changes the column, with the reply the backend holds now.
Timing fillingPoll(Window &window, ReplyClock &meter)
{
    meter.start();
    QMetaObject::invokeMethod(window.chatTimer, "timeout");
    return filled(window, meter);
}

// The chat page opened anew from another page; handled counts from its reply's hand-over.
// Before that, the page drawn is left for another: leftStall is the longest stall until the
// chat page is gone.
Timing open(Window &window, ReplyClock &meter, double &pageBuilt, double &leftStall)
{
    StallMeter leaving;
    leaving.start();
    window.showPage(QStringLiteral("Lingua"));
    // A turn at a time, as the application's own loop runs them.
    runUntil([&window] { return !SlicedWork::runningBelow(&window); });
    leftStall = leaving.stop();
    settle(window, 600000); // the old chat page goes
    meter.start();
    QElapsedTimer clock;
    clock.start();
    window.showPage(QStringLiteral("Chat"));
    pageBuilt = clock.nsecsElapsed() / 1e6;
    window.chatTimer->stop(); // polls are started by hand
    return filled(window, meter);
}

struct Figures
{
    Timing floor;
    Timing full;
    double fullStall = 0; // ms, the longest of all rounds
    Timing unchanged;
    Timing appended;
    double appendedStall = 0;
    Timing changedOne[std::size(oneChanges)];
    double changedOneStall[std::size(oneChanges)] = {};
    Timing opened;
    double openedStall = 0;
    double pageBuilt = 0; // ms, the page itself before its first reply
    double leftStall = 0; // ms, the longest stall while the page drawn goes, of all rounds
    double pass = 0; // ms, one translation pass over the whole window
};

Figures measure(Window &window, TestBackend &backend, const QString &uid, int size, int rounds)
{
    Figures figures;
    const QJsonObject variants[2] = { chat(size, uid, 0), chat(size, uid, 1) };
    const std::vector<Shown> shown = shownMessages(variants[0], uid);
    const QString path = QStringLiteral("/tripChats/t1/messages.json");

    std::vector<Timing> samples;
    for (int round = 0; round <= rounds; ++round) {
        const Timing sample = floor(window, shown);
        if (round > 0) // the first round warms the caches
            samples.push_back(sample);
    }
    figures.floor = medians(samples);
    delete messageArea(window)->parentWidget()->findChild<QScrollArea *>(
        QStringLiteral("floorArea"));

    ReplyClock meter(window, path);
    std::vector<Timing> fills;
    for (int round = 0; round <= rounds; ++round) {
        backend.setData(QStringLiteral("tripChats/t1/messages"), variants[round % 2]);
        const Timing sample = fillingPoll(window, meter);
        if (round > 0) // the first round draws this size over the one before
            fills.push_back(sample);
    }
    figures.full = medians(fills);
    figures.fullStall = longestStall(fills);

    samples.clear();
    for (int round = 0; round < rounds; ++round)
        samples.push_back(poll(window, meter));
    figures.unchanged = medians(samples);

    // One new message at the end of the chat each round.
    QJsonObject messages = variants[rounds % 2]; // the one drawn last
    fills.clear();
    for (int round = 0; round < rounds; ++round) {
        messages.insert(chatKey(size + round), chatMessage(size + round, uid));
        backend.setData(QStringLiteral("tripChats/t1/messages"), messages);
        fills.push_back(fillingPoll(window, meter));
    }
    figures.appended = medians(fills);
    figures.appendedStall = longestStall(fills);

    for (std::size_t change = 0; change < std::size(oneChanges); ++change) {
        fills.clear();
        for (int round = 0; round < rounds; ++round) {
            oneChanges[change].apply(messages, size, round);
            backend.setData(QStringLiteral("tripChats/t1/messages"), messages);
            fills.push_back(fillingPoll(window, meter));
        }
        figures.changedOne[change] = medians(fills);
        figures.changedOneStall[change] = longestStall(fills);
    }

    QElapsedTimer passClock;
    passClock.start();
    window.translateVisibleUi();
    figures.pass = passClock.nsecsElapsed() / 1e6;

    backend.setData(QStringLiteral("tripChats/t1/messages"), variants[0]);
    fills.clear();
    std::vector<double> built;
    for (int round = 0; round < rounds; ++round) {
        double pageBuilt = 0;
        double leftStall = 0;
        fills.push_back(open(window, meter, pageBuilt, leftStall));
        built.push_back(pageBuilt);
        figures.leftStall = std::max(figures.leftStall, leftStall);
    }
    figures.opened = medians(fills);
    figures.openedStall = longestStall(fills);
    figures.pageBuilt = median(built);
    return figures;
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// A signed-in window with trip t1 as the current trip; the user id, or empty on failure.
QString prepare(Window &window, TestBackend &backend)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    const QString uid = signedin::signIn(window, backend, QStringLiteral("ada@example.com"));
    if (uid.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return {};
    }
    window.trips.insert(QStringLiteral("t1"),
        QJsonObject { { QStringLiteral("destination"), QStringLiteral("Roma") } });
    window.currentTripKey = QStringLiteral("t1");
    return uid;
}

// What a memory run holds besides the window: the chat, the floor's column, or neither.
enum class Held { Nothing, Chat, Floor };
const char *const heldNames[] = { "nothing", "chat", "floor" };

// Run in a fresh process: the chat page with that many messages stored. Only with the chat are
// they drawn; otherwise they lie under another trip and the page shows its empty state, beside
// which the floor may build the same bubbles. Prints the peak resident size (VmHWM).
int memoryRun(int size, Held held)
{
    TestBackend backend;
    Window window;
    const QString uid = prepare(window, backend);
    if (uid.isEmpty())
        return 1;
    const QJsonObject messages = chat(size, uid);
    backend.setData(held == Held::Chat ? QStringLiteral("tripChats/t1/messages")
                                       : QStringLiteral("tripChats/t2/messages"),
        messages);
    window.showPage(QStringLiteral("Chat"));
    settle(window, 600000); // the column filled as well
    if (held == Held::Floor)
        floor(window, shownMessages(messages, uid));
    window.grab();
    // VmHWM, unlike the rusage peak, starts afresh with the new program image (Linux).
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("VmHWM:");
    if (at < 0)
        return 1;
    std::printf("%s\n", text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().constData());
    return 0;
}

// Peak resident KiB of a fresh run of this program in memory mode; -1 when it failed.
long peakOfRun(int size, Held held)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--memory"), QString::number(size),
            QString::fromLatin1(heldNames[int(held)]) });
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return -1;
    bool ok = false;
    // "123456 kB"
    const long peak = run.readAllStandardOutput().trimmed().split(' ').value(0).toLong(&ok);
    return ok ? peak : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QStringLiteral("--memory")) {
        const QByteArray name = arguments.value(3).toLatin1();
        const auto held = std::find_if(std::begin(heldNames), std::end(heldNames),
            [&name](const char *known) { return name == known; });
        if (held == std::end(heldNames))
            return 1;
        return memoryRun(arguments.value(2).toInt(), Held(held - std::begin(heldNames)));
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<int> sizes { 100, 1000, 5000 };
    if (argc > 2)
        sizes = { std::max(1, atoi(argv[2])) };

    {
        TestBackend backend;
        Window window;
        const QString uid = prepare(window, backend);
        if (uid.isEmpty())
            return 1;
        window.showPage(QStringLiteral("Chat"));
        settle(window);
        // Polls are started by hand: a tick of its own during a long round would mix replies.
        window.chatTimer->stop();

        std::vector<Figures> results;
        for (int size : sizes) {
            const Figures f = measure(window, backend, uid, size, rounds);
            results.push_back(f);
            std::printf("chat %5d messages: floor built %9.2f ms, shown %9.2f ms\n", size,
                f.floor.handled, f.floor.shown);
            std::printf(
                "  every message edited: handled %9.2f ms (%.2fx floor built), shown %9.2f ms "
                "(%.2fx floor shown); longest stall %6.1f ms (goal 100 ms)\n",
                f.full.handled, ratio(f.full.handled, f.floor.handled), f.full.shown,
                ratio(f.full.shown, f.floor.shown), f.fullStall);
            std::printf("  unchanged reply: handled %9.2f ms (%.1f %% of a changed one), shown "
                        "%9.2f ms (%.1f %%)\n",
                f.unchanged.handled, 100 * ratio(f.unchanged.handled, f.full.handled),
                f.unchanged.shown, 100 * ratio(f.unchanged.shown, f.full.shown));
            std::printf("  one new message: handled %9.2f ms, shown %9.2f ms; longest stall "
                        "%6.1f ms (goal 50 ms)\n",
                f.appended.handled, f.appended.shown, f.appendedStall);
            for (std::size_t change = 0; change < std::size(oneChanges); ++change) {
                std::printf("  %-15s handled %9.2f ms, shown %9.2f ms; longest stall %6.1f ms "
                            "(goal 50 ms)\n",
                    (oneChanges[change].name + std::string(":")).c_str(),
                    f.changedOne[change].handled, f.changedOne[change].shown,
                    f.changedOneStall[change]);
            }
            std::printf("  opening the page: page built %6.2f ms, whole %9.2f ms after the "
                        "reply, shown %9.2f ms; longest stall %6.1f ms (goal 100 ms)\n",
                f.pageBuilt, f.opened.handled, f.opened.shown, f.openedStall);
            std::printf("  leaving the page: longest stall %6.1f ms (goal 100 ms)\n", f.leftStall);
            std::printf("  one whole-window translation pass: %9.2f ms\n", f.pass);
        }
        if (results.size() > 1) {
            const double small = results.front().full.handled / sizes.front();
            const double large = results.back().full.handled / sizes.back();
            std::printf("chat %d/%d: per-message ratio %.2f (goal ~1: linear)\n", sizes.back(),
                sizes.front(), ratio(large, small));
        }
    }

    const int size = sizes.back();
    const long without = peakOfRun(size, Held::Nothing);
    const long withChat = peakOfRun(size, Held::Chat);
    const long withFloor = peakOfRun(size, Held::Floor);
    if (without < 0 || withChat < 0 || withFloor < 0) {
        std::fprintf(stderr, "memory runs failed\n");
        return 0;
    }
    std::printf("peak memory, fresh processes: %ld KiB without the chat; with %d messages drawn "
                "%ld KiB (%.1f KiB a message), with the floor's bubbles %ld KiB (%.1f KiB a "
                "message); chat %.2fx floor\n",
        without, size, withChat, double(withChat - without) / size, withFloor,
        double(withFloor - without) / size, ratio(withChat - without, withFloor - without));
    return 0;
}
