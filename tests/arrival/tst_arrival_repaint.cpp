#include "arrival_fixture.h"

#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QTest>
#include <array>
#include <utility>
#include <vector>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

// Everything an alert draws lies in the top 300 points (the ripple's widest ring reaches 268); no
// frame asks for a repaint below them.
constexpr int drawnHeight = 300;

// How far a repainted pixel may be from a whole paint's: Qt steps a gradient, and samples an image
// it draws scaled (an order icon or a thumbnail made at two pixels per point), along each span from
// where the span starts, so that a repaint's edge through one moves a few of its pixels by a few
// levels (6 at the most seen; a text cut wrongly differs by 10 to 64).
constexpr int tolerance = 8;

// The instants compared: every 0.2 s, each moved off the 60 Hz grid by its own part of a frame,
// through the alert and a little beyond its end.
std::vector<double> instants(OrderStyle style)
{
    std::vector<double> at;
    for (int k = 1; k / 5.0 <= duration(style) + 0.1; ++k)
        at.push_back(k / 5.0 + (k * 7 % 13) / 13.0 / 60);
    return at;
}

// A surface whose frames are painted only where they changed, into an image kept from frame to
// frame, as a window keeps its pixels.
struct Screen {
    SurfaceRig rig;
    QImage image;

    Screen(const ArrivalInputs& inputs, double ratio)
    {
        rig.surface.configure(inputs);
        image = paintSurface(rig.surface, ratio, drawnHeight);
    }

    // Draws the frames at `instants` and paints what they changed, together, as a busy machine
    // paints frames that came late or at once; false when they ask for a repaint below the drawn
    // height or leave some of it unpainted.
    bool paint(const std::vector<double>& instants)
    {
        for (const double t : instants)
            rig.surface.render(t);
        const QRegion pending = rig.surface.pendingRegion();
        if (pending.boundingRect().bottom() >= drawnHeight)
            return false;
        QPainter painter(&image);
        rig.surface.paint(painter, pending);
        return rig.surface.pendingRegion().isEmpty();
    }
};

// The surface's frame painted tile by tile, each tile on its own, into a new image: tiles of sizes
// that no layer's edges keep to, so that their edges cut through everything the frame draws.
QImage tiles(OrderArrivalSurface& surface, double ratio)
{
    QImage image(QSize(int(720 * ratio), int(drawnHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red);
    QPainter painter(&image);
    for (int y = 0; y < drawnHeight; y += 23) {
        for (int x = 0; x < 720; x += 37)
            surface.paint(painter, QRegion(x, y, 37, 23));
    }
    return image;
}

} // namespace

// Frames painted only where they changed, against whole paints of the same instant.
class ArrivalRepaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    // A frame painted only where it changed gives the picture a whole paint of the same instant
    // gives, whichever frames came before it: on time at 60 frames a second, late (the frames
    // between skipped) or two frames merged into one paint, at instants off the 60 Hz grid; and so
    // does a frame painted in tiles.
    // The whole paint comes from a surface of its own that draws only those instants. Every style
    // on a pill and at a notch, one at pixel ratio 1 and the other at 2, taken in turn.
    void repaintsEqualWholePaints_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<NotchGeometry>("notch");
        QTest::addColumn<double>("ratio");
        int i = 0;
        for (OrderStyle style : allCases<OrderStyle>()) {
            const QByteArray name = id(style).toString().toUtf8();
            const double pill = i++ % 2 == 0 ? 1 : 2;
            QTest::addRow("%s pill @%gx", name.constData(), pill) << style << NotchGeometry::pill() << pill;
            QTest::addRow("%s notch @%gx", name.constData(), 3 - pill) << style << syntheticNotch << 3 - pill;
        }
    }

    void repaintsEqualWholePaints()
    {
        QFETCH(OrderStyle, style);
        QFETCH(NotchGeometry, notch);
        QFETCH(double, ratio);
        SurfaceRig whole;
        const ArrivalInputs inputs = inputsFor(alertOf(style, whole.wall.now()), notch);
        whole.surface.configure(inputs);
        Screen screen(inputs, ratio);
        // How each instant's frame comes, in turn: after every frame of the 60 Hz grid since the
        // instant before, each painted; late, the frames between skipped; merged with the frame
        // before it into one paint.
        const std::array<const char*, 3> deliveries{"on time", "late", "merged with the frame before"};
        std::size_t delivery = 0;
        double before = 0;
        for (const double t : instants(style)) {
            const char* how = deliveries[delivery++ % deliveries.size()];
            if (how == deliveries[0]) {
                for (int frame = int(before * 60) + 1; frame < t * 60; ++frame)
                    QVERIFY(screen.paint({frame / 60.0}));
                QVERIFY(screen.paint({t}));
            } else {
                QVERIFY(how == deliveries[1] ? screen.paint({t}) : screen.paint({t - 1.0 / 60, t}));
            }
            before = t;
            whole.surface.render(t);
            const QImage expected = paintSurface(whole.surface, ratio, drawnHeight);
            const std::array<std::pair<const char*, QImage>, 2> shown{
                {{how, screen.image}, {"painted in tiles", tiles(whole.surface, ratio)}}};
            for (const auto& [how, image] : shown) {
                if (largestDifference(image, expected) <= tolerance)
                    continue;
                const QPoint at = firstDifference(image, expected, tolerance);
                QFAIL(qPrintable(u"%1 at %2 s, %3: device pixel (%4, %5) is %6 where a whole paint gives %7"_s.arg(
                    id(style).toString(), QString::number(t, 'f', 4), QLatin1String(how), QString::number(at.x()),
                    QString::number(at.y()), QString::number(image.pixel(at), 16),
                    QString::number(expected.pixel(at), 16))));
            }
        }
    }
};

QTEST_MAIN(ArrivalRepaint)
#include "tst_arrival_repaint.moc"
