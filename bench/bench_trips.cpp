// Cost of the "Viaggi" list for 50, 200 and 1000 trips on the test backend: from the moment
// the trips reply is handed over until every row holds its card; then until every card's two
// state buttons have loaded (each load queues a translation pass); one search keystroke at
// 200 trips (a full rebuild); memory per card. Prints medians and the 1000/50 ratio.

#include "benchclock.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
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

// Resident and peak resident memory in KiB (Linux); -1 where unknown.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak, so the next reading covers only what follows (Linux 4.0 and later).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Large lists take long to load: settling waits far longer than a test would.
constexpr int settleMs = 600000;

struct Figures
{
    double filled = 0; // ms, trips reply handed over until every row holds its card
    double settled = 0; // ms, until every state button has loaded as well
    double peakPerCard = 0; // KiB
};

Figures measure(Window &window, int size, int rounds)
{
    std::vector<double> filled;
    std::vector<double> settled;
    std::vector<double> peak;
    ReplyClock clock(window, QStringLiteral("/publicTrips.json"));
    for (int round = 0; round < rounds; ++round) {
        window.showPage(QStringLiteral("Home"));
        settle(window, settleMs);
        const qint64 before = memoryKiB("VmRSS:");
        resetPeak();
        clock.start();
        window.showPage(QStringLiteral("Viaggi"));
        if (!clock.waitHandled()) {
            std::fprintf(stderr, "no trips reply\n");
            break;
        }
        const auto *list = window.findChild<QListWidget *>();
        if (!list || list->count() != size)
            std::fprintf(stderr, "list holds %d rows, not %d\n", list ? list->count() : -1, size);
        if (!settle(window, settleMs))
            std::fprintf(stderr, "state loads did not settle\n");
        filled.push_back(clock.handlingMs());
        settled.push_back(clock.sinceHandOverMs());
        const qint64 high = memoryKiB("VmHWM:");
        if (before >= 0 && high >= 0)
            peak.push_back(double(high - before) / size);
    }
    return { median(filled), median(settled), median(peak) };
}

double keystroke(Window &window, int rounds)
{
    auto *search = window.findChild<QLineEdit *>();
    if (!search)
        return 0;
    std::vector<double> samples;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        // Both keys match every trip: each is a rebuild of all rows.
        clock.start();
        QTest::keyClick(search, round % 2 ? Qt::Key_Backspace : Qt::Key_D);
        samples.push_back(clock.nsecsElapsed() / 1e6);
        settle(window, settleMs);
    }
    return median(samples);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestBackend backend;
    Window window;
    if (signedin::signIn(window, backend, QStringLiteral("ada@example.com"), true, server)
            .isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    const std::vector<int> sizes { 50, 200, 1000 };
    std::vector<Figures> results;
    double search = 0;
    for (int size : sizes) {
        backend.setData(QStringLiteral("publicTrips"), trips(size));
        results.push_back(measure(window, size, rounds));
        const Figures &f = results.back();
        std::printf("trips %4d: list filled %9.2f ms (%.3f ms/trip), state buttons loaded "
                    "%10.2f ms, peak memory %.1f KiB/card\n",
            size, f.filled, f.filled / size, f.settled, f.peakPerCard);
        if (size == 200) {
            search = keystroke(window, 2 * rounds + 1);
            std::printf(
                "trips  200: one search keystroke (rebuild of 200 rows) %9.2f ms\n", search);
        }
    }
    const double ratio =
        results.front().filled > 0 ? results.back().filled / results.front().filled : 0.0;
    std::printf("trips 1000/50: list filled ratio %.1f for 20x the trips (goal: at most 24)%s\n",
        ratio, ratio > 24 ? "  ABOVE GOAL" : "");
    const double settledRatio =
        results.front().settled > 0 ? results.back().settled / results.front().settled : 0.0;
    std::printf("trips 1000/50: state buttons loaded ratio %.1f\n", settledRatio);
    return 0;
}
