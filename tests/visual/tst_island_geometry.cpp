/*
 * Checks the island's outline and height arithmetic with plain numbers. Outlines are built as a
 * QPainterPath and probed by bounding rectangle, by points on either side of an edge, and by a
 * search for segments that cross. Slots with a _data partner run once per row of its table, and
 * QFETCH reads the columns back by name. The slots share no state, so their order does not matter.
 */
#include "model/order.h"
#include "visual/island_geometry.h"

#include <QPolygonF>
#include <QTest>
#include <cmath>
#include <limits>

using namespace trelbo;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// True when two segments cross at a point inside both (touching ends do not count).
bool cross(QPointF a, QPointF b, QPointF c, QPointF d)
{
    // Twice the signed area of the triangle p, q, r: the sign tells on which side of the line
    // through p and q the point r lies, and 0 means on it.
    const auto side = [](QPointF p, QPointF q, QPointF r) {
        return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    // The margin keeps touching ends and rounding noise from counting. Each segment's ends must
    // lie on opposite sides of the other: (0,0)-(2,2) and (0,2)-(2,0) give -4, 4, 4, -4, so they
    // cross.
    const double e = 1e-9;
    return ((d1 > e && d2 < -e) || (d1 < -e && d2 > e)) && ((d3 > e && d4 < -e) || (d3 < -e && d4 > e));
}

bool crossesItself(const QPainterPath& path)
{
    // Curves become short straight segments here, so comparing pairs of segments covers the
    // rounded parts too. An empty path has no segments and gives false.
    const QPolygonF polygon = path.toFillPolygon();
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // Starts two on because neighbouring segments share an end. The first and last meet where
        // the polygon closes, which cross() ignores as a touch.
        for (qsizetype j = i + 2; j + 1 < n; ++j) {
            if (cross(polygon[i], polygon[i + 1], polygon[j], polygon[j + 1]))
                return true;
        }
    }
    return false;
}

} // namespace

class IslandGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notchGeometry()
    {
        QCOMPARE(NotchGeometry::pill().exclusionWidth(), 0.0);
        QCOMPARE(NotchGeometry::pill(), (NotchGeometry{160, 36, true}));
        QCOMPARE((NotchGeometry{185, 32}).exclusionWidth(), 185.0);
        QVERIFY(!(NotchGeometry{160, 36, false} == NotchGeometry{160, 36, true}));
    }

    void collapsedPillIsACapsule()
    {
        // 160 + 2 × 96 plus 10 points each side, inset by the ear.
        const NotchShape shape{10, 18, true};
        const QRectF body(174, 0, 372, 36);
        const QPainterPath path = shape.path(body);
        QCOMPARE(path.boundingRect(), QRectF(184, 0, 352, 36));
        QCOMPARE(shape.cornerRadius(body), 18.0);
        QVERIFY(path.contains(QPointF(360, 18)));
        QVERIFY(!path.contains(QPointF(183, 18)));
        // The corner arc is centred at (202, 18) with radius 18: (185, 1) is about 24 away and
        // outside, (202, 1) is 17 away and inside.
        QVERIFY(!path.contains(QPointF(185, 1)));
        QVERIFY(path.contains(QPointF(202, 1)));
    }

    void notchCornerRadius_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("ear");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("expected");
        QTest::newRow("as asked") << QRectF(0, 0, 313, 32) << 10.0 << 10.0 << 10.0;
        QTest::newRow("half the height") << QRectF(0, 0, 313, 32) << 10.0 << 30.0 << 16.0;
        // Two ears of 10 need 20 of a width of 16, so nothing is left for a radius.
        QTest::newRow("ears wider than the rectangle") << QRectF(0, 0, 16, 40) << 10.0 << 8.0 << 0.0;
        // Height 14 less an ear of 10 leaves 4, a tighter limit than half the height, 7.
        QTest::newRow("ears deeper than the rectangle") << QRectF(0, 0, 100, 14) << 10.0 << 8.0 << 4.0;
        QTest::newRow("NaN radius") << QRectF(0, 0, 313, 32) << 10.0 << notANumber << 0.0;
        QTest::newRow("negative radius") << QRectF(0, 0, 313, 32) << 10.0 << -5.0 << 0.0;
    }

    void notchCornerRadius()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, ear);
        QFETCH(double, radius);
        QFETCH(double, expected);
        QCOMPARE((NotchShape{ear, radius, false}.cornerRadius(rect)), expected);
    }

    void notchOutline()
    {
        // Top edge spans the rectangle, the sides stand an ear inside, the bottom corners end on
        // the bottom edge a radius in.
        const QRectF rect(100, 0, 333, 32);
        const QPainterPath path = NotchShape{10, 10, false}.path(rect);
        QCOMPARE(path.boundingRect(), rect);
        // An ear of 10 puts the left side at x = 110, between this point and the next.
        QVERIFY(path.contains(QPointF(111, 16)));
        QVERIFY(!path.contains(QPointF(109, 16)));
        // Near the top the ear reaches out past the side but thins towards the rectangle's corner,
        // so x = 108 is filled and x = 101 is not.
        QVERIFY(path.contains(QPointF(108, 1)));
        QVERIFY(!path.contains(QPointF(101, 1)));
        QVERIFY(!path.contains(QPointF(111, 31.5)));
        QVERIFY(path.contains(QPointF(266, 31.5)));
    }

    void smallRectanglesNeverCrossThemselves_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("ear");
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("pill");
        QTest::newRow("flat") << QRectF(0, 0, 313, 4) << 10.0 << 10.0 << false;
        QTest::newRow("narrow") << QRectF(0, 0, 12, 32) << 10.0 << 10.0 << false;
        QTest::newRow("tiny") << QRectF(0, 0, 3, 2) << 10.0 << 30.0 << false;
        QTest::newRow("negative ear") << QRectF(0, 0, 40, 20) << -10.0 << 10.0 << false;
        // Two ears of 10 need more than the 15 available, so this path must come out empty.
        QTest::newRow("pill narrower than its ears") << QRectF(0, 0, 15, 36) << 10.0 << 18.0 << true;
        QTest::newRow("pill, flat") << QRectF(0, 0, 300, 1) << 10.0 << 18.0 << true;
        QTest::newRow("empty") << QRectF(0, 0, 0, 32) << 10.0 << 10.0 << false;
        QTest::newRow("NaN width") << QRectF(0, 0, notANumber, 32) << 10.0 << 10.0 << false;
        QTest::newRow("NaN ear") << QRectF(0, 0, 300, 32) << notANumber << 10.0 << true;
        QTest::newRow("infinite") << QRectF(0, 0, std::numeric_limits<double>::infinity(), 32) << 10.0 << 10.0 << false;
    }

    void smallRectanglesNeverCrossThemselves()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, ear);
        QFETCH(double, radius);
        QFETCH(bool, pill);
        const QPainterPath path = NotchShape{ear, radius, pill}.path(rect);
        QVERIFY(!crossesItself(path));
        if (!path.isEmpty()) {
            const QRectF bounds = path.boundingRect();
            // The slack absorbs rounding in the curve's bounds; an outline may not otherwise leave
            // its rectangle.
            QVERIFY(rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(bounds));
        }
        // A pill without room, or a rectangle without area or with non-finite numbers, draws nothing.
        if (!(rect.width() > 0) || !std::isfinite(rect.width()) || (pill && !(rect.width() > 2 * ear)) || std::isnan(ear))
            QVERIFY(path.isEmpty());
    }

    void hoverBodyHeight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("cityHidden");
        QTest::addColumn<double>("height");
        // No orders has a height of its own: from one row on each further row adds 56, as in 302 +
        // 2 × 56 = 414, which would put zero rows at 246.
        QTest::newRow("no orders") << 0 << false << false << false << 290.0;
        QTest::newRow("one") << 1 << false << false << false << 302.0;
        QTest::newRow("three") << 3 << false << false << false << 414.0;
        QTest::newRow("five") << 5 << false << false << false << 526.0;
        // The error adds 40 to the 526 of five rows.
        QTest::newRow("five and an error") << 5 << true << false << false << 566.0;
        QTest::newRow("expanded") << 0 << false << true << false << 424.0;
        QTest::newRow("expanded, city hidden") << 0 << false << true << true << 444.0;
        QTest::newRow("city hidden needs the expanded grid") << 0 << false << false << true << 290.0;
    }

    void hoverBodyHeight()
    {
        QFETCH(int, rows);
        QFETCH(bool, error);
        QFETCH(bool, expanded);
        QFETCH(bool, cityHidden);
        QFETCH(double, height);
        // The qualifier is needed because inside the class the plain name finds this slot, not the
        // free function.
        QCOMPARE(trelbo::hoverBodyHeight(rows, error, expanded, cityHidden), height);
        // The list the caller read for this render gives the same height.
        QCOMPARE(trelbo::hoverBodyHeight(QList<Order>(rows), error, expanded, cityHidden), height);
    }
};

QTEST_MAIN(IslandGeometry)
#include "tst_island_geometry.moc"
