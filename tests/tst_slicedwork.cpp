// Work done a slice at a time: every step runs once, in order, over several turns of the event
// loop; new work for the same owner, abandon() and the owner's death end the old work at once.
// Widgets given up are taken apart that way.

#include "datarows.h"
#include "window/disposal.h"
#include "window/slicedwork.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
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
    void disposedWidgetGoes_data();
    void disposedWidgetGoes();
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

void tst_SlicedWork::disposedWidgetGoes_data()
{
    QTest::addColumn<int>("rows"); // in the column inside the page
    QTest::addColumn<bool>("held"); // whether the column's layout is disabled when it goes
    QTest::addColumn<bool>("deferred"); // End::Deferred, else End::Delete
    QTest::addColumn<bool>("sliced"); // whether it is taken apart in slices
    QTest::newRow("few-rows-deferred") << 10 << false << true << false;
    QTest::newRow("few-rows-deleted") << 10 << false << false << true;
    QTest::newRow("many-rows-deferred") << 3000 << false << true << true;
    QTest::newRow("many-rows-deleted") << 3000 << false << false << true;
    // A disabled layout would keep the deleted rows and lay them out once enabled again.
    QTest::newRow("many-rows-held-layout") << 3000 << true << true << true;
}

// A widget given up goes whole, by deferred deletion or in a step of its own; one that holds a
// crowd of widgets is out of sight at once and loses them over several turns first.
void tst_SlicedWork::disposedWidgetGoes()
{
    QFETCH(int, rows);
    QFETCH(bool, held);
    QFETCH(bool, deferred);
    QFETCH(bool, sliced);
    QWidget owner;
    auto *page = new QFrame(&owner);
    auto *pageLayout = new QVBoxLayout(page);
    auto *area = new QScrollArea;
    pageLayout->addWidget(area);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    QList<QPointer<QFrame>> labels; // rows as heavy as a chat bubble
    for (int i = 0; i < rows; ++i) {
        auto *row = new QFrame;
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->addWidget(new QLabel(u"Bea"_s));
        rowLayout->addWidget(new QLabel(u"riga %1"_s.arg(i)));
        rowLayout->addWidget(new QLabel(u"05/03/2024  14:07"_s));
        labels.append(row);
        columnLayout->addWidget(row);
    }
    area->setWidget(column);
    owner.show();
    columnLayout->setEnabled(!held);
    const QPointer<QWidget> watched(page);
    const QPointer<QLayout> columnGuard(columnLayout);

    Disposal::dispose(&owner, page, deferred ? Disposal::End::Deferred : Disposal::End::Delete);
    QCOMPARE(SlicedWork::runningBelow(&owner), sliced);
    if (!sliced) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watched);
        return;
    }
    QVERIFY(page->visibleRegion().isEmpty());
    QVERIFY(watched);
    bool someGoneWhileRunning = false;
    QVERIFY(QTest::qWaitFor([&] {
        someGoneWhileRunning |= SlicedWork::runningBelow(&owner)
            && std::any_of(labels.cbegin(), labels.cend(),
                [](const QPointer<QFrame> &label) { return label.isNull(); });
        // Whoever held the layout lets it go on, as the chat does after a slice.
        if (held && someGoneWhileRunning && columnGuard) {
            columnGuard->setEnabled(true);
            columnGuard->activate();
        }
        return !SlicedWork::runningBelow(&owner);
    }));
    QVERIFY(rows < 100 || someGoneWhileRunning);
    QVERIFY(std::all_of(labels.cbegin(), labels.cend(),
        [](const QPointer<QFrame> &label) { return label.isNull(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!watched);
}

QTEST_MAIN(tst_SlicedWork)
#include "tst_slicedwork.moc"
