#include "island_fixture.h"
#include "platform/layers/layer.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;

namespace {

// A pixel (premultiplied, as painted) that reads as the accent green.
bool greenish(QRgb premultiplied)
{
    const QRgb p = qUnpremultiply(premultiplied);
    return qAlpha(p) > 40 && qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 20;
}

bool opaqueBlack(const QColor& c)
{
    return c.alpha() == 255 && c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

void addRatios()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("@1") << 1.0;
    QTest::newRow("@2") << 2.0;
}

// The preview store's sample day: 6 orders, €2,068.40, no rows.
struct Day {
    Rig rig{Rig::Kind::preview};
    Day() { rig.store->usePreviewSample(); }
    Store& store() { return *rig.store; }
};

} // namespace

// The island drawn: probes of its pixels at rest, hovered and during an alert, at ratios 1 and 2,
// and its hover animation frame by frame.
class IslandRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    void collapsedPill_data() { addRatios(); }
    void collapsedPill()
    {
        QFETCH(double, ratio);
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        const QImage image = v.view->image(ratio);
        QVERIFY(opaqueBlack(pixelAt(image, {360, 18})));
        QCOMPARE(alphaAt(image, {183, 18}), 0);
        QCOMPARE(alphaAt(image, {185, 1}), 0);
        QVERIFY(countPixels(image, QRectF(184, 0, 176, 36), greenish) > 10);  // the icon
        QVERIFY(countPixels(image, QRectF(360, 0, 176, 36), greenish) > 10);  // the total
        QCOMPARE(alphaAt(image, {360, 46}), 0);
        QCOMPARE(inkRect(image), QRectF(184, 0, 352, 36));
    }

    void hoveredAndSettled_data() { addRatios(); }
    void hoveredAndSettled()
    {
        QFETCH(double, ratio);
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        day.store().setHovering(true);
        QVERIFY(v.settle());
        const QImage image = v.view->image(ratio);
        QVERIFY(opaqueBlack(pixelAt(image, {360, 320})));
        QCOMPARE(pixelAt(image, {360, 156}), QColor(0x14, 0x14, 0x14));  // today's sales card
        QCOMPARE(pixelAt(image, {360, 242}), QColor(0x26, 0x26, 0x26));  // the caption's rule
        const int shadow = alphaAt(image, {360, 336});
        QVERIFY2(shadow >= 25 && shadow <= 70, qPrintable(QString::number(shadow)));
        QCOMPARE(alphaAt(image, {360, 396}), 0);
        QVERIFY(countPixels(image, QRectF(100, 104, 520, 104), greenish) > 100);  // the day's total
    }

    // During an alert the idle island draws nothing at all.
    void alertLeavesEveryPixelClear()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        day.store().setHovering(true);
        day.store().testAlert();
        v.settle();
        QVERIFY(inkRect(v.view->image(2)).isEmpty());
        QVERIFY(v.view->idleBounds().isEmpty());
    }

    // The notch form's ears flare from the top edge: part of the first pixel row is covered just
    // inside the body's padded edge, while lower down the ear leaves the corner clear.
    void notchEarsAtRatioTwo()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry{185, 32, false});
        const QImage image = v.view->image(2);
        const double left = v.view->model().bodyFrame.left();
        QCOMPARE(left, 161.5);
        QVERIFY(alphaAt(image, {left + 3, 0}) > 0);
        QCOMPARE(alphaAt(image, {left + 2, 5}), 0);
        const double right = v.view->model().bodyFrame.right();
        QVERIFY(alphaAt(image, {right - 3, 0}) > 0);
        QCOMPARE(alphaAt(image, {right - 2, 5}), 0);
    }

    // A hover-in: the padded width rises at every frame from 372 to 540 and lands; the timer then
    // stops; drawing every frame blurs no more shadow outlines than the corner radius takes whole
    // points (18 to 30). Painting only what each frame reports keeps the picture a full drawing
    // gives, and ends on it exactly; the end of the spring repaints the edges, not the inside.
    void hoverInLandsAndStops()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        QImage canvas = v.view->image(2);
        QPainter painter(&canvas);
        QRegion pending;
        connect(v.view.get(), &IslandView::damaged, v.view.get(), [&](const QRegion& region) { pending += region; });
        v.view->resetRendererCounters();
        day.store().setHovering(true);
        QVERIFY(v.view->driver().running());
        double last = v.view->model().outlineAt(v.view->presentedSize().width(), 0).width();
        QCOMPARE(last, 372.0);
        int frames = 0;
        int edgesOnly = 0;
        while (v.view->driver().running() && frames < 300) {
            v.frame();
            ++frames;
            const double width = v.view->presentedSize().width() + 20;
            QVERIFY(width > last || width == 540);
            QVERIFY(width <= 540);
            last = width;
            edgesOnly += pending.contains(QPoint(360, 200)) ? 0 : 1;
            v.view->paint(painter, pending);
            pending = QRegion();
            if (frames % 12 == 0) {
                const int difference = largestDifference(canvas, v.view->image(2));
                // Between two repaints the edges may lag by less than an eighth of a device pixel.
                QVERIFY2(difference <= 40, qPrintable(QString::number(difference)));
            }
        }
        QCOMPARE(last, 540.0);
        QVERIFY(frames > 10 && frames < 120);
        QVERIFY(edgesOnly > 5);
        QVERIFY(!v.view->driver().running());
        QVERIFY(largestDifference(canvas, v.view->image(2)) <= 2);
        QVERIFY(v.view->rendererCounters().shadows <= 13);
        QVERIFY(v.view->rendererCounters().shadows >= 1);
        QCOMPARE(v.view->shadowLayer().name(), u"island-shadow"_s);
        QCOMPARE(v.view->shadowLayer().contentsScale(), 2.0);
        QCOMPARE(v.view->shadowLayer().shadowOpacity(), 0.4);
        // And out again, painted the same way.
        day.store().setHovering(false);
        for (frames = 0; v.view->driver().running() && frames < 300; ++frames) {
            v.frame();
            v.view->paint(painter, pending);
            pending = QRegion();
            if (frames % 12 == 0)
                QVERIFY(largestDifference(canvas, v.view->image(2)) <= 40);
        }
        QVERIFY(largestDifference(canvas, v.view->image(2)) <= 2);
        QCOMPARE(inkRect(canvas), QRectF(184, 0, 352, 36));
        // At rest nothing wakes the island: a change that moves nothing repaints once, no timer.
        day.store().setAlertsPaused(false);
        QVERIFY(!v.view->driver().running());
    }

    // A rich row under the pointer: the pointing hand, and a hover background that fades in and
    // out with the fast ease, painted through the frames' own repaints.
    void richRowHoverBackground()
    {
        Day day;
        const qint64 now = wallClockMs();
        ViewRig v(day.store(), NotchGeometry::pill(), [&](IslandInputs& in) {
            in.features.expandedDashboard = true;
            in.lastFive = listedOrders(2, now);
        });
        day.store().setHovering(true);
        QVERIFY(v.settle());
        QImage canvas = v.view->image(2);
        QPainter painter(&canvas);
        QRegion pending;
        connect(v.view.get(), &IslandView::damaged, v.view.get(), [&](const QRegion& region) { pending += region; });
        const QRectF row = v.view->model().dashboard->richRows[0].frame;
        const QPointF blank(row.left() + 200, row.top() + 3);  // no text there
        QCOMPARE(pixelAt(canvas, blank), QColor(Qt::black));
        QCOMPARE(v.view->pointerMoved(row.center()), std::optional(Qt::PointingHandCursor));
        QVERIFY(v.view->driver().running());
        for (int i = 0; i < 12; ++i) {
            v.frame();
            v.view->paint(painter, pending);
            pending = QRegion();
        }
        QVERIFY(!v.view->driver().running());
        QCOMPARE(pixelAt(canvas, blank), QColor(0x11, 0x11, 0x11));
        QCOMPARE(v.view->pointerMoved(QPointF(360, 60)), std::nullopt);
        for (int i = 0; i < 12; ++i) {
            v.frame();
            v.view->paint(painter, pending);
            pending = QRegion();
        }
        QCOMPARE(pixelAt(canvas, blank), QColor(Qt::black));
    }

    void reducedMotionEasesOutInAFifth()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill(), {}, {}, true);
        day.store().setHovering(true);
        for (int i = 0; i < 6; ++i)
            v.frame(0.02);
        QVERIFY(v.view->presentedSize().width() < 520);
        QVERIFY(v.view->presentedSize().width() > 352);
        for (int i = 0; i < 4; ++i)
            v.frame(0.02);
        QCOMPARE(v.view->presentedSize(), QSizeF(520, 326));
        QCOMPARE(v.view->presentedRadius(), 30.0);
        QCOMPARE(v.view->dashboardOpacity(), 1.0);
        v.frame();
        QVERIFY(!v.view->driver().running());
    }

    // The hover spring by its response: critically damped (damping fraction 1), 0.38 s, so the
    // body's width from rest follows 520 − (520 − 352)(1 + ωt)e^(−ωt) with ω = 2π / 0.38, within
    // what 60 frames a second leave (with 0.3 or 0.45 it is 6 points or more away in 3 frames).
    void hoverSpringByItsResponse()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        day.store().setHovering(true);
        const double omega = 2 * M_PI / 0.38;
        for (int frame = 1; frame <= 24; ++frame) {
            v.frame();
            if (frame % 3 != 0)
                continue;
            const double t = v.seconds;
            const double expected = 520 - (520 - 352) * (1 + omega * t) * std::exp(-omega * t);
            const double width = v.view->presentedSize().width();
            QVERIFY2(std::abs(width - expected) <= 2,
                     qPrintable(QString::number(width) + u" at "_s + QString::number(t) + u", expected "_s
                                + QString::number(expected)));
        }
    }

    // Leaving halfway: the motion turns from where it is, carried on by its speed for a moment.
    void hoverOutContinuesFromValueAndVelocity()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        day.store().setHovering(true);
        for (int i = 0; i < 6; ++i)
            v.frame();
        const double at = v.view->presentedSize().width();
        QVERIFY(at > 352 && at < 520);
        day.store().setHovering(false);
        QCOMPARE(v.view->presentedSize().width(), at);
        v.frame();
        QVERIFY(v.view->presentedSize().width() > at);
        QVERIFY(v.settle());
        QCOMPARE(v.view->presentedSize(), QSizeF(352, 36));
        QCOMPARE(v.view->dashboardOpacity(), 0.0);
    }

    // A new row while hovered is no hover flip: the height follows at once.
    void rowWhileHoveredChangesHeightAtOnce()
    {
        Day day;
        int rows = 0;
        const qint64 now = wallClockMs();
        ViewRig v(day.store(), NotchGeometry::pill(), [&](IslandInputs& in) { in.lastFive = listedOrders(rows, now); });
        day.store().setHovering(true);
        QVERIFY(v.settle());
        QCOMPARE(v.view->presentedSize().height(), 36.0 + 290);
        rows = 1;
        v.view->refresh();
        QCOMPARE(v.view->presentedSize().height(), 36.0 + 302);
        QVERIFY(!v.view->driver().running());
    }

    // After a long sleep the next frame moves 0.1 s, not the whole time asleep.
    void longStepIsCapped()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        day.store().setHovering(true);
        v.frame(10);
        QVERIFY(std::abs(v.view->driver().time() - 0.1) < 1e-9);
        const double width = v.view->presentedSize().width();
        QVERIFY(width > 352 && width < 520);
    }

    // What changed is repainted: the old and the new island with their shadows' reach.
    void repaintsWhatTheIslandCoveredAndCovers()
    {
        Day day;
        ViewRig v(day.store(), NotchGeometry::pill());
        QSignalSpy damaged(v.view.get(), &IslandView::damaged);
        day.store().setHovering(true);
        const QRect resting(174 - 48, 0, 372 + 96, 36 + 56);
        QCOMPARE(damaged.last().at(0).value<QRegion>(), QRegion(resting));
        v.frame();
        const QRectF grown = v.view->idleBounds();
        QCOMPARE(damaged.last().at(0).value<QRegion>(), QRegion(grown.toAlignedRect().united(resting)));
    }
};

QTEST_MAIN(IslandRender)
#include "tst_island_render.moc"
