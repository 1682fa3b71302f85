/*
 * Checks the arithmetic behind the animations: progress, easing curves, sampled spring tables and
 * a spring stepped through time. Table lookups and the stepped spring are separate: the first give
 * a position from elapsed time, the second carries position and velocity forward so that a target
 * can be changed in mid-flight. Many checks ask for the exact double, so even a reordered sum can
 * fail them. Others feed in NaN, infinity and zero lengths, which must give a defined result.
 */
#include "motion/island_pose.h"
#include "motion/order_curve.h"
#include "motion/timing_curve.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace trelbo;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

class Motion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progress_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the start") << 0.5 << 1.0 << 2.0 << 0.0;
        QTest::newRow("at the start") << 1.0 << 1.0 << 2.0 << 0.0;
        QTest::newRow("half way") << 2.0 << 1.0 << 2.0 << 0.5;
        QTest::newRow("at the end") << 3.0 << 1.0 << 2.0 << 1.0;
        QTest::newRow("after the end") << 9.0 << 1.0 << 2.0 << 1.0;
        QTest::newRow("zero duration, before") << 0.9 << 1.0 << 0.0 << 0.0;
        // The quotient is 0 / 0 here, which is NaN; it has to count as not yet started.
        QTest::newRow("zero duration, at the start (NaN)") << 1.0 << 1.0 << 0.0 << 0.0;
        // Dividing the positive difference by zero gives infinity, which is limited to 1, so a
        // zero duration acts as a jump.
        QTest::newRow("zero duration, after") << 1.1 << 1.0 << 0.0 << 1.0;
        QTest::newRow("NaN time") << notANumber << 0.0 << 1.0 << 0.0;
    }

    void progress()
    {
        QFETCH(double, t);
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(double, expected);
        QCOMPARE(OrderCurve::progress(t, start, duration), expected);
    }

    void bezierIsExactOutsideTheUnitInterval_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        QTest::newRow("0") << 0.0 << 0.0;
        // Inputs outside 0 to 1 give exactly 0 or 1, not a point on the extended curve.
        QTest::newRow("-0.3") << -0.3 << 0.0;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("7") << 7.0 << 1.0;
    }

    void bezierIsExactOutsideTheUnitInterval()
    {
        QFETCH(double, x);
        QFETCH(double, expected);
        // Control points far outside the square would overshoot a closed form at the ends.
        QCOMPARE(OrderCurve::bezier(x, 0.9, -3, 0.1, 4), expected);
        QCOMPARE(OrderCurve::out(x), expected);
        QCOMPARE(OrderCurve::inOut(x), expected);
    }

    void easingsFollowTheBisection()
    {
        // The last bits depend on how the curve is solved, so replacing the bisection by another
        // method would fail here even if it were closer to the true value.
        QVERIFY(sameBits(OrderCurve::out(0.5), 0.9659837585107751));
        QVERIFY(sameBits(OrderCurve::inOut(0.5), 0.5959753704978956));
        // The timing curve of the island's motion tokens evaluates through the same function.
        const TimingCurve curve{0.12, 0.23, 1, 0.32, 1};
        // The first member is the duration: 0.06 of 0.12 is half way, so the result must equal
        // out(0.5) bit for bit.
        QVERIFY(sameBits(curve.valueAt(0.06), OrderCurve::out(0.5)));
        // 0.5 is beyond the duration of 0.12, so the curve has ended at 1.
        QCOMPARE(curve.valueAt(0.5), 1.0);
    }

    // The four results fit 1 - (1 - t)^4: for t = 2 this gives 1 - 1 = 0, and for t = -1 it gives
    // 1 - 16 = -15. Callers have to limit t themselves.
    void countIsNotClamped()
    {
        QCOMPARE(OrderCurve::count(0), 0.0);
        QCOMPARE(OrderCurve::count(1), 1.0);
        QCOMPARE(OrderCurve::count(2), 0.0);
        QCOMPARE(OrderCurve::count(-1), -15.0);
    }

    // The row names are response and bounce. The other columns give the highest sample, which lies
    // above 1 because the spring overshoots, and its position in the table.
    void sampledSpringsOvershootAndSettle_data()
    {
        QTest::addColumn<int>("curve");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("at");
        QTest::newRow("0.42, 0.22") << 0 << 1.0188 << 26;
        QTest::newRow("0.42, 0.32") << 1 << 1.0528 << 22;
        QTest::newRow("0.46, 0.20") << 2 << 1.0142 << 28;
        QTest::newRow("0.46, 0.30") << 3 << 1.0446 << 24;
        QTest::newRow("0.32, 0.35") << 4 << 1.0659 << 19;
    }

    void sampledSpringsOvershootAndSettle()
    {
        QFETCH(int, curve);
        QFETCH(double, maximum);
        QFETCH(int, at);
        QCOMPARE(OrderCurve::springSample(curve, 0), 0.0);
        QCOMPARE(OrderCurve::springSample(curve, 48), 1.0);
        int best = 0;
        // The strict comparison keeps the earliest sample if several share the maximum.
        for (int j = 1; j < OrderCurve::springSampleCount; ++j) {
            if (OrderCurve::springSample(curve, j) > OrderCurve::springSample(curve, best))
                best = j;
        }
        QCOMPARE(best, at);
        QCOMPARE(OrderCurve::springSample(curve, best), maximum);
    }

    void springCurveChoice_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("bounce");
        QTest::addColumn<int>("curve");
        QTest::newRow("0.42, exactly 0.3") << 0.42 << 0.3 << 0;
        // In doubles 0.2 + 0.1 is 0.30000000000000004, just above 0.3, and this already selects
        // the other curve. Rounding the bounce first would change the choice.
        QTest::newRow("0.42, 0.2 + 0.1") << 0.42 << 0.2 + 0.1 << 1;
        QTest::newRow("0.46, 0.25") << 0.46 << 0.25 << 2;
        // At this response 0.3 itself selects the bouncier curve, unlike at 0.42, so the two
        // limits differ.
        QTest::newRow("0.46, 0.3") << 0.46 << 0.3 << 3;
        // A response of neither 0.42 nor 0.46 takes the last curve, even with no bounce at all.
        QTest::newRow("0.45, 0") << 0.45 << 0.0 << 4;
    }

    void springCurveChoice()
    {
        QFETCH(double, response);
        QFETCH(double, bounce);
        QFETCH(int, curve);
        QCOMPARE(OrderCurve::springCurveIndex(response, bounce), curve);
    }

    void springReadsTheTable()
    {
        QCOMPARE(OrderCurve::spring(0, 0.32, 0.35, 0.52), 0.0);
        QCOMPARE(OrderCurve::spring(0.52, 0.32, 0.35, 0.52), 1.0);
        // Sample 19 sits at 19/48 of the duration; half way to sample 20 interpolates linearly.
        QCOMPARE(OrderCurve::spring(0.52 * 19 / 48, 0.32, 0.35, 0.52), OrderCurve::springSample(4, 19));
        // Another duration with the same response and bounce: only the ratio of time to duration
        // matters, so 19.5/48 lies between the same two samples.
        const double mid = OrderCurve::spring(0.492 * 19.5 / 48, 0.32, 0.35, 0.492);
        QCOMPARE(mid, (OrderCurve::springSample(4, 19) + OrderCurve::springSample(4, 20)) / 2);
    }

    void springGuardsNonFiniteInput_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("expected");
        // NaN must be caught before it becomes a table index, since converting it to an integer is
        // undefined in C++.
        QTest::newRow("NaN time") << notANumber << 0.6 << 0.0;
        QTest::newRow("NaN duration") << 0.3 << notANumber << 0.0;
        QTest::newRow("infinite time") << inf << 0.6 << 1.0;
        // A finite time divided by infinity is 0, so the spring stays at its start.
        QTest::newRow("infinite duration") << 0.3 << inf << 0.0;
        QTest::newRow("negative infinite time") << -inf << 0.6 << 0.0;
    }

    void springGuardsNonFiniteInput()
    {
        QFETCH(double, t);
        QFETCH(double, duration);
        QFETCH(double, expected);
        QCOMPARE(OrderCurve::spring(t, 0.42, 0.22, duration), expected);
    }

    // A long step is cut into pieces of 1/480 second plus a rest. Doing the same by hand must give
    // identical bits: 0.01 holds four pieces, about 0.00833, and leaves about 0.00167.
    void springStepSplitsTime()
    {
        const SpringCoordinate start{313, -40};
        const double h = 1.0 / 480;
        SpringCoordinate stepped = start;
        double remaining = 0.01;
        for (int i = 0; i < 4; ++i) {
            stepped = stepped.advanced(520, h, 0.42, 0.22);
            // Subtracted piece by piece, because 0.01 - 4 * h may round differently and the
            // results are compared bit by bit.
            remaining -= h;
        }
        QVERIFY(remaining > 0 && remaining < h);
        stepped = stepped.advanced(520, remaining, 0.42, 0.22);
        const SpringCoordinate whole = start.advanced(520, 0.01, 0.42, 0.22);
        QVERIFY(sameBits(whole.value, stepped.value));
        QVERIFY(sameBits(whole.velocity, stepped.velocity));

        // A single short step: velocity first, then the position with the new velocity.
        const double omega = 2 * std::numbers::pi / 0.42;
        // Pull towards the target plus damping, over 0.001 seconds. The distance is -207 and omega
        // about 14.96, so the velocity rises by about 47.26, from -40 to about 7.26. Keep the
        // order of the terms, since it affects the last bits.
        const double v = -40 + (-omega * omega * (313 - 520.0) - 2 * (1 - 0.22) * omega * -40) * 0.001;
        const SpringCoordinate one = start.advanced(520, 0.001, 0.42, 0.22);
        QVERIFY(sameBits(one.velocity, v));
        // The new velocity is used, not the old one: 313 rises to about 313.0073, whereas -40
        // would have lowered it.
        QVERIFY(sameBits(one.value, 313 + 0.001 * v));
    }

    void springStepLeavesTheInputForNoTime_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        // NaN fails a test such as time <= 0, and an infinite time could never be used up in
        // finite steps, so both need a guard of their own.
        QTest::newRow("NaN") << notANumber;
        QTest::newRow("infinite") << inf;
    }

    void springStepLeavesTheInputForNoTime()
    {
        QFETCH(double, time);
        const SpringCoordinate start{313, 12};
        QCOMPARE(start.advanced(520, time, 0.42, 0.22), start);
        const IslandPose pose(313, 32, 10);
        QCOMPARE(pose.advanced(IslandPose(520, 300, 30), time, 0.42, 0.22), pose);
    }

    void poseMovesEachCoordinateOnItsOwn()
    {
        IslandPose pose(313, 32, 10);
        // Gives the width a motion of its own, so the three coordinates do not merely differ in
        // position.
        pose.width.velocity = 100;
        const IslandPose target(520, 300, 30);
        const IslandPose moved = pose.advanced(target, 0.25, 0.46, 0.2);
        QCOMPARE(moved.width, pose.width.advanced(520, 0.25, 0.46, 0.2));
        QCOMPARE(moved.height, pose.height.advanced(300, 0.25, 0.46, 0.2));
        QCOMPARE(moved.radius, pose.radius.advanced(30, 0.25, 0.46, 0.2));
        // After long enough the spring rests on the target.
        const IslandPose settled = pose.advanced(target, 5, 0.46, 0.2);
        // The pull fades at roughly 0.8 * 2π / 0.46, about 10.9 per second, so after 5 seconds
        // almost nothing of the 207 is left. The tolerance allows for rounding.
        QVERIFY(std::abs(settled.width.value - 520) < 1e-6);
    }
};

QTEST_GUILESS_MAIN(Motion)
#include "tst_motion.moc"
