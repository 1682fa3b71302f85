#include "arrival_fixture.h"

#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QTest>
#include <cmath>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

// Frames painted only where they changed, against whole paints.
class ArrivalRepaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    // Painting only what each frame says changed gives the picture a full paint gives (but for the
    // last bit of a gradient, which Qt steps along each span from where the span starts), at every
    // frame of every style, on a pill and at a notch.
    void dirtyRegionsRepaintEverything_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<NotchGeometry>("notch");
        for (OrderStyle style : allCases<OrderStyle>()) {
            QTest::addRow("%s pill", qPrintable(id(style).toString())) << style << NotchGeometry::pill();
            QTest::addRow("%s notch", qPrintable(id(style).toString())) << style << syntheticNotch;
        }
    }

    void dirtyRegionsRepaintEverything()
    {
        QFETCH(OrderStyle, style);
        QFETCH(NotchGeometry, notch);
        // Everything an alert draws lies in the top 300 points (the ripple's widest ring reaches
        // 268); no frame asks for a repaint below them.
        constexpr int height = 300;
        SurfaceRig rig;
        rig.surface.configure(inputsFor(alertOf(style, rig.wall.now()), notch));
        QImage screen = paintSurface(rig.surface, 2, height);
        QPainter painter;
        for (int frame = 0; frame <= std::ceil(duration(style) * 30) + 1; ++frame) {
            const double t = frame / 30.0;
            rig.surface.render(t);
            QVERIFY(rig.surface.pendingRegion().boundingRect().bottom() < height);
            painter.begin(&screen);
            rig.surface.paint(painter, rig.surface.pendingRegion());
            painter.end();
            QVERIFY(rig.surface.pendingRegion().isEmpty());
            const QImage full = paintSurface(rig.surface, 2, height);
            const int difference = largestDifference(screen, full);
            if (difference > 2) {
                const QPoint at = firstDifference(screen, full, 2);
                QFAIL(qPrintable(u"%1 at %2: device pixel (%3, %4) is %5 where a full paint gives %6"_s.arg(
                    id(style).toString(), QString::number(t), QString::number(at.x()), QString::number(at.y()),
                    QString::number(screen.pixel(at), 16), QString::number(full.pixel(at), 16))));
            }
        }
    }
};

QTEST_MAIN(ArrivalRepaint)
#include "tst_arrival_repaint.moc"
