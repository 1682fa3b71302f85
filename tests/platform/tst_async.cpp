/*
 * Checks when waiting coroutines go on: after a sleep, a future, a turn of the event loop or a
 * cancellation. Small coroutines write into an Outcome owned by the test, which looks at it before
 * and after letting the event loop run. A QVERIFY straight after a call therefore proves what did
 * or did not happen inside that call, while the QTRY macros process events until the condition
 * holds. The rule throughout is that cancel() leaves waiters for a later turn, whereas cancelNow()
 * finishes them before it returns.
 */
#include "platform/async.h"
#include "support/manual_scheduler.h"

#include <QCoroTask>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <stdexcept>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// The coroutines hold a plain pointer to this, so it must outlive them; the tests declare it
// before starting the task.
struct Outcome {
    bool done = false;
    bool elapsed = false;
    int turnsSeen = 0;
};

// The token is taken by value, so the suspended coroutine keeps its own copy. The scheduler is
// only pointed to and has to live until the sleep ends.
QCoro::Task<> sleepInto(Outcome* outcome, qint64 ms, CancelToken cancel,
                        Scheduler* scheduler = &QtScheduler::instance())
{
    // The result is true when the full time has passed and false when the sleep was cancelled.
    const bool elapsed = co_await sleep(ms, cancel, *scheduler);
    outcome->elapsed = elapsed;
    outcome->done = true;
}

// Waits for `future`, then notes on which thread it went on.
QCoro::Task<> afterSettled(Outcome* outcome, QFuture<int> future, QThread** resumedOn, CancelToken cancel = {})
{
    auto done = settled(future, cancel);
    co_await done;
    *resumedOn = QThread::currentThread();
    // result() would block on an unfinished future; the test that cancels this wait uses one that
    // has already finished.
    outcome->done = future.result() == 7;
}

QCoro::Task<> afterNextTurn(Outcome* outcome)
{
    co_await nextTurn();
    outcome->done = true;
}

QCoro::Task<> markThenThrow(Outcome* outcome)
{
    co_await nextTurn();
    ++outcome->turnsSeen;
    outcome->done = true;
    // Thrown after the outcome has been written, so the test can tell that the body ran even
    // though the task ended in an error.
    throw std::runtime_error("ends the task");
}

} // namespace

