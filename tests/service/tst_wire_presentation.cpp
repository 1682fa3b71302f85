/*
 * Tests the step from wire data to what is shown: NativeEvent::order() turns one event into an
 * Order, and NativeSnapshot::presentation() combines a snapshot, a list of events and the current
 * time into a Snapshot. Helpers build samples around one fixed time, and the tests then change the
 * fields they are about. Because the time is passed in as an argument, the expiry cases do not
 * depend on the clock.
 */
#include "model/money.h"
#include "service/native_event.h"
#include "service/native_helpers.h"
#include "service/native_snapshot.h"

#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds since the epoch, on 2023-11-14 in UTC. Berlin is on winter time then, hence the
// 3600 seconds expected in presentationZone_data().
constexpr qint64 now = 1'700'000'000'000;
constexpr qint64 week = NativeEvent::lifetimeMs;

// The seed alone decides the id, so events may share a cursor and still be told apart. The default
// expiry is one millisecond after now, the closest that still counts as unexpired, and the start
// is derived from the expiry so that the lifetime stays fixed.
NativeEvent orderEvent(qint64 cursor, int seed, qint64 expiresAt = now + 1, const QString& kind = u"created"_s)
{
    return {nativeDigest(QString::number(seed)), cursor, kind, 2'500, u"EUR"_s,
            expiresAt - week, expiresAt, u"Order received"_s, true};
}

NativeSnapshot snapshot()
{
    // Values go in by position, so a change to the order of the NativeRecords fields has to be
    // followed here. The exponent 2 turns 123'456 minor units into the total of 1'234.56 expected
    // below.
    NativeRecords records{u"EUR"_s, 2, u"Europe/Berlin"_s, u"2024-03-05"_s, 123'456, 3, std::nullopt,
                          12, 10, 0, 1, u"complete"_s};
    return {records, 3, 1, 10, now, {}};
}

QStringList ids(const QList<Order>& orders)
{
    QStringList out;
    for (const Order& order : orders)
        out.append(order.id);
    return out;
}

} // namespace

class WirePresentationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("exponent");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("alert");

        QTest::newRow("cents") << qint64(250) << qint64(2) << 2.5 << u"€2.50"_s;
        QTest::newRow("whole units") << qint64(250) << qint64(0) << 250.0 << u"€250.00"_s;
        // The exponent says how many digits of the minor amount are decimals: -12'345 at 4 is
        // -1.2345. The amount keeps all four, while the alert text shows two.
        QTest::newRow("four digits") << qint64(-12'345) << qint64(4) << -1.2345 << u"-€1.23"_s;
        QTest::newRow("largest safe") << qint64(9'007'199'254'740'991) << qint64(2)
                                      << 90'071'992'547'409.91 << u"€90,071,992,547,409.91"_s;
    }

    void order()
    {
        QFETCH(qint64, minor);
        QFETCH(qint64, exponent);
        QFETCH(double, amount);
        QFETCH(QString, alert);

        NativeEvent source = orderEvent(7, 1);
        source.amount_minor = minor;
        source.kind = u"adjusted"_s; // the kind does not matter here
        const Order order = source.order(exponent);
        QCOMPARE(order.id, source.event_id);
        QCOMPARE(order.name, QString());
        QCOMPARE(order.created.toMSecsSinceEpoch(), source.occurred_at);
        QCOMPARE(order.created.timeSpec(), Qt::UTC);
        QCOMPARE(order.amount, amount);
        QCOMPARE(order.currency, u"EUR"_s);
        QCOMPARE(order.alertAmount, alert);
        QCOMPARE(order.alertValue, amount);
        QCOMPARE(order.alertCurrency, u"EUR"_s);
        QCOMPARE(order.title, u"Order received"_s);
        QVERIFY(!order.imageURL);
        QCOMPARE(order.place, QString());
        QVERIFY(!order.test && !order.cancelled);
        QCOMPARE(order.items, qint64(1));
    }

    void presentationOfTheDay()
    {
        const Snapshot day = snapshot().presentation({}, now);
        QCOMPARE(day.shopName, u"your store"_s);
        QCOMPARE(day.currency, u"EUR"_s);
        QCOMPARE(day.count, qint64(3)); // order_count without today_count
        QCOMPARE(day.total, 1'234.56);
        QVERIFY(day.today.isEmpty() && day.recent.isEmpty());
        QVERIFY(!day.cityHidden);
        QCOMPARE(day.stats, DayStats::empty());
        QCOMPARE(day.timeZone.id(), QByteArray("Europe/Berlin"));
        QVERIFY(!day.bestDay && !day.typicalDay);

        NativeSnapshot counted = snapshot();
        // An explicit zero must win over order_count. The choice depends on whether today_count is
        // present, not on whether it is above zero.
        counted.records.today_count = 0;
        QCOMPARE(counted.presentation({}, now).count, qint64(0));
    }

    void presentationKeepsTheNewestUnexpiredCreated_data()
    {
        QTest::addColumn<QList<NativeEvent>>("events");
        QTest::addColumn<QStringList>("shown");

        const auto id = [](int seed) { return nativeDigest(QString::number(seed)); };
        QTest::newRow("adjusted hidden")
            << QList<NativeEvent>{orderEvent(1, 1), orderEvent(2, 2, now + 1, u"adjusted"_s)}
            << QStringList{id(1)};
        // The expiry must lie strictly after now: now + 1 stays, while now and now - 1 are
        // dropped.
        QTest::newRow("expiring now dropped")
            << QList<NativeEvent>{orderEvent(1, 1, now), orderEvent(2, 2, now + 1), orderEvent(3, 3, now - 1)}
            << QStringList{id(2)};
        // Sorting has to come before the cut to five. Cutting the unsorted list first would keep
        // cursors 3, 7, 1, 5 and 2 and lose 6 and 4.
        QTest::newRow("five of seven, highest cursor first")
            << QList<NativeEvent>{orderEvent(3, 3), orderEvent(7, 7), orderEvent(1, 1), orderEvent(5, 5),
                                  orderEvent(2, 2), orderEvent(6, 6), orderEvent(4, 4)}
            << QStringList{id(7), id(6), id(5), id(4), id(3)};
        // Seeds 41, 42 and 43 share cursor 4 and must stay in the order given, which calls for a
        // stable sort.
        QTest::newRow("equal cursors keep their order")
            << QList<NativeEvent>{orderEvent(4, 41), orderEvent(9, 9), orderEvent(4, 42), orderEvent(4, 43)}
            << QStringList{id(9), id(41), id(42), id(43)};
        QTest::newRow("none left") << QList<NativeEvent>{orderEvent(1, 1, now, u"adjusted"_s)}
                                   << QStringList();
    }

    void presentationKeepsTheNewestUnexpiredCreated()
    {
        QFETCH(QList<NativeEvent>, events);
        QFETCH(QStringList, shown);
        const Snapshot day = snapshot().presentation(events, now);
        QCOMPARE(ids(day.recent), shown);
        QVERIFY(day.today.isEmpty());
        for (const Order& order : day.recent)
            QCOMPARE(order.amount, 25.0); // with the records' exponent
    }

    void presentationZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offset"); // seconds east of UTC on 2023-11-14

        QTest::newRow("known") << u"Europe/Berlin"_s << 3600;
        QTest::newRow("unknown") << u"Mars/Base"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("path trick") << u"../../../etc/localtime"_s << 0;
    }

    void presentationZone()
    {
        QFETCH(QString, zone);
        QFETCH(int, offset);
        NativeSnapshot source = snapshot();
        source.records.timezone = zone;
        // A name that is unknown, empty or a path does not make the presentation fail. It yields a
        // valid zone with offset 0, so the day can still be shown.
        const QTimeZone result = source.presentation({}, now).timeZone;
        QVERIFY(result.isValid());
        QCOMPARE(result.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc())), offset);
    }
};

QTEST_GUILESS_MAIN(WirePresentationTest)
#include "tst_wire_presentation.moc"
