/*
 * Checks the figures a store shows against the days and live orders it is given. The tests with a
 * Rig connect it to a cached day, then either deliver live orders at a cursor or replace the day
 * by setting a new cached state, announcing it and giving it a turn before reading. An order above
 * the day's cursor is added to the day's own count and total; one at or below it is taken as
 * already counted. The remaining tests call the store's static functions directly, with a
 * snapshot, features and, where age matters, a time of their own.
 */
#include "store_rig.h"

#include <QTest>

using namespace trelbo;
using namespace trelbo::storetest;
using namespace Qt::StringLiterals;

// These three are column types of the lastFive and standing tables, and QTest stores column values
// through Qt's metatype system.
Q_DECLARE_METATYPE(std::optional<trelbo::Snapshot>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(trelbo::DayStanding::Kind)

namespace {

// The cursor test lets this much time pass before its last order, whose alert must then be the
// active one although the alert before it was never finished by hand.
constexpr auto flood = 3050ms;
// Seven days of 86,400,000 ms. The limit is exclusive: an order exactly this old is left out, one
// a millisecond younger is kept.
constexpr qint64 weekMs = 604'800'000;

// A day whose lists are what matters: the count follows recent alone and the total is 0 whatever
// the orders cost. Initialisers run in the order written, so the size is read before recent is
// moved from.
Snapshot dayOf(QList<Order> recent, QList<Order> today = {})
{
    return Snapshot{
        .shopName = u"Shop"_s,
        .currency = u"EUR"_s,
        .count = qint64(recent.size()),
        .total = 0,
        .today = std::move(today),
        .recent = std::move(recent),
        .cityHidden = false,
        .stats = DayStats::empty(),
        .timeZone = QTimeZone::utc(),
        .bestDay = std::nullopt,
        .typicalDay = std::nullopt,
    };
}

Order placed(const QString& id, qint64 createdMs)
{
    return liveOrder(id, 25, createdMs);
}

Order testOrder(const QString& id, qint64 createdMs)
{
    Order order = liveOrder(id, 129, createdMs);
    order.test = true;
    return order;
}

} // namespace

class StoreFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The day stands at cursor 10 with 4 orders for 100. The order at 11 lies above it and adds 1
    // and 25 until a day at cursor 11 includes it; counting it twice would show 6 and 150.
    void aLiveOrderCountsUntilTheSnapshotDoes()
    {
        Rig rig;
        rig.connect(day(10, 4, 100));
        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        // The count before and after the order, then the total before and after it.
        QCOMPARE(rig.store->activeAlert()->counter, std::optional(AlertCounter{4, 5, 100, 125}));
        QCOMPARE(rig.store->countText(), u"5"_s);
        QCOMPARE(rig.store->countUnit(), u"orders"_s);
        QCOMPARE(rig.store->totalValue(), 125.0);

        // The snapshot now counts it: the figures are the snapshot's alone.
        rig.account.setCached(day(11, 5, 125));
        rig.account.announce();
        turn();
        QCOMPARE(rig.store->countText(), u"5"_s);
        QCOMPARE(rig.store->totalValue(), 125.0);
        // The time shown is the cached state's own, not the moment the live order arrived.
        QCOMPARE(rig.store->updatedAt(), QDateTime::fromMSecsSinceEpoch(samples::state(11).snapshot.as_of, Qt::UTC));
    }

    // Each row replaces the day at cursor 20 with another one; countText and totalValue are the
    // new day's figures plus whatever is still pending above its cursor.
    void aCursorThatMovesSettlesTheTally_data()
    {
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<double>("totalValue");

        // Pending over cursor 20 (1 order, 15): (21, 25) and (23, 10).
        QTest::newRow("stays") << qint64(20) << qint64(1) << 15.0 << u"3"_s << 50.0;
        // Cursor 22 has passed the order at 21 but not the one at 23, so only 1 and 10 are added
        // to the day's 2 and 40.
        QTest::newRow("forwards past one") << qint64(22) << qint64(2) << 40.0 << u"3"_s << 50.0;
        // An order exactly at the cursor is counted already, so nothing is added to 3 and 50.
        QTest::newRow("forwards past both") << qint64(23) << qint64(3) << 50.0 << u"3"_s << 50.0;
        // A rewind or a new generation: the new day alone, nothing kept from above the old cursor.
        QTest::newRow("backwards") << qint64(5) << qint64(2) << 40.0 << u"2"_s << 40.0;
    }

    void aCursorThatMovesSettlesTheTally()
    {
        QFETCH(qint64, cursor);
        QFETCH(qint64, count);
        QFETCH(double, total);
        QFETCH(QString, countText);
        QFETCH(double, totalValue);

        Rig rig;
        rig.connect(day(20, 1, 15));
        rig.account.deliver(liveOrder(u"a"_s, 25), 21);
        // Finishing an alert leaves its order in the tally: with both orders pending the figures
        // are 1 + 2 and 15 + 25 + 10.
        rig.store->finishAlert();
        rig.account.deliver(liveOrder(u"b"_s, 10), 23);
        QCOMPARE(rig.store->countText(), u"3"_s);
        QCOMPARE(rig.store->totalValue(), 50.0);

        rig.account.setCached(day(cursor, count, total));
        rig.account.announce();
        turn();
        QCOMPARE(rig.store->countText(), countText);
        QCOMPARE(rig.store->totalValue(), totalValue);

        // An order above the new cursor counts again from there.
        rig.scheduler.advance(flood);
        // Cursor 30 lies above the cursor of every row, so this order is always pending: the
        // counter goes from 2 to 3 after the rewind and from 3 to 4 in the other rows.
        rig.account.deliver(liveOrder(u"c"_s, 5), 30);
        QCOMPARE(rig.store->activeAlert()->counter->before, countText.toLongLong());
        QCOMPARE(rig.store->activeAlert()->counter->after, countText.toLongLong() + 1);
    }

    void noCachedStateForgetsTheDay()
    {
        Rig rig;
        rig.connect(day(20, 1, 15));
        rig.account.deliver(liveOrder(u"a"_s, 25), 21);
        // Without a cached state the day, its time and the count all go, even though a live order
        // was still pending.
        rig.account.setCached(std::nullopt);
        rig.account.announce();
        turn();
        QVERIFY(!rig.store->snapshot());
        QVERIFY(!rig.store->updatedAt());
        QCOMPARE(rig.store->countText(), u"…"_s);

        // The tally was emptied with the day: a state at the same cursor does not inherit (21, 25).
        rig.account.setCached(day(20, 2, 40));
        // The cursor is 20 again, below the order at 21, so a tally that had survived would show 3
        // and 65 here.
        rig.account.announce();
        turn();
        QCOMPARE(rig.store->countText(), u"2"_s);
        QCOMPARE(rig.store->totalValue(), 40.0);
    }

    void texts_data()
    {
        // Names the way texts() fills the store: "none" leaves it untouched, "test" raises a test
        // alert without connecting, the others connect a day.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("countUnit");
        QTest::addColumn<QString>("totalShort");
        QTest::addColumn<QString>("totalFull");
        QTest::addColumn<double>("totalValue");
        QTest::addColumn<QString>("currency");

        QTest::newRow("nothing known") << u"none"_s << u"…"_s << u"orders"_s << QString() << QString() << 0.0 << u"EUR"_s;
        // With no day behind it, the test alert's own order supplies the figures.
        QTest::newRow("one test") << u"test"_s << u"1"_s << u"order"_s << u"€129"_s << u"€129.00"_s << 129.0 << u"EUR"_s;
        // The short total drops the cents and rounds the half up, 12.50 to 13, while the full one
        // keeps two decimals.
        QTest::newRow("one order") << u"one"_s << u"1"_s << u"order"_s << u"€13"_s << u"€12.50"_s << 12.5 << u"EUR"_s;
        // No grouping: the arrival reads the count back as a number.
        QTest::newRow("1234 orders") << u"many"_s << u"1234"_s << u"orders"_s << u"$12.3k"_s << u"$12,345.67"_s
                                     << 12345.67 << u"USD"_s;
    }

    void texts()
    {
        QFETCH(QString, setup);
        Rig rig;
        if (setup == u"test")
            rig.store->testAlert();
        if (setup == u"one")
            rig.connect(day(10, 1, 12.5));
        if (setup == u"many")
            rig.connect(day(10, 1234, 12345.67, u"USD"_s));

        // QTEST compares with the named column of the current row, so only setup has to be
        // fetched.
        QTEST(rig.store->countText(), "countText");
        QTEST(rig.store->countUnit(), "countUnit");
        QTEST(rig.store->totalShort(), "totalShort");
        QTEST(rig.store->totalFull(), "totalFull");
        QTEST(rig.store->totalValue(), "totalValue");
        QTEST(rig.store->currencyCode(), "currency");
    }

    void lastFive_data()
    {
        QTest::addColumn<std::optional<Snapshot>>("snapshot");
        QTest::addColumn<QStringList>("expected");

        // The same instant that lastFive() passes as the current time, so each order's age is
        // exactly the number subtracted.
        const qint64 now = start;
        QTest::newRow("no day") << std::optional<Snapshot>() << QStringList();
        // The test order is the newest of the three and still left out.
        QTest::newRow("tests and a week's edge")
            << std::optional(dayOf({testOrder(u"test-1"_s, now - 1), placed(u"old"_s, now - weekMs),
                                    placed(u"young"_s, now - weekMs + 1)}))
            << QStringList{u"young"_s};
        // By age the order is b and d at 10, f at 20, c at 30, g at 40; a at 50 and e at 60 fall
        // off. The tie must keep b ahead of d as listed, which an unstable sort would not promise.
        QTest::newRow("five newest, ties in source order")
            << std::optional(dayOf({placed(u"a"_s, now - 50), placed(u"b"_s, now - 10),
                                    placed(u"c"_s, now - 30), placed(u"d"_s, now - 10),
                                    placed(u"e"_s, now - 60), placed(u"f"_s, now - 20),
                                    placed(u"g"_s, now - 40)}))
            << QStringList{u"b"_s, u"d"_s, u"f"_s, u"c"_s, u"g"_s};
        // An empty recent list makes today's orders the source, and they too come newest first.
        QTest::newRow("today without recent")
            << std::optional(dayOf({}, {placed(u"t1"_s, now - 20), placed(u"t2"_s, now - 10)}))
            << QStringList{u"t2"_s, u"t1"_s};
        // The lists are not merged: one recent order is enough to keep today's out, even a newer
        // one.
        QTest::newRow("recent before today")
            << std::optional(dayOf({placed(u"r"_s, now - 20)}, {placed(u"t"_s, now - 10)}))
            << QStringList{u"r"_s};
    }

    void lastFive()
    {
        QFETCH(std::optional<Snapshot>, snapshot);
        QFETCH(QStringList, expected);

        const QList<Order> orders = Store::lastFive(snapshot, ReleaseFeatures::v1(), start);
        QStringList ids;
        for (const Order& order : orders) {
            ids.append(order.id);
            // With the v1 features an order comes back without name or place and with a fixed
            // title and one item. The "no day" row never enters this loop and checks only the
            // empty list.
            QCOMPARE(order.name, QString());
            QCOMPARE(order.place, QString());
            QCOMPARE(order.title, u"Order received"_s);
            QCOMPARE(order.items, 1);
        }
        QCOMPARE(ids, expected);
    }

    // The expanded dashboard takes the first five of today's list as they stand: the test order at
    // index 1 stays although it is two weeks old, and the recent order is ignored.
    void lastFiveOfTheExpandedDashboard()
    {
        ReleaseFeatures features = ReleaseFeatures::v1();
        features.expandedDashboard = true;
        QList<Order> today;
        for (int i = 0; i < 7; ++i)
            today.append(i == 1 ? testOrder(u"test-%1"_s.arg(i), start - weekMs * 2)
                                : placed(u"o%1"_s.arg(i), start - 1000 * i));
        const Snapshot snapshot = dayOf({placed(u"recent"_s, start)}, today);
        QCOMPARE(Store::lastFive(snapshot, features, start), today.first(5));
    }

    // Here the orders come from the events in the cached state, with no live delivery, and are
    // judged by the rig's clock, set a minute after the event.
    void lastFiveOfTheStore()
    {
        Rig rig;
        rig.clock.set(start + 60'000);
        const NativeEvent event = samples::event(11, start);
        NativeCachedState state = day(11, 1, 25);
        state.events.append({event, true});
        rig.connect(state);
        QCOMPARE(rig.store->lastFive(), QList<Order>{event.order(2)});
    }

    // standing() sets the best day to 500 and the typical day to 200. Reaching the best is enough
    // for a record, but the typical day has to be exceeded.
    void standing_data()
    {
        QTest::addColumn<bool>("milestones");
        QTest::addColumn<bool>("hasDay");
        QTest::addColumn<std::optional<double>>("total");
        QTest::addColumn<DayStanding::Kind>("expected");

        // 900 would beat the best day, yet with the feature off the day stays usual.
        QTest::newRow("milestones off") << false << true << std::optional(900.0) << DayStanding::usual;
        QTest::newRow("no day") << true << false << std::optional<double>() << DayStanding::usual;
        QTest::newRow("nothing sold") << true << true << std::optional(0.0) << DayStanding::usual;
        QTest::newRow("best day reached") << true << true << std::optional(500.0) << DayStanding::record;
        QTest::newRow("a typical day") << true << true << std::optional(200.0) << DayStanding::usual;
        QTest::newRow("above a typical day") << true << true << std::optional(200.5) << DayStanding::aboveAverage;
    }

    void standing()
    {
        QFETCH(bool, milestones);
        QFETCH(bool, hasDay);
        QFETCH(std::optional<double>, total);
        QFETCH(DayStanding::Kind, expected);

        ReleaseFeatures features = ReleaseFeatures::v1();
        features.milestones = milestones;
        // Stays empty in the "no day" row, where the total is missing as well.
        std::optional<Snapshot> snapshot;
        if (hasDay) {
            snapshot = dayOf({});
            snapshot->bestDay = 500;
            snapshot->typicalDay = 200;
        }
        QCOMPARE(Store::standing(snapshot, features, total).kind(), expected);
    }
};

QTEST_MAIN(StoreFiguresTest)
#include "tst_store_figures.moc"
