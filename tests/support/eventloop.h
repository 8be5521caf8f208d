#pragma once

// Waiting in an event loop of its own. QTest::qWaitFor sleeps between its looks, which holds the
// very loop a benchmark measures, and lets go what the caller scheduled for deletion, which a
// test of a page replaced under a running handler must keep.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace eventloop {

// Runs a nested event loop until done() holds, for timeoutMs at most; false on time-out.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    look.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace eventloop
