/*
 * Runs the same kind of one-shot call through two schedulers: one driven by Qt's event loop in
 * real time, and one driven by hand through a manual clock. In both, a call is dropped when it is
 * cancelled or when its context object dies. The manual one also allows exact checks of order and
 * due times.
 */
#include "platform/scheduler.h"
#include "support/manual_scheduler.h"

#include <QTest>

using namespace trelbo;
using namespace std::chrono_literals;

class SchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void qtSchedulerFiresOnceUnlessCancelledOrContextGone()
    {
        QtScheduler& scheduler = QtScheduler::instance();
        QObject context;
        int fired = 0, cancelled = 0, orphaned = 0;
        ScheduledCall call = scheduler.singleShot(1ms, &context, [&] { ++fired; });
        ScheduledCall stopped = scheduler.singleShot(1ms, &context, [&] { ++cancelled; });
        auto* doomed = new QObject;
        ScheduledCall lost = scheduler.singleShot(1ms, doomed, [&] { ++orphaned; });
        QVERIFY(call.pending() && stopped.pending() && lost.pending());
        QCOMPARE(fired, 0); // never inside singleShot()

        // Cancelling twice must be harmless, and so must cancelling after the call has run, as
        // tried further down.
        stopped.cancel();
        stopped.cancel();
        delete doomed;
        QVERIFY(!stopped.pending() && !lost.pending());

        QTRY_COMPARE(fired, 1);
        QVERIFY(!call.pending());
        call.cancel(); // after it ran: nothing happens
        // This call is due after the cancelled and the orphaned one would have been, so waiting
        // for it gives them time to fire wrongly before the counters are checked.
        ScheduledCall later = scheduler.singleShot(5ms, &context, [] {});
        QTRY_VERIFY(!later.pending());
        QCOMPARE(fired, 1);
        QCOMPARE(cancelled, 0);
        QCOMPARE(orphaned, 0);
        QVERIFY(!ScheduledCall().pending());
    }

    void manualSchedulerRunsDueCallsInOrder()
    {
        ManualClock clock(1000);
        ManualScheduler scheduler(clock);
        QObject context;
        QList<std::pair<int, qint64>> runs;
        // The id is captured by value because the parameter is gone once record returns; runs and
        // clock are captured by reference and outlive the calls.
        const auto record = [&](int id) { return [&, id] { runs.append({id, clock.now()}); }; };

        // The call due last is scheduled first, so running in order of scheduling would fail.
        scheduler.singleShot(300ms, &context, record(3));
        scheduler.singleShot(100ms, &context, record(1));
        scheduler.singleShot(100ms, &context, [&] {
            runs.append({2, clock.now()});
            scheduler.singleShot(50ms, &context, record(4)); // due at 1150, within this advance
        });
        ScheduledCall cancelled = scheduler.singleShot(200ms, &context, record(99));
        cancelled.cancel();
        {
            QObject gone;
            scheduler.singleShot(10ms, &gone, record(98));
        }
        // The calls due at 1100, 1100 and 1300 remain; the cancelled one and the one whose context
        // died no longer count.
        QCOMPARE(scheduler.pending(), 3);
        QCOMPARE(scheduler.nextDue(), std::optional<qint64>(1100));

        scheduler.advance(250ms);
        // Calls due at the same time run in the order they were scheduled, and each sees the clock
        // at its own due time, not at the 1250 where the advance ends.
        QCOMPARE(runs, (QList<std::pair<int, qint64>>{{1, 1100}, {2, 1100}, {4, 1150}}));
        QCOMPARE(clock.now(), 1250);
        // This brings the clock to 1299, one millisecond short of the last call.
        scheduler.advance(49ms);
        QCOMPARE(runs.size(), 3);
        scheduler.advance(1ms);
        QCOMPARE(runs.last(), (std::pair<int, qint64>{3, 1300}));
        QCOMPARE(scheduler.pending(), 0);
    }
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
