#include "window/slicedwork.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

SlicedWork::SlicedWork(QObject *owner, Step step)
    : QObject(owner)
    , step(std::move(step))
{
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &SlicedWork::runSlice);
    timer.start();
}

SlicedWork *SlicedWork::of(const QObject *owner)
{
    if (!owner)
        return nullptr;
    const auto works = owner->findChildren<SlicedWork *>(QString(), Qt::FindDirectChildrenOnly);
    for (SlicedWork *work : works) {
        if (!work->ended)
            return work;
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
    if (!root)
        return false;
    const auto works = root->findChildren<SlicedWork *>();
    return std::any_of(
        works.cbegin(), works.cend(), [](const SlicedWork *work) { return !work->ended; });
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
            if (!ended) {
                stop();
                emit finished();
            }
            return;
        }
        if (sliceEnded || clock.elapsed() >= sliceMs)
            break;
    }
    if (!ended)
        timer.start();
}
