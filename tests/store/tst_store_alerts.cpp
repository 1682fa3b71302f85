/*
 * Checks the life of order alerts on manual time: one on screen, the others waiting, a 500 ms gap
 * after an alert ends while orders wait, and then the oldest of them. Orders come in through the
 * fake account or testAlert(), the scheduler is moved by hand to the millisecond where something
 * is due, and the alert on screen, the pending calls and the recorded sound are compared. Pausing,
 * previews, hovering and the figures a test alert shows are covered as well. Each test has its own
 * Rig, so time starts at `start`.
 */
#include "store_rig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::storetest;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(trelbo::OrderStyle)

namespace {

// receipt: 2.9 + 0.95 s, floodRich (the default): 2.1 + 0.95 s.
constexpr auto receipt = 3850ms;
constexpr auto flood = 3050ms;

// An offset from the start of the test as epoch milliseconds, the form in which the scheduler
// reports nextDue(): at(500ms) is 1'700'000'000'500.
qint64 at(std::chrono::milliseconds offset)
{
    return start + offset.count();
}

} // namespace

class StoreAlertsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `ms` is the whole time the alert stays on screen, for the style it resolves to.
    void ordersShowOneAtATime_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<int>("ms");
        // Not offered in this release: resolves to tickerRich, 2.2 + 0.95 s.
        QTest::newRow("ticker") << OrderStyle::ticker << 3150;
        QTest::newRow("receipt") << OrderStyle::receipt << 3850;
    }

    void ordersShowOneAtATime()
    {
        QFETCH(OrderStyle, style);
        QFETCH(int, ms);
        const std::chrono::milliseconds length(ms);
        Rig rig;
        rig.preferences.setOrderStyle(style);

        // The first order goes on screen at once and the second waits. The second arms no timer,
        // so the last delay seen below is still that of A.
        rig.account.deliver(liveOrder(u"a"_s, 10), 11);
        rig.account.deliver(liveOrder(u"b"_s, 20), 12);
        QCOMPARE(rig.shown(), u"a"_s);
        QCOMPARE(rig.store->activeAlert()->style, ReleaseFeatures::v1().resolve(style));
        QCOMPARE(rig.store->activeAlert()->startedAt.toMSecsSinceEpoch(), start);
        // Shown in its generic form.
        QCOMPARE(rig.store->activeAlert()->order.name, QString());
        // plays() waits until the sound asked last has reached the output, so A's sound is on
        // record before B asks for its own.
        QCOMPARE(rig.plays(), 1);
        QCOMPARE(rig.scheduler.lastDelay(), length);
        QCOMPARE(rig.scheduler.lastPrecision(), Qt::PreciseTimer);
        QCOMPARE(rig.scheduler.nextDue(), at(length));

        // Both edges are checked to the millisecond. With receipt, A is still there at 3849 ms and
        // gone at 3850, and B comes at 4350, not at 4349.
        rig.scheduler.advance(length - 1ms);
        QCOMPARE(rig.shown(), u"a"_s);
        rig.scheduler.advance(1ms);
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(rig.scheduler.nextDue(), at(length + 500ms));
        rig.scheduler.advance(499ms);
        QVERIFY(!rig.store->activeAlert());
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.shown(), u"b"_s);
        QCOMPARE(rig.store->activeAlert()->startedAt.toMSecsSinceEpoch(), at(length + 500ms));
        QCOMPARE(rig.plays(), 2);
        QCOMPARE(rig.scheduler.lastDelay(), length);

        rig.scheduler.advance(length);
        QVERIFY(!rig.store->activeAlert());
        // With nobody waiting, the end of the last alert arms no gap.
        QCOMPARE(rig.scheduler.pending(), 0);
    }

    // finishAlert() stands for the click. The timer of the alert it ends must not cut short the
    // alert that follows.
    void aClickEndsTheAlertAndItsTimer()
    {
        Rig rig;
        rig.preferences.setOrderStyle(OrderStyle::receipt);
        rig.account.deliver(liveOrder(u"a"_s, 10), 11);
        rig.account.deliver(liveOrder(u"b"_s, 20), 12);

        rig.scheduler.advance(1000ms);
        rig.store->finishAlert();
        QVERIFY(!rig.store->activeAlert());
        // The click starts the same gap as a timed end: A is ended at 1000 ms, so B starts at
        // 1500.
        rig.scheduler.advance(500ms);
        QCOMPARE(rig.shown(), u"b"_s);

        // A's own deadline passes: B stays, and ends at its own.
        rig.scheduler.advance(receipt - 1500ms + 1ms);
        QCOMPARE(rig.shown(), u"b"_s);
        QCOMPARE(rig.scheduler.nextDue(), at(1500ms + receipt));
        // Time now stands at 3851 ms, one past A's old deadline. The remaining 1499 ms lead to
        // 5350, which is B's start at 1500 plus 3850.
        rig.scheduler.advance(1500ms + receipt - (receipt + 1ms));
        QVERIFY(!rig.store->activeAlert());
    }

    void anOrderDuringTheGapShowsTheOldestAtOnce()
    {
        Rig rig;
        rig.account.deliver(liveOrder(u"a"_s, 10), 11);
        rig.account.deliver(liveOrder(u"b"_s, 20), 12);
        QCOMPARE(rig.plays(), 1);
        rig.scheduler.advance(flood + 100ms);
        QVERIFY(!rig.store->activeAlert());

        // A ended at 3050 ms and the gap runs to 3550. At 3150 the arrival of C cuts it short, but
        // B is shown because it has waited longer.
        rig.account.deliver(liveOrder(u"c"_s, 30), 13);
        QCOMPARE(rig.shown(), u"b"_s);
        QCOMPARE(rig.plays(), 2);
        const QDateTime started = rig.store->activeAlert()->startedAt;

        // The gap's call finds an alert on screen and leaves it alone.
        rig.scheduler.advance(400ms);
        QCOMPARE(rig.shown(), u"b"_s);
        QCOMPARE(rig.store->activeAlert()->startedAt, started);
        QCOMPARE(rig.plays(), 2);
        QCOMPARE(rig.scheduler.nextDue(), at(2 * flood + 100ms));

        // From 3550 ms this moves 3150 on, to 6700: B ends at 6200 and C follows after a full gap.
        rig.scheduler.advance(flood - 400ms + 500ms);
        QCOMPARE(rig.shown(), u"c"_s);
    }

    void finishingWithNothingOnScreen()
    {
        Rig rig;
        QSignalSpy alerts(rig.store.get(), &Store::activeAlertChanged);
        rig.store->finishAlert();
        // The change is announced even though nothing was on screen, with an empty alert; with no
        // order waiting, no gap is armed.
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.last().at(0).value<std::optional<OrderAlert>>().has_value(), false);
        QCOMPARE(rig.scheduler.pending(), 0);

        // In the gap, with an order waiting: announced again, and a second gap is armed.
        rig.account.deliver(liveOrder(u"a"_s, 10), 11);
        rig.account.deliver(liveOrder(u"b"_s, 20), 12);
        QCOMPARE(rig.plays(), 1);
        rig.scheduler.advance(flood);
        QCOMPARE(rig.scheduler.pending(), 1);
        alerts.clear();
        rig.store->finishAlert();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(rig.scheduler.pending(), 2);

        // Both gap calls are due by now. The first shows B and the second finds it on screen, so
        // the count of plays rises to two, not three.
        rig.scheduler.advance(500ms);
        QCOMPARE(rig.shown(), u"b"_s);
        QCOMPARE(rig.plays(), 2);
    }

    void aDestroyedStoreFiresNothing()
    {
        Rig rig;
        rig.account.deliver(liveOrder(u"a"_s, 10), 11);
        rig.account.deliver(liveOrder(u"b"_s, 20), 12);
        QCOMPARE(rig.plays(), 1);
        rig.scheduler.advance(flood);
        // C's arrival within the gap puts B on screen at once and leaves C waiting, which is how
        // two calls come to be pending.
        rig.account.deliver(liveOrder(u"c"_s, 30), 13);
        // B's timer and the gap's call are both waiting.
        QCOMPARE(rig.scheduler.pending(), 2);

        rig.store.reset();
        QCOMPARE(rig.scheduler.pending(), 0);
        rig.scheduler.advance(60s);
        // The sounds of A and B. C was still waiting when the store went, and its turn never came.
        QCOMPARE(rig.plays(), 2);
    }

    void pausingDropsLiveOrdersOnly()
    {
        Rig rig;
        rig.connect(day(10, 4, 100));
        QSignalSpy paused(rig.store.get(), &Store::alertsPausedChanged);
        rig.store->setAlertsPaused(true);
        QCOMPARE(paused.size(), 1);
        QCOMPARE(paused.last().at(0).toBool(), true);
        // Taken after pausing, so that whatever pausing itself asks of the output is not counted
        // against the order.
        const QStringList output = rig.log->calls;

        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(rig.store->countText(), u"4"_s);
        QCOMPARE(rig.store->totalValue(), 100.0);
        QCOMPARE(rig.log->calls, output);
        QCOMPARE(rig.scheduler.pending(), 0);

        // A test alert is shown and heard even while paused; the single play is its own.
        const QString id = rig.store->testAlert();
        QCOMPARE(rig.shown(), id);
        QCOMPARE(rig.plays(), 1);
    }

    void pausingMidAlertClearsEverything()
    {
        Rig rig;
        rig.store->testAlert();
        // The test is on screen and the live order waits behind it, so pausing has both a shown
        // and a queued alert to drop.
        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        QCOMPARE(rig.store->testCount(), 1);
        QCOMPARE(rig.plays(), 1);

        rig.store->setAlertsPaused(true);
        QVERIFY(!rig.store->activeAlert());
        QVERIFY(!rig.store->hasPendingTest());
        QCOMPARE(rig.store->testCount(), 0);
        QCOMPARE(rig.store->testTotal(), 0.0);
        QCOMPARE(rig.log->calls.last(), u"stop"_s);

        // Resuming shows nothing of what was dropped.
        rig.store->setAlertsPaused(false);
        rig.scheduler.advance(60s);
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(rig.plays(), 1);

        rig.account.deliver(liveOrder(u"b"_s, 25), 12);
        QCOMPARE(rig.shown(), u"b"_s);
    }

    void aTestIsQueuedOnce()
    {
        Rig rig;
        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        // Waiting behind a live alert, then on screen: the same identifier each time.
        const QString id = rig.store->testAlert();
        QVERIFY(QRegularExpression(u"^test-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                    .match(id).hasMatch());
        // Asking for the big test while the ordinary one waits changes nothing: the total below is
        // 129, not 389.
        QCOMPARE(rig.store->testAlert(true), id);
        QVERIFY(rig.store->hasPendingTest());

        // The live alert's end leaves the test figures alone.
        rig.scheduler.advance(flood + 500ms);
        QCOMPARE(rig.shown(), id);
        QCOMPARE(rig.store->testCount(), 1);
        QCOMPARE(rig.store->testTotal(), 129.0);
        QCOMPARE(rig.store->testAlert(), id);
        QCOMPARE(rig.store->testCount(), 1);

        // Its own end resets them, and nothing else was queued.
        rig.scheduler.advance(flood);
        QVERIFY(!rig.store->activeAlert());
        QVERIFY(!rig.store->hasPendingTest());
        QCOMPARE(rig.store->testCount(), 0);
        QCOMPARE(rig.store->testTotal(), 0.0);
        QCOMPARE(rig.scheduler.pending(), 0);
    }

    void aBigTestWithoutADay()
    {
        Rig rig(Rig::Kind::withoutAccount);
        rig.store->testAlert(true);
        const OrderAlert alert = *rig.store->activeAlert();
        QCOMPARE(alert.order.amount, 389.0);
        QCOMPARE(alert.order.currency, u"EUR"_s);
        QCOMPARE(alert.order.alertAmount, u"€389.00"_s);
        QCOMPARE(alert.order.name, QString()); // "#TEST", shown in its generic form
        QCOMPARE(alert.order.title, u"Sample order"_s);
        QVERIFY(alert.order.test);
        // With no day to build on, the count runs from 0 to 1 and the total from 0 to 389.
        QCOMPARE(alert.counter, std::optional(AlertCounter{0, 1, 0, 389}));
        QCOMPARE(rig.store->countText(), u"1"_s);
        QCOMPARE(rig.store->countUnit(), u"order"_s);
        QCOMPARE(rig.store->totalFull(), u"€389.00"_s);

        rig.scheduler.advance(flood);
        // The figures came from the test alone, so its end leaves the placeholder and an empty
        // total.
        QCOMPARE(rig.store->countText(), u"…"_s);
        QCOMPARE(rig.store->totalFull(), QString());
    }

    void aTestOverARealDayMovesNothing()
    {
        Rig rig;
        rig.connect(day(10, 4, 100));
        rig.store->testAlert();
        // Over a real day the counter starts and ends on the same figures, so a test never looks
        // like a sale.
        QCOMPARE(rig.store->activeAlert()->counter, std::optional(AlertCounter{4, 4, 100, 100}));
        QCOMPARE(rig.store->countText(), u"4"_s);
        QCOMPARE(rig.store->totalValue(), 100.0);
    }

    void replayingThePreview()
    {
        // The main store ignores it.
        Rig main;
        const QString id = main.store->testAlert();
        main.scheduler.advance(1000ms);
        main.store->replayPreview(true);
        QCOMPARE(main.shown(), id);
        QCOMPARE(main.store->testCount(), 1);

        Rig preview(Rig::Kind::preview);
        preview.store->usePreviewSample();
        const QString first = preview.store->testAlert();
        preview.scheduler.advance(1000ms);
        // The running alert is replaced at once, without a gap. The test figures start afresh: one
        // order and 389, not two and 518.
        preview.store->replayPreview(true);
        const OrderAlert alert = *preview.store->activeAlert();
        QVERIFY(alert.id() != first);
        QCOMPARE(alert.order.amount, 389.0);
        QCOMPARE(alert.startedAt.toMSecsSinceEpoch(), start + 1000);
        QCOMPARE(preview.store->testCount(), 1);
        QCOMPARE(preview.store->testTotal(), 389.0);
        QCOMPARE(preview.plays(), 0);
        // The replay began at 1000 ms and ends at 4050. Nothing may stay pending, the replaced
        // alert's timer included.
        preview.scheduler.advance(flood);
        QVERIFY(!preview.store->activeAlert());
        QCOMPARE(preview.scheduler.pending(), 0);
    }

    void anAlertWinsOverHovering()
    {
        Rig rig;
        QSignalSpy hovering(rig.store.get(), &Store::hoveringChanged);
        rig.store->setHovering(true);
        QCOMPARE(hovering.last().at(0).toBool(), true);
        QCOMPARE(rig.store->mode(), Store::Mode{Store::Mode::hover});

        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        QCOMPARE(rig.store->mode(), (Store::Mode{Store::Mode::alert, rig.store->activeAlert()->order}));
        rig.scheduler.advance(flood);
        // Hovering was kept beneath the alert and returns when it ends, with no new call to
        // setHovering().
        QCOMPARE(rig.store->mode(), Store::Mode{Store::Mode::hover});
        rig.store->setHovering(false);
        QCOMPARE(rig.store->mode(), Store::Mode{});
    }
};

// Supplies the application object, which turn() and soundSettled() need to deliver posted events.
QTEST_MAIN(StoreAlertsTest)
#include "tst_store_alerts.moc"
