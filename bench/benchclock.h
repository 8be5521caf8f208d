#pragma once

// What the benchmarks measure with: the median of a run's samples, and a clock of how long the
// window takes over a backend reply.

#include "eventloop.h"
#include "window/window.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

// 0 when there are no samples.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The longest stall of all the samples, rather than their median: the goal holds for each.
template <class Sample> double longestStall(const std::vector<Sample> &samples)
{
    double longest = 0;
    for (const Sample &sample : samples)
        longest = std::max(longest, sample.stall);
    return longest;
}

// Runs the event loop until done() holds, for far longer at most than any figure printed.
inline bool runUntil(const std::function<bool()> &done)
{
    return eventloop::runUntil(done, 600000);
}

// How long the event loop went without a turn, at most, while it ran: the largest gap between
// two ticks of a precise 2 ms timer, in milliseconds.
class StallMeter
{
public:
    StallMeter()
    {
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(2);
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [this] { tick(); });
    }

    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        ticks.start();
    }
    // Counts afresh from now: what went before is not what is measured.
    void restart()
    {
        longest = 0;
        last = clock.nsecsElapsed();
    }
    double stop()
    {
        tick();
        ticks.stop();
        return longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }

    QTimer ticks;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// Marks when the window's backend manager hands the first reply of a round over and when the
// reply's own handler has returned: the manager announces a finished reply just before that
// handler runs, and a call queued then runs right after it. It measures the event loop's longest
// stall from the hand-over on, since the test backend's own work, in this process, comes before.
class ReplyClock
{
public:
    // Counts only replies to that URL path; an empty path counts every reply.
    explicit ReplyClock(Window &window, const QString &path = {})
    {
        connection = QObject::connect(&window.firebase.network, &QNetworkAccessManager::finished,
            &window, [this, &window, path](QNetworkReply *reply) {
                if ((!path.isEmpty() && reply->url().path() != path) || handedOver >= 0)
                    return;
                handedOver = clock.nsecsElapsed();
                stalls.restart();
                QMetaObject::invokeMethod(
                    &window, [this] { handled = clock.nsecsElapsed(); }, Qt::QueuedConnection);
            });
    }
    ~ReplyClock() { QObject::disconnect(connection); }
    ReplyClock(const ReplyClock &) = delete;
    ReplyClock &operator=(const ReplyClock &) = delete;

    void start()
    {
        handedOver = handled = -1;
        clock.start();
        stalls.start();
    }
    bool isHandled() const { return handled >= 0; }
    // From the hand-over until the handler returned.
    double handlingMs() const { return (handled - handedOver) / 1e6; }
    // From the hand-over until now.
    double sinceHandOverMs() const { return (clock.nsecsElapsed() - handedOver) / 1e6; }
    // The longest stall since the hand-over, in ms.
    double stopStalls() { return stalls.stop(); }

private:
    QElapsedTimer clock;
    qint64 handedOver = -1;
    qint64 handled = -1;
    StallMeter stalls;
    QMetaObject::Connection connection;
};
