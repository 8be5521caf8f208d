/*
 * Runs a step function again and again in slices of about sliceMs milliseconds. Each slice is
 * fired by a zero-interval single-shot timer, so the event loop runs between slices. A static list
 * of live works answers lookups by owner. start abandons an owner's unended work first, so of
 * finds at most one. stop marks the work ended and defers its deletion, so a step still running
 * when its work ends is not destroyed under itself.
 */
#include "window/slicedwork.h"

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <utility>

namespace {

// Every work that exists, so that a look for running work never walks a widget tree.
QList<const SlicedWork *> &works()
{
    static QList<const SlicedWork *> all;
    return all;
}

} // namespace

SlicedWork::SlicedWork(QObject *owner, Step step)
    : QObject(owner)
    , step(std::move(step))
{
    works().append(this);
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &SlicedWork::runSlice);
    // Starting the timer here makes the first slice wait for a later event-loop turn.
    timer.start();
}

SlicedWork::~SlicedWork()
{
    works().removeOne(this);
}

SlicedWork *SlicedWork::of(const QObject *owner)
{
    for (const SlicedWork *work : std::as_const(works())) {
        // Works that have ended stay listed until deleteLater runs, so they are skipped here.
        if (owner && work->parent() == owner && !work->ended)
            return const_cast<SlicedWork *>(work);
    }
    return nullptr;
}

SlicedWork *SlicedWork::start(QObject *owner, Step step)
{
    abandon(owner);
    return owner ? new SlicedWork(owner, std::move(step)) : nullptr;
}

void SlicedWork::abandon(QObject *owner)
{
    if (SlicedWork *work = of(owner))
        work->stop();
}

void SlicedWork::endSlice(QObject *owner)
{
    if (SlicedWork *work = of(owner))
        work->sliceEnded = true;
}

bool SlicedWork::running(const QObject *owner)
{
    return of(owner) != nullptr;
}

bool SlicedWork::runningBelow(const QObject *root)
{
    return root && std::any_of(works().cbegin(), works().cend(), [root](const SlicedWork *work) {
        if (work->ended)
            return false;
        for (const QObject *up = work->parent(); up; up = up->parent()) {
            if (up == root)
                return true;
        }
        return false;
    });
}

void SlicedWork::stop()
{
    timer.stop();
    ended = true;
    deleteLater();
}

void SlicedWork::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    sliceEnded = false;
    // A step may end this work, or start new work for the same owner.
    while (!ended) {
        if (!step()) {
            // The step may itself have ended this work, for example through start for the same
            // owner. In that case finished is not sent.
            if (!ended) {
                stop();
                emit finished();
            }
            return;
        }
        if (sliceEnded || clock.elapsed() >= sliceMs)
            break;
    }
    // The timer is restarted only for live work, so each following slice gets a turn of its own.
    if (!ended)
        timer.start();
}
