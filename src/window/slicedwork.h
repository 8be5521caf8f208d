#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Work too long for one turn of the event loop, done a slice at a time so that input and
// painting are answered in between. It relies on two things: each step checks for itself that
// what it touches is still there, and the owner's death, or new work for the same owner, ends
// the old work before its next step.
class SlicedWork : public QObject
{
    Q_OBJECT

public:
    // One unit of the work; false when none is left.
    using Step = std::function<bool()>;

    // Work of one slice at most, in milliseconds: what it builds is laid out and painted in the
    // turns that follow, which must stay short as well.
    static constexpr int sliceMs = 8;

    // Starts step for owner and ends any work that owner had unfinished. The first slice runs
    // in a later turn, after what is already queued, such as drawing a character just typed.
    static SlicedWork *start(QObject *owner, Step step);
    // Ends owner's unfinished work at once; nothing happens when there is none.
    static void abandon(QObject *owner);
    // Ends the slice of owner's work after the step that calls it, so that what the step left
    // to the event loop, such as laying out all that it built, has a turn of its own.
    static void endSlice(QObject *owner);
    // Whether owner has work that is not done yet.
    static bool running(const QObject *owner);
    // Whether any object below root, root included, has work that is not done yet.
    static bool runningBelow(const QObject *root);

    ~SlicedWork() override;

signals:
    // The last step is done; not sent for work that was abandoned.
    void finished();

private:
    SlicedWork(QObject *owner, Step step);
    static SlicedWork *of(const QObject *owner);
    void runSlice();
    void stop();

    Step step; // kept until this object goes: it may be running when the work ends
    bool ended = false;
    bool sliceEnded = false;
    QTimer timer;
};