class Async : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelledSleepReturnsOnALaterTurn()
    {
        Outcome outcome;
        CancelToken cancel;
        // A minute is far longer than QTRY_VERIFY waits by default, so finishing at all shows that
        // the cancellation worked.
        auto task = sleepInto(&outcome, 60'000, cancel);
        QVERIFY(!outcome.done);
        cancel.cancel();
        QVERIFY2(!outcome.done, "the waiter must not run inside cancel()");
        QTRY_VERIFY(outcome.done);
        QVERIFY(!outcome.elapsed);
    }

    void sleepOnACancelledTokenDoesNotSuspend()
    {
        Outcome outcome;
        CancelToken cancel;
        cancel.cancel();
        auto task = sleepInto(&outcome, 60'000, cancel);
        // No event has been processed yet, so the coroutine must have run straight through to its
        // end.
        QVERIFY(outcome.done);
        QVERIFY(!outcome.elapsed);
    }

    void sleepElapses()
    {
        Outcome outcome;
        CancelToken cancel;
        auto task = sleepInto(&outcome, 5, cancel);
        QTRY_VERIFY(outcome.done);
        QVERIFY(outcome.elapsed);
        // A cancel after the sleep ended wakes nothing.
        cancel.cancel();
        // Gives a wrongly posted wake-up the chance to arrive before the last check.
        QCoreApplication::processEvents();
        QVERIFY(outcome.elapsed);
    }

    void sleepRunsOnTheGivenScheduler()
    {
        ManualClock clock;
        ManualScheduler scheduler(clock);
        Outcome outcome;
        auto task = sleepInto(&outcome, 60'000, {}, &scheduler);
        // One millisecond short of the minute, to show that the sleep does not end early. Manual
        // time makes this exact and needs no real waiting.
        scheduler.advance(std::chrono::milliseconds(59'999));
        QVERIFY(!outcome.done);
        scheduler.advance(std::chrono::milliseconds(1));
        // Checked without running the event loop: advance() itself resumes the sleeper.
        QVERIFY(outcome.done);
        QVERIFY(outcome.elapsed);
    }

    void cancelledSleepLeavesNoTimer()
    {
        ManualClock clock;
        ManualScheduler scheduler(clock);
        Outcome outcome;
        CancelToken cancel;
        auto task = sleepInto(&outcome, 60'000, cancel, &scheduler);
        QCOMPARE(scheduler.pending(), 1);
        cancel.cancel();
        QTRY_VERIFY(outcome.done);
        QVERIFY(!outcome.elapsed);
        // The timer has to be withdrawn as well; otherwise it would stay queued for the rest of
        // the minute, with no one waiting.
        QCOMPARE(scheduler.pending(), 0);
    }

    void copiesShareOneFlag()
    {
        Outcome outcome;
        const CancelToken original;
        const CancelToken copy = original;
        auto task = sleepInto(&outcome, 60'000, original);
        // The sleep holds the original, yet cancelling the copy ends it. cancel() is callable on a
        // const token because the flag is shared state outside the object.
        copy.cancel();
        QVERIFY(original.isCancelled());
        QTRY_VERIFY(outcome.done);
    }

    void endedSubscriptionIsNotWoken()
    {
        const CancelToken cancel;
        int woken = 0;
        {
            const CancelToken::Subscription subscription = cancel.onCancel([&woken] { ++woken; });
            cancel.cancel(); // posted, then dropped with the subscription below
        }
        // Subscribing to a token that is already cancelled still leads to a call, but on a later
        // turn, hence the 0 on the next line.
        const CancelToken::Subscription late = cancel.onCancel([&woken] { woken += 10; });
        QCOMPARE(woken, 0);
        // Adding 10 instead of 1 keeps the callbacks apart: a call from the ended subscription
        // would show up as 1 or 11.
        QTRY_COMPARE(woken, 10);
    }

    // A wait for another thread's work goes on on this thread, never inside the wait's own turn:
    // also when the work had finished before the wait began.
    void settledFutureResumesOnALaterTurn_data()
    {
        QTest::addColumn<bool>("finishedBefore");
        QTest::newRow("finished before") << true;
        QTest::newRow("finishing later") << false;
    }

    void settledFutureResumesOnALaterTurn()
    {
        QFETCH(bool, finishedBefore);
        QSemaphore go;
        // The worker stops at the semaphore, so the test decides whether the work ends before or
        // after the wait begins.
        QFuture<int> future = QtConcurrent::run([&go] {
            go.acquire();
            return 7;
        });
        if (finishedBefore) {
            go.release();
            future.waitForFinished();
        }
        Outcome outcome;
        QThread* resumedOn = nullptr;
        auto task = afterSettled(&outcome, future, &resumedOn);
        QVERIFY(!outcome.done);
        if (!finishedBefore)
            go.release();
        QTRY_VERIFY(outcome.done);
        // The value was produced on a pool thread; the waiter must nevertheless go on where it
        // started.
        QCOMPARE(resumedOn, QThread::currentThread());
    }

    void nextTurnDefersTheBody()
    {
        Outcome outcome;
        auto task = afterNextTurn(&outcome);
        QVERIFY(!outcome.done);
        QTRY_VERIFY(outcome.done);
    }

    // The detached coroutine throws at its end. The exception must not leave the event loop, where
    // it would break off the whole test run.
    void detachedTaskStartsLaterAndSwallowsErrors()
    {
        Outcome outcome;
        QObject guard;
        startDetached(&guard, [&outcome] { return markThenThrow(&outcome); });
        QVERIFY2(outcome.turnsSeen == 0, "nothing of the task may run inside the call");
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.turnsSeen, 1);
    }

    // An owner that goes ends its waits before it has gone: cancelNow() resumes every waiter of
    // its token and of the token's children before it returns, with no turn of the event loop in
    // between; also those an earlier cancel() left for a later turn, and those that the woken
    // code's own cancellation wakes.
    void cancelNowEndsEveryWaitAtOnce_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("a sleep") << u"sleep"_s;
        QTest::newRow("a child's sleep") << u"child"_s;
        QTest::newRow("a sleep cancelled before") << u"cancelled"_s;
        QTest::newRow("a sleep that the wake-up cancels") << u"forwarded"_s;
        QTest::newRow("a finished future") << u"future"_s;
        QTest::newRow("a detached task's first turn") << u"detached"_s;
    }

    void cancelNowEndsEveryWaitAtOnce()
    {
        QFETCH(QString, wait);
        const CancelToken owner;
        const CancelToken forwarded;
        // Waking the owner's subscriber cancels a second token, whose waiters would by themselves
        // wait for a later turn. cancelNow() has to keep going until these have run too.
        const CancelToken::Subscription forwarding = owner.onCancel([forwarded] { forwarded.cancel(); });
        Outcome outcome;
        QThread* resumedOn = nullptr;
        QObject guard;
        bool made = false;
        std::optional<QCoro::Task<>> task;
        if (wait == u"sleep")
            task = sleepInto(&outcome, 60'000, owner);
        if (wait == u"child")
            task = sleepInto(&outcome, 60'000, owner.child());
        if (wait == u"cancelled") {
            // The child is cancelled first, so its wake-up is already waiting for a later turn
            // when the owner ends everything.
            const CancelToken own = owner.child();
            task = sleepInto(&outcome, 60'000, own);
            own.cancel();
        }
        if (wait == u"forwarded")
            task = sleepInto(&outcome, 60'000, forwarded);
        if (wait == u"future") {
            // The work is finished, but the waiter resumes only on a later turn; that outstanding
            // turn is what gets brought forward.
            QFuture<int> future = QtConcurrent::run([] { return 7; });
            future.waitForFinished();
            task = afterSettled(&outcome, future, &resumedOn, owner);
        }
        if (wait == u"detached") {
            task = startDetached(&guard, [&] {
                made = true;
                return afterNextTurn(&outcome);
            }, owner);
        }
        // Shows that the wait is still open, so the change below comes from cancelNow(). The
        // dereference relies on the row name having matched one of the branches.
        QVERIFY(!task->isReady());

        owner.cancelNow();
        // No events are processed in between, so a wake-up that was merely posted would fail here.
        QVERIFY(task->isReady());
        // A detached task cancelled before its first turn never calls its factory, so it ends
        // without a body and leaves the outcome untouched.
        QCOMPARE(outcome.done, wait != u"detached");
        QVERIFY(!outcome.elapsed && !made);
    }

    void detachedTaskWithAGoneGuardNeverStarts()
    {
        Outcome outcome;
        bool made = false;
        {
            QObject guard;
            // The start is only scheduled here; the guard dies at the end of the block, before any
            // turn of the event loop.
            startDetached(&guard, [&] {
                made = true;
                return afterNextTurn(&outcome);
            });
        }
        Outcome marker;
        // Queued after the detached start, so once the marker is done the earlier entry has had
        // its turn, and the two checks below are not made too soon.
        auto later = afterNextTurn(&marker);
        QTRY_VERIFY(marker.done);
        QCoreApplication::processEvents();
        QVERIFY(!made);
        QVERIFY(!outcome.done);
    }
};

// The tests need the event loop of a QCoreApplication, but no GUI.
QTEST_GUILESS_MAIN(Async)
#include "tst_async.moc"
