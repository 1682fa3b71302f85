/*
 * Checks the values behind an order alert: the order and its generic presentation, the day's
 * figures, the counter before and after an order, and the tally of orders that the displayed
 * snapshot lacks. An OrderAlert takes an order, a style and a set of features, and settles from
 * them what is shown and whether it celebrates. The tally is the part with memory: counter() may
 * add an entry, settle() drops those a snapshot has caught up with, and count() and total()
 * describe what is left.
 */
#include "model/order_alert.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Lets a data table hold a column of this type, as rows are stored through Qt's meta-type system.
// The macro must stand outside any namespace.
Q_DECLARE_METATYPE(trelbo::AlertCounter)

namespace {
// Sets each field that the generic presentation clears or replaces, so the tests can see the
// change.
Order sampleOrder(const QString& id = u"gid/Order/42"_s, bool test = false)
{
    Order order;
    order.id = id;
    order.name = u"#1001"_s;
    // A fixed time, so that separately made samples do not differ by their creation time.
    order.created = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    order.amount = 129.5;
    order.currency = u"EUR"_s;
    order.alertAmount = u"€129.50"_s;
    order.alertValue = 129.5;
    order.alertCurrency = u"EUR"_s;
    order.title = u"Blue mug"_s;
    order.imageURL = QUrl(u"https://example.com/mug.png"_s);
    order.place = u"Berlin"_s;
    order.test = test;
    order.items = 3;
    return order;
}
} // namespace

class OrderRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void genericPresentation()
    {
        const Order real = sampleOrder();
        const Order shown = real.genericPresentation();
        QCOMPARE(shown.title, u"Order received"_s);
        QCOMPARE(shown.id, real.id);
        QCOMPARE(shown.alertAmount, real.alertAmount);
        QCOMPARE(shown.amount, real.amount);
        QVERIFY(shown.name.isEmpty() && shown.place.isEmpty() && !shown.imageURL);
        QCOMPARE(shown.items, 1);
        // Presenting an order twice changes nothing more, so it does no harm if it was already
        // done.
        QCOMPARE(shown.genericPresentation(), shown);
        QCOMPARE(sampleOrder(u"test-1"_s, true).genericPresentation().title, u"Sample order"_s);

        Order moreItems = real;
        moreItems.items = 4;
        // Shows that the item count takes part in the comparison; otherwise the equality at the
        // end would say nothing about it.
        QVERIFY(moreItems != real);
        Order otherDetails = moreItems;
        otherDetails.name = u"#2"_s;
        otherDetails.place = u"Paris"_s;
        otherDetails.imageURL.reset();
        // The two orders differ only in what the presentation hides, so their presentations are
        // equal.
        QCOMPARE(otherDetails.genericPresentation(), real.genericPresentation());
    }

    // The number is the last non-empty piece between slashes, so "a/b//" gives b. If no such piece
    // exists, the id is returned whole.
    void orderNumber_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pieces") << u"a/b/c"_s << u"c"_s;
        QTest::newRow("no slash") << u"abc"_s << u"abc"_s;
        QTest::newRow("trailing slashes") << u"a/b//"_s << u"b"_s;
        QTest::newRow("slashes only") << u"///"_s << u"///"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void orderNumber()
    {
        QFETCH(QString, id);
        Order order;
        order.id = id;
        QTEST(order.number(), "expected");
    }

    void dayRecords()
    {
        DayStats stats;
        stats.salesToday = 100;
        // Sales without orders, or with a negative count, average 0 instead of being divided by 0
        // or -1. Four orders then give 100 / 4 = 25.
        QCOMPARE(stats.aovToday(), 0.0);
        stats.ordersToday = -1;
        QCOMPARE(stats.aovToday(), 0.0);
        stats.ordersToday = 4;
        QCOMPARE(stats.aovToday(), 25.0);

        Snapshot snapshot;
        snapshot.shopName = u"Shop"_s;
        // With only the name set, the remaining fields must have usable defaults.
        QCOMPARE(snapshot.stats, DayStats::empty());
        QCOMPARE(snapshot.timeZone, QTimeZone::systemTimeZone());
        QVERIFY(!snapshot.bestDay && !snapshot.typicalDay);
    }

    // The count and total passed in already include the order, so the state before it is found by
    // subtraction: 3 orders making 100, less one of 40, were 2 orders making 60. Neither result
    // goes below zero, so taking 129 from 100 leaves 0 and not -29.
    void countedCounter_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("amount");
        QTest::addColumn<AlertCounter>("expected");
        QTest::newRow("empty day") << qint64(0) << 0.0 << 50.0 << AlertCounter{0, 0, 0, 0};
        QTest::newRow("clamped total") << qint64(3) << 100.0 << 129.0 << AlertCounter{2, 3, 0, 100};
        QTest::newRow("plain") << qint64(3) << 100.0 << 40.0 << AlertCounter{2, 3, 60, 100};
        // A NaN total is passed on as the figure after the order, but the one before it becomes 0.
        QTest::newRow("NaN total") << qint64(1) << std::nan("") << 5.0
                                   << AlertCounter{0, 1, 0, std::nan("")};
        // Subtracting 1 from the lowest qint64 would overflow, so the lower bound must apply
        // first. The count after the order is left as given.
        QTest::newRow("lowest count") << std::numeric_limits<qint64>::min() << 10.0 << 4.0
                                      << AlertCounter{0, std::numeric_limits<qint64>::min(), 6, 10};
    }

    void countedCounter()
    {
        QFETCH(qint64, count);
        QFETCH(double, total);
        QFETCH(double, amount);
        QFETCH(AlertCounter, expected);
        const AlertCounter counter = AlertCounter::counted(count, total, amount);
        QCOMPARE(counter.before, expected.before);
        QCOMPARE(counter.after, expected.after);
        QCOMPARE(counter.totalBefore, expected.totalBefore);
        if (std::isnan(expected.totalAfter))
            QVERIFY(std::isnan(counter.totalAfter));
        else
            QCOMPARE(counter.totalAfter, expected.totalAfter);
    }

    // counter() takes the displayed count and total, the order's amount, the order's cursor and
    // the snapshot's cursor. With 42 against 41 the figures lack the order, so 5 and 100 lead to 6
    // and 120. With 42 against 42 they include it, so 6 and 120 lead back to 5 and 100.
    void tally()
    {
        AlertTally tally;
        // The displayed snapshot predates cursor 42: uncounted, remembered once.
        QCOMPARE(tally.counter(5, 100, 20, 42, 41), (AlertCounter{5, 6, 100, 120}));
        QCOMPARE(tally.counter(5, 100, 20, 42, 41), (AlertCounter{5, 6, 100, 120}));
        QCOMPARE(tally.pending, (QList<AlertTally::Entry>{{42, 20}}));
        // Already counted, or either cursor unknown: the list stays.
        QCOMPARE(tally.counter(6, 120, 20, 42, 42), (AlertCounter{5, 6, 100, 120}));
        QCOMPARE(tally.counter(6, 120, 20, std::nullopt, 41), (AlertCounter{5, 6, 100, 120}));
        QCOMPARE(tally.counter(6, 120, 20, 43, std::nullopt), (AlertCounter{5, 6, 100, 120}));
        QCOMPARE(tally.count(), 1);

        // Out of order on purpose: settling at 42 removes the entries at 40 and 42 wherever they
        // stand and keeps 43 and 44, whose amounts make 2 + 8 = 10.
        tally.pending = {{40, 1}, {43, 2}, {42, 4}, {44, 8}};
        tally.settle(42);
        QCOMPARE(tally.pending, (QList<AlertTally::Entry>{{43, 2}, {44, 8}}));
        QCOMPARE(tally.total(), 10.0);
        tally.reset();
        QCOMPARE(tally.count(), 0);
    }

    // Amounts are whole minor units, and so are the day's figures made of them, but doubles hold
    // few of those exactly: a difference such as 4.35 − 1.85 (2.4999999999999996) or a sum of
    // several orders lands a hair below a half and rounds the day's whole-unit total the wrong way.
    // Each figure a counter or the tally makes is the double of its exact sum, the one the
    // service's own total of the same minor units gives.
    void figuresAddUpAsTheirMinorUnits_data()
    {
        QTest::addColumn<qint64>("start");         // the day before the orders, in minor units
        QTest::addColumn<QList<qint64>>("orders"); // in minor units, in the order they come
        QTest::addColumn<double>("divisor");
        QTest::newRow("€1.85 onto €2.50") << qint64(250) << QList<qint64>{185} << 100.0;
        QTest::newRow("€0.51 onto €1.50") << qint64(150) << QList<qint64>{51} << 100.0;
        QTest::newRow("€0.01 onto €128.99") << qint64(12899) << QList<qint64>{1} << 100.0;
        QTest::newRow("five orders make €1,184.50")
            << qint64(0) << QList<qint64>{30956, 42703, 24879, 13760, 6152} << 100.0;
        QTest::newRow("two orders onto €17.57") << qint64(1757) << QList<qint64>{2148, 19845} << 100.0;
        // The divisor is 1 for a currency without minor units. The sum is still below 2^53, so a
        // double holds it exactly.
        QTest::newRow("¥1e15 onto ¥129") << qint64(129) << QList<qint64>{1'000'000'000'000'000} << 1.0;
        // A refund is a negative order: 201 - 51 leaves 150 minor units.
        QTest::newRow("refund of €0.51 from €2.01") << qint64(201) << QList<qint64>{-51} << 100.0;
    }

    void figuresAddUpAsTheirMinorUnits()
    {
        QFETCH(qint64, start);
        QFETCH(QList<qint64>, orders);
        QFETCH(double, divisor);
        // One division of an exact whole number gives the double nearest to the true figure,
        // without the error that repeated additions gather.
        const auto exact = [divisor](qint64 minor) { return double(minor) / divisor; };
        // Compared to the last bit (QCOMPARE of doubles allows a little).
        const auto bits = [](double value) { return QByteArray::number(value, 'g', 17); };
        AlertTally tally;
        // Both sums are kept in whole minor units. The day begins at the start value, but the
        // tally knows only the orders, so pending begins at zero.
        qint64 day = start;
        qint64 pending = 0;
        for (qint64 i = 0; i < orders.size(); ++i) {
            const double amount = exact(orders[i]);
            // uncounted() adds the order to a total that lacks it, and the next line takes it back
            // out of one that has it. Seventeen significant digits tell any two different doubles
            // apart.
            QCOMPARE(bits(AlertCounter::uncounted(i, exact(day), amount).totalAfter), bits(exact(day + orders[i])));
            QCOMPARE(bits(AlertCounter::counted(i + 1, exact(day + orders[i]), amount).totalBefore), bits(exact(day)));
            // Each order gets a new cursor above the snapshot's 0, so it is remembered; a repeated
            // cursor would not be added again.
            tally.counter(i, exact(day), amount, i + 1, 0);
            day += orders[i];
            pending += orders[i];
            QCOMPARE(bits(tally.total()), bits(exact(pending)));
        }
    }

    // A celebration needs both switches on, the code EUR in capitals and a value strictly above
    // 300. Apart from the row that celebrates, each row breaks just one of these conditions.
    void celebration_data()
    {
        QTest::addColumn<bool>("milestones");
        QTest::addColumn<bool>("celebrate");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exactly 300") << true << true << u"EUR"_s << 300.0 << false;
        QTest::newRow("above 300") << true << true << u"EUR"_s << 300.01 << true;
        QTest::newRow("lower-case code") << true << true << u"eur"_s << 500.0 << false;
        QTest::newRow("other currency") << true << true << u"USD"_s << 500.0 << false;
        QTest::newRow("celebrate off") << true << false << u"EUR"_s << 500.0 << false;
        QTest::newRow("milestones off") << false << true << u"EUR"_s << 500.0 << false;
    }

    void celebration()
    {
        QFETCH(bool, milestones);
        QFETCH(bool, celebrate);
        QFETCH(QString, currency);
        QFETCH(double, value);
        Order order = sampleOrder();
        // Only the alert's own currency and value change. The order's amount stays at 129.5, so a
        // check that read it instead would never celebrate.
        order.alertCurrency = currency;
        order.alertValue = value;
        ReleaseFeatures features = ReleaseFeatures::v1();
        features.milestones = milestones;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
        const OrderAlert alert(order, OrderStyle::swipe, celebrate, start, features);
        QTEST(alert.celebrates, "expected");
        QCOMPARE(alert.startedAt, start);
        QVERIFY(!alert.counter);
    }

    void alertShowsThePresentedOrderInTheResolvedStyle()
    {
        const Order order = sampleOrder();
        // Without a features argument, the alert holds the generic presentation and swipe becomes
        // tally. With expandedDashboard on, the order stays complete and glowWeb becomes glowRich.
        const OrderAlert alert(order, OrderStyle::swipe, true, QDateTime::currentDateTimeUtc());
        QCOMPARE(alert.order, order.genericPresentation());
        // The id survives the presentation, so an alert can still be matched to its order.
        QCOMPARE(alert.id(), order.id);
        QCOMPARE(alert.style, OrderStyle::tally);

        ReleaseFeatures expanded = ReleaseFeatures::v1();
        expanded.expandedDashboard = true;
        const OrderAlert full(order, OrderStyle::glowWeb, false, QDateTime::currentDateTimeUtc(), expanded);
        QCOMPARE(full.order, order);
        QCOMPARE(full.style, OrderStyle::glowRich);
    }
};

QTEST_GUILESS_MAIN(OrderRecords)
#include "tst_order_records.moc"
