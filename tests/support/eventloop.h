#pragma once

// Waiting in the event loop. QTest::qWaitFor sleeps 10 ms whenever the loop is idle for a
// moment, which holds the very loop a benchmark measures and which a reply going through the
// in-process backend often is; and it lets go what the caller scheduled for deletion, which a
// test of a page replaced under a running handler must keep.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace eventloop {

// Runs the event loop until done() holds, for timeoutMs at most; false on time-out.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the loop may wait for an event that never comes once done() holds
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace eventloop
