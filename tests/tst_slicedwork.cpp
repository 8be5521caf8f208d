// Work done a slice at a time: every step runs once, in order, over several turns of the event
// loop; new work for the same owner, abandon() and the owner's death end the old work at once.

#include "datarows.h"
#include "window/slicedwork.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

class tst_SlicedWork : public QObject
{
    Q_OBJECT

private slots:
    void runsEveryStepOverSeveralTurns();
    void endedBeforeItsNextStep_data();
    void endedBeforeItsNextStep();
    void stepMayEndItsOwnWork();
    void stepMayEndItsSlice();
};

void tst_SlicedWork::runsEveryStepOverSeveralTurns()
{
    QObject owner;
    QList<int> done;
    int turnsWithSteps = 0;
    int lastTurn = -1;
    int turn = 0;
    QTimer turns; // counts the event loop's turns while the work runs
    connect(&turns, &QTimer::timeout, this, [&turn] { ++turn; });
    turns.start(0);
    const int count = 12;
    SlicedWork *work = SlicedWork::start(&owner, [&] {
        // Each step outlasts a slice, so that every slice holds one step.
        QThread::msleep(SlicedWork::sliceMs + 1);
        done << done.size();
        if (turn != lastTurn) {
            ++turnsWithSteps;
            lastTurn = turn;
        }
        return done.size() < count;
    });
    QVERIFY(work);
    QSignalSpy finished(work, &SlicedWork::finished);
    QVERIFY(done.isEmpty()); // nothing runs before the caller has returned
    QVERIFY(SlicedWork::running(&owner));
    QVERIFY(finished.wait(5000));
    QCOMPARE(done.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(done.at(i), i);
    QCOMPARE(turnsWithSteps, count);
    QVERIFY(!SlicedWork::running(&owner));
}

void tst_SlicedWork::endedBeforeItsNextStep_data()
{
    datarows::textRows("how", { u"new-work"_s, u"abandoned"_s, u"owner-deleted"_s });
}

void tst_SlicedWork::endedBeforeItsNextStep()
{
    QFETCH(QString, how);

    auto owner = std::make_unique<QObject>();
    int oldSteps = 0;
    SlicedWork *old = SlicedWork::start(owner.get(), [&oldSteps] {
        ++oldSteps;
        QThread::msleep(SlicedWork::sliceMs + 1);
        return true; // never done by itself
    });
    QSignalSpy oldFinished(old, &SlicedWork::finished);
    QTRY_VERIFY(oldSteps >= 2);
    const int stepsBefore = oldSteps;

    int newSteps = 0;
    if (how == u"new-work"_s)
        SlicedWork::start(owner.get(), [&newSteps] { return ++newSteps < 3; });
    else if (how == u"abandoned"_s)
        SlicedWork::abandon(owner.get());
    else
        owner.reset();

    QTest::qWait(3 * SlicedWork::sliceMs);
    QCOMPARE(oldSteps, stepsBefore);
    QCOMPARE(oldFinished.size(), 0);
    QCOMPARE(newSteps, how == u"new-work"_s ? 3 : 0);
    if (owner)
        QTRY_VERIFY(!SlicedWork::running(owner.get()));
}

// A step that starts new work for its own owner, as a rebuild asked for by the work does.
void tst_SlicedWork::stepMayEndItsOwnWork()
{
    QObject owner;
    int firstSteps = 0;
    int secondSteps = 0;
    SlicedWork *first = SlicedWork::start(&owner, [&] {
        ++firstSteps;
        SlicedWork::start(&owner, [&secondSteps] { return ++secondSteps < 2; });
        return true;
    });
    QSignalSpy firstFinished(first, &SlicedWork::finished);
    QTRY_COMPARE(secondSteps, 2);
    QCOMPARE(firstSteps, 1);
    QCOMPARE(firstFinished.size(), 0);
    QVERIFY(!SlicedWork::running(&owner));
}

// Quick steps share a slice until one of them ends it; the next runs in a later turn, after what
// that step left to the event loop.
void tst_SlicedWork::stepMayEndItsSlice()
{
    QObject owner;
    int turn = 0;
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&turn] { ++turn; });
    turns.start(0);
    QList<int> stepTurns;
    bool leftDone = false;
    bool leftDoneBeforeNext = false;
    SlicedWork *work = SlicedWork::start(&owner, [&] {
        stepTurns << turn;
        if (stepTurns.size() == 2) {
            QTimer::singleShot(0, &owner, [&leftDone] { leftDone = true; });
            SlicedWork::endSlice(&owner);
        }
        if (stepTurns.size() == 3)
            leftDoneBeforeNext = leftDone;
        return stepTurns.size() < 4;
    });
    QSignalSpy finished(work, &SlicedWork::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(stepTurns.size(), 4);
    QVERIFY(leftDoneBeforeNext);
    QCOMPARE(stepTurns.at(1), stepTurns.at(0));
    QVERIFY(stepTurns.at(2) > stepTurns.at(1));
    QCOMPARE(stepTurns.at(3), stepTurns.at(2));
}

QTEST_GUILESS_MAIN(tst_SlicedWork)
#include "tst_slicedwork.moc"
