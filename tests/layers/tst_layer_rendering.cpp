/*
 * Checks a layer tree's rendering by drawing small scenes of 100 × 100 points and probing the
 * pixels that come out. A test builds a tree under an empty root, renders it to an image and
 * compares the ink's rectangle or single pixels with values worked out by hand. Positions are
 * given in points, and the image is drawn at one or two device pixels per point, so tolerances
 * shrink as the ratio grows. After changing a layer a test has to render again, because an image
 * taken earlier does not follow the tree.
 */
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/text_layer.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

// The frame matches the image size used by render(), so root coordinates are image points. No
// background is set: alpha 0 in a picture then means that no layer drew there.
std::shared_ptr<Layer> makeRoot()
{
    auto root = std::make_shared<Layer>();
    root->setFrame(QRectF(0, 0, 100, 100));
    return root;
}

// The frame is in the coordinates of whichever layer the box is added to, not of the root. In
// boundsClipWithRoundedCorners a box at -20 inside a layer at 20 starts at 0 in the picture.
std::shared_ptr<Layer> box(const QRectF& frame, const QColor& color)
{
    auto layer = std::make_shared<Layer>();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

// Uses a new renderer for each picture, so two renders in one test share no renderer object and
// differ only by what changed in the tree.
QImage render(const Layer& root, double ratio)
{
    LayerRenderer renderer;
    return renderer.renderToImage(root, QSize(100, 100), ratio);
}

// Compares the four edges instead of position and size, so an error in the width counts once, at
// the right edge. The tolerance is inclusive: an edge off by exactly one pixel still passes.
bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// Adds only the column; the caller has to add the rows. QTest needs the column declared before the
// first row is filled.
void addRatios()
{
    QTest::addColumn<double>("ratio");
}

} // namespace

// QTest calls the private slots by itself and, for a slot with a partner ending in _data, runs it
// once per row of that table. Trees are built inside the test, so rows share no layers.
class LayerRendering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before every row, so the guard is in place for each picture drawn.
    void init() { test::failOnPaintingWarnings(); }

    // Without a transform the expected left edge is position minus anchor times size: for the
    // centre anchor 50 - 0.5 × 20 = 40 and 50 - 0.5 × 10 = 45; for the bottom-right one 50 - 20 =
    // 30 and 50 - 10 = 40. The bounds' origin does not enter into it.
    void placement_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QRectF>("expected");
        // Each case is added for both ratios, with the ratio in the row's name to keep names
        // distinct. Transforms act about the anchor: 20 × 10 doubled around (50, 50) becomes 40 ×
        // 20 from (30, 40), and a quarter turn swaps the sides to 10 × 20 from (45, 40).
        for (const double r : {1.0, 2.0}) {
            const auto row = [&](const char* name) { return &QTest::addRow("%s @%g", name, r); };
            *row("centre anchor") << r << QPointF(50, 50) << QPointF(0.5, 0.5) << QPointF() << QTransform() << QRectF(40, 45, 20, 10);
            *row("top-left anchor") << r << QPointF(50, 50) << QPointF(0, 0) << QPointF() << QTransform() << QRectF(50, 50, 20, 10);
            *row("bottom-right anchor") << r << QPointF(50, 50) << QPointF(1, 1) << QPointF() << QTransform() << QRectF(30, 40, 20, 10);
            *row("bounds origin moves only the inside") << r << QPointF(50, 50) << QPointF(0.5, 0.5) << QPointF(-30, 70) << QTransform() << QRectF(40, 45, 20, 10);
            *row("scaled about the anchor") << r << QPointF(50, 50) << QPointF(0.5, 0.5) << QPointF() << QTransform::fromScale(2, 2) << QRectF(30, 40, 40, 20);
            *row("scaled about the top-left") << r << QPointF(10, 10) << QPointF(0, 0) << QPointF(5, 5) << QTransform::fromScale(2, 2) << QRectF(10, 10, 40, 20);
            *row("quarter turn") << r << QPointF(50, 50) << QPointF(0.5, 0.5) << QPointF() << QTransform().rotate(90) << QRectF(45, 40, 10, 20);
            *row("translated") << r << QPointF(50, 50) << QPointF(0.5, 0.5) << QPointF() << QTransform::fromTranslate(5, -5) << QRectF(45, 40, 20, 10);
        }
    }

    void placement()
    {
        QFETCH(double, ratio);
        QFETCH(QPointF, position);
        QFETCH(QPointF, anchor);
        QFETCH(QPointF, origin);
        QFETCH(QTransform, transform);
        QFETCH(QRectF, expected);
        // The layer draws nothing itself; a sublayer at its bounds' origin fills its bounds, so the
        // ink shows where the bounds land in the root.
        auto root = makeRoot();
        auto layer = std::make_shared<Layer>();
        // Geometry goes in through bounds, anchor, position and transform, and the frame is only
        // read at the end, so that check covers the frame derived from those four.
        layer->setBounds(QRectF(origin, QSizeF(20, 10)));
        layer->setAnchorPoint(anchor);
        layer->setPosition(position);
        layer->setTransform(transform);
        // Sublayers are placed in bounds coordinates, so the box must start at the same origin.
        // With origin (-30, 70), a renderer that ignored it would put the ink at (10, 115),
        // outside the picture.
        layer->addSublayer(box(QRectF(origin, QSizeF(20, 10)), Qt::red));
        root->addSublayer(layer);
        const QRectF ink = inkRect(render(*root, ratio));
        // Ink is found pixel by pixel, so an edge may be off by one device pixel: 1 point at ratio
        // 1, half a point at ratio 2.
        QVERIFY2(near(ink, expected, 1 / ratio), qPrintable(u"ink at %1,%2 %3×%4"_s.arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
        // The frame is computed without any pixels, so only floating-point rounding is allowed
        // for.
        QVERIFY(near(layer->frame(), expected, 1e-9));
    }

    // The _data slots below call this one for their own tables: QTest adds columns and rows to
    // whichever test is being set up, so the same two ratios serve them all.
    void sublayersDrawInOrder_data() { addRatios(); QTest::newRow("@1") << 1.0; QTest::newRow("@2") << 2.0; }
    void sublayersDrawInOrder()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto red = box(QRectF(10, 10, 40, 40), Qt::red);
        auto blue = box(QRectF(30, 30, 40, 40), Qt::blue);
        root->addSublayer(red);
        root->addSublayer(blue);
        // The point (40, 40) lies in both squares, red spanning 10 to 50 and blue 30 to 70, so its
        // colour tells which was drawn last.
        QCOMPARE(pixelAt(render(*root, ratio), {40, 40}), QColor(Qt::blue));
        // Inserted below the blue one, green covers red but not blue.
        auto green = box(QRectF(20, 20, 40, 40), Qt::green);
        // The second argument is the layer that the new one goes beneath. Green spans 20 to 60, so
        // (25, 25) is shared with red only and (15, 15) belongs to red alone.
        root->insertSublayer(green, blue.get());
        QImage image = render(*root, ratio);
        QCOMPARE(pixelAt(image, {40, 40}), QColor(Qt::blue));
        QCOMPARE(pixelAt(image, {25, 25}), QColor(Qt::green));
        QCOMPARE(pixelAt(image, {15, 15}), QColor(Qt::red));
        // Adding a layer again moves it on top.
        root->addSublayer(red);
        image = render(*root, ratio);
        // Still three: red was moved, not listed a second time.
        QCOMPARE(root->sublayers().size(), std::size_t(3));
        QCOMPARE(pixelAt(image, {40, 40}), QColor(Qt::red));
        red->removeFromSuperlayer();
        QCOMPARE(pixelAt(render(*root, ratio), {40, 40}), QColor(Qt::blue));
        // Removal also has to clear the layer's link to its parent, not just take it out of the
        // parent's list.
        QVERIFY(!red->superlayer());
    }

    void fractionalOpacityBlendsTheGroupAtOnce_data() { sublayersDrawInOrder_data(); }
    void fractionalOpacityBlendsTheGroupAtOnce()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto group = std::make_shared<Layer>();
        group->setFrame(QRectF(0, 0, 100, 100));
        // The group's opacity applies to its finished picture. Blending each white square at 0.5
        // on its own would give 0.75 where they overlap, an alpha of about 191 instead of 128.
        group->setOpacity(0.5);
        group->addSublayer(box(QRectF(10, 10, 50, 50), Qt::white));
        group->addSublayer(box(QRectF(30, 30, 50, 50), Qt::white));
        root->addSublayer(group);
        const QImage image = render(*root, ratio);
        // (20, 20) is in the first square only, (70, 70) in the second only and (45, 45) in both.
        // Half of 255 is 127.5, hence 128 give or take one.
        const int single = alphaAt(image, {20, 20});
        QVERIFY(std::abs(single - 128) <= 1);
        QCOMPARE(alphaAt(image, {45, 45}), single);
        QCOMPARE(alphaAt(image, {70, 70}), single);
        // A single layer's own opacity needs no group.
        auto leaf = box(QRectF(85, 85, 10, 10), Qt::white);
        leaf->setOpacity(0.25);
        root->addSublayer(leaf);
        // A quarter of 255 is about 64. The leaf starts at 85 and the group's squares end at 80,
        // so nothing else adds to this pixel.
        QVERIFY(std::abs(alphaAt(render(*root, ratio), {90, 90}) - 64) <= 1);
        // A shape filled and stroked over its fill blends both as one.
        group->removeFromSuperlayer();
        auto shape = std::make_shared<ShapeLayer>();
        shape->setFrame(QRectF(0, 0, 80, 80));
        QPainterPath square;
        square.addRect(QRectF(10, 10, 40, 40));
        shape->setPath(square);
        shape->setFillColor(Qt::white);
        shape->setStrokeColor(Qt::white);
        // The stroke is centred on the path, 4 points to each side, so on the left it covers 6 to
        // 14 while the fill starts at 10.
        shape->setLineWidth(8);
        shape->setOpacity(0.5);
        root->addSublayer(shape);
        const QImage stroked = render(*root, ratio);
        // x = 12 has stroke over fill, x = 7 only the outer half of the stroke and x = 30 only
        // fill. Equal alphas show that the overlap was not blended twice.
        QCOMPARE(alphaAt(stroked, {12, 30}), alphaAt(stroked, {30, 30}));
        QCOMPARE(alphaAt(stroked, {7, 30}), alphaAt(stroked, {30, 30}));
    }

    void masksClipWithAntialiasing_data() { sublayersDrawInOrder_data(); }
    void masksClipWithAntialiasing()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto shaped = box(QRectF(10, 10, 80, 80), Qt::red);
        auto circle = std::make_shared<ShapeLayer>();
        // A mask's frame is in the coordinates of the layer it masks. This one covers the red box,
        // so in the root the circle has its centre at (50, 50) and a radius of 40.
        circle->setFrame(QRectF(0, 0, 80, 80));
        QPainterPath path;
        path.addEllipse(QRectF(0, 0, 80, 80));
        circle->setPath(path);
        shaped->setMask(circle);
        root->addSublayer(shaped);
        QImage image = render(*root, ratio);
        // The corner point is 37 points from the centre on both axes, about 52 in a straight line,
        // and so beyond the radius of 40.
        QCOMPARE(alphaAt(image, {13, 13}), 0);
        QCOMPARE(pixelAt(image, {50, 50}), QColor(Qt::red));
        // Counts partly transparent pixels. A hard edge would have none, while an antialiased one
        // has them along the whole outline, so their number grows with the ratio.
        const int soft = countPixels(image, QRectF(0, 0, 100, 100),
                                     [](QRgb p) { return qAlpha(p) > 0 && qAlpha(p) < 255; });
        QVERIFY2(soft > 40 * ratio, "the circle's edge is antialiased");

        // A plain mask lets its frame through, rounded by its corner radius.
        auto plain = std::make_shared<Layer>();
        // Inside the red box, which starts at 10, this frame lands at 30 to 50 in the root. (25,
        // 25) would show ink if the mask were placed in root coordinates.
        plain->setFrame(QRectF(20, 20, 20, 20));
        // The mask is black, yet the pixels it lets through must stay red: it contributes
        // coverage, not colour.
        plain->setBackgroundColor(Qt::black);
        shaped->setMask(plain);
        // Setting another mask must let go of the former one, including its link to the masked
        // layer.
        QVERIFY(!circle->superlayer());
        image = render(*root, ratio);
        QCOMPARE(alphaAt(image, {25, 25}), 0);
        QCOMPARE(pixelAt(image, {40, 40}), QColor(Qt::red));
        QCOMPARE(alphaAt(image, {55, 55}), 0);
        // Frame edges fall on whole pixels at both ratios, so the ink has to match exactly, with
        // no soft border.
        QVERIFY(near(inkRect(image), QRectF(30, 30, 20, 20), 1e-9));
        // A hidden mask shows nothing.
        plain->setHidden(true);
        QVERIFY(inkRect(render(*root, ratio)).isEmpty());
    }

    void boundsClipWithRoundedCorners_data() { sublayersDrawInOrder_data(); }
    void boundsClipWithRoundedCorners()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto clip = std::make_shared<Layer>();
        clip->setFrame(QRectF(20, 20, 60, 60));
        clip->setCornerRadius(20);
        clip->setMasksToBounds(true);
        // In root coordinates this box covers 0 to 100, the whole picture, so each empty pixel is
        // the work of the clip.
        clip->addSublayer(box(QRectF(-20, -20, 100, 100), Qt::blue));
        root->addSublayer(clip);
        const QImage image = render(*root, ratio);
        QCOMPARE(alphaAt(image, {15, 50}), 0);
        // The corner's arc is centred at (40, 40) with radius 20. The point is 18 away on both
        // axes, about 25 in a straight line, so it is cut although it lies inside the bounds.
        QCOMPARE(alphaAt(image, {22, 22}), 0);
        QCOMPARE(pixelAt(image, {50, 50}), QColor(Qt::blue));
        QCOMPARE(pixelAt(image, {21, 50}), QColor(Qt::blue));
    }

    void dashesCountInPoints_data() { sublayersDrawInOrder_data(); }
    void dashesCountInPoints()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto line = std::make_shared<ShapeLayer>();
        line->setFrame(QRectF(0, 0, 100, 100));
        QPainterPath path;
        path.moveTo(10, 50);
        path.lineTo(90, 50);
        line->setPath(path);
        line->setFillColor(QColor());
        line->setStrokeColor(Qt::white);
        line->setLineWidth(2);
        // Lengths are in points, whereas a QPen counts its dash pattern in pen widths. Passed on
        // unscaled with this width of 2, each dash would be 8 points long and x = 16 would be
        // inked.
        line->setLineDashPattern({4, 4});
        root->addSublayer(line);
        const QImage image = render(*root, ratio);
        // Dashes cover 10 to 14, 18 to 22 and so on. The loop probes the middle of each dash, from
        // 12, and the middle of the gap 4 points later; the last pair is 84 and 88.
        for (double x = 12; x < 90; x += 8) {
            QCOMPARE(alphaAt(image, {x, 50}), 255);
            QCOMPARE(alphaAt(image, {x + 4, 50}), 0);
        }
    }

    void textStaysInItsFrame_data() { sublayersDrawInOrder_data(); }
    void textStaysInItsFrame()
    {
        QFETCH(double, ratio);
        // Asks QFontInfo for the family that is really used, since the system font's name may be
        // an alias.
        const QString family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        auto root = makeRoot();
        auto cut = std::make_shared<TextLayer>();
        cut->setFrame(QRectF(10, 10, 60, 20));
        cut->setFont(FontSpec(family, QFont::Medium, 13));
        cut->setString(u"Walnut serving board, large"_s);
        cut->setTruncatesEnd(true);
        auto clipped = std::make_shared<TextLayer>();
        // Only 8 points high for 12.5 point text with capitals and descenders, so the glyphs need
        // clipping at the top or bottom as well as at the side.
        clipped->setFrame(QRectF(10, 50, 60, 8));
        clipped->setFont(FontSpec(family, QFont::Normal, 12.5));
        clipped->setString(u"Qujgpy Qujgpy Qujgpy Qujgpy"_s);
        clipped->setAlignment(Qt::AlignRight);
        root->addSublayer(cut);
        root->addSublayer(clipped);
        const QImage image = render(*root, ratio);
        // U+2026 is the ellipsis put where the text was cut. The shortened string including it has
        // to fit the frame's 60 points.
        QVERIFY(cut->displayedString().endsWith(QChar(0x2026)));
        QVERIFY(cut->font().advance(cut->displayedString()) <= 60);
        // The picture is split at y = 40, between the two frames, so the ink of one text cannot
        // widen the rectangle of the other.
        const QRectF top = inkRect(image.copy(0, 0, image.width(), int(40 * ratio)));
        QVERIFY(!top.isEmpty());
        QVERIFY(QRectF(10, 10, 60, 20).contains(top));
        // Ink in the lower strip is measured from the strip's own top, so 40 points are added to
        // get back to root coordinates.
        const QRectF bottom = inkRect(image.copy(0, int(40 * ratio), image.width(), int(60 * ratio)))
                                  .translated(0, 40);
        QVERIFY(!bottom.isEmpty());
        QVERIFY(QRectF(10, 50, 60, 8).contains(bottom));
        // Right aligned and too wide: the start is cut, the end sits on the right edge.
        QVERIFY(bottom.right() > 66);
    }

    void gradientRunsFromStartToEnd_data() { sublayersDrawInOrder_data(); }
    void gradientRunsFromStartToEnd()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto gradient = std::make_shared<GradientLayer>();
        gradient->setFrame(QRectF(0, 0, 100, 10));
        gradient->setColors({Qt::red, Qt::blue});
        // Start and end are fractions of the bounds: here from the middle of the left edge to the
        // middle of the right one.
        gradient->setStartPoint({0, 0.5});
        gradient->setEndPoint({1, 0.5});
        root->addSublayer(gradient);
        const QImage image = render(*root, ratio);
        // 0.2 and 99.8 fall into the outermost pixels at both ratios. A pixel shows the colour at
        // its centre, slightly inside the gradient, hence limits of 250 and 5 instead of the pure
        // colours.
        const QColor left = pixelAt(image, {0.2, 5});
        const QColor right = pixelAt(image, {99.8, 5});
        const QColor middle = pixelAt(image, {50, 5});
        QVERIFY(left.red() > 250 && left.blue() < 5);
        QVERIFY(right.blue() > 250 && right.red() < 5);
        // The pixel probed starts at the middle and its centre is up to half a point further, so
        // red and blue differ by about 3.
        QVERIFY(std::abs(middle.red() - middle.blue()) < 8);
    }

    void aspectFillCoversTheBounds_data() { sublayersDrawInOrder_data(); }
    void aspectFillCoversTheBounds()
    {
        QFETCH(double, ratio);
        QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        // Turns the right half blue, so the picture's horizontal position and scale can be read
        // from the colours.
        for (int y = 0; y < 20; ++y) {
            for (int x = 20; x < 40; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 255));
        }
        auto root = makeRoot();
        auto thumb = std::make_shared<Layer>();
        thumb->setFrame(QRectF(30, 30, 40, 40));
        thumb->setContents(picture);
        thumb->setContentsGravity(Layer::ContentsGravity::ResizeAspectFill);
        root->addSublayer(thumb);
        // Scaled to 80 × 40 about the centre: it spills out sideways unless clipped.
        QImage image = render(*root, ratio);
        // Filling needs the larger factor, 40 / 20 = 2, so the picture spans 10 to 90 across and
        // 30 to 70 down. It shows at x = 15, left of the frame, but not at y = 25 above it.
        QCOMPARE(pixelAt(image, {15, 50}), QColor(Qt::red));
        QCOMPARE(alphaAt(image, {50, 25}), 0);
        thumb->setMasksToBounds(true);
        image = render(*root, ratio);
        QCOMPARE(alphaAt(image, {28, 50}), 0);
        QCOMPARE(pixelAt(image, {32, 50}), QColor(Qt::red));
        QCOMPARE(pixelAt(image, {68, 50}), QColor(Qt::blue));
        QVERIFY(near(inkRect(image), QRectF(30, 30, 40, 40), 1e-9));
        // Resize stretches the whole picture into the bounds.
        thumb->setContentsGravity(Layer::ContentsGravity::Resize);
        // Now the width stays at 40 and only the height doubles: red fills 30 to 50 and blue 50 to
        // 70.
        image = render(*root, ratio);
        QCOMPARE(pixelAt(image, {32, 50}), QColor(Qt::red));
        QCOMPARE(pixelAt(image, {68, 50}), QColor(Qt::blue));
    }

    void shadowFollowsTheShape_data() { sublayersDrawInOrder_data(); }
    void shadowFollowsTheShape()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto card = box(QRectF(20, 10, 60, 40), Qt::white);
        card->setCornerRadius(8);
        card->setShadowColor(Qt::black);
        card->setShadowOpacity(0.5);
        card->setShadowRadius(2);
        // Moves the shadow of the card, which spans 10 to 50 downwards, to 50 to 90, so that it
        // can be probed without the card on top.
        card->setShadowOffset({0, 40});
        root->addSublayer(card);
        const QImage image = render(*root, ratio);
        QVERIFY(std::abs(alphaAt(image, {50, 70}) - 128) <= 2);
        QCOMPARE(pixelAt(image, {50, 30}), QColor(Qt::white));
        QCOMPARE(alphaAt(image, {50, 98}), 0);
        QCOMPARE(alphaAt(image, {10, 70}), 0);
        // Blurred edge: half the opacity where the shape ends, fading outwards.
        const int edge = alphaAt(image, {50, 90});
        QVERIFY(edge > 40 && edge < 90);
        QVERIFY(alphaAt(image, {50, 93}) < edge);
        // The same shadow from an explicit path, a rectangle, reaches into the corners.
        QPainterPath path;
        path.addRect(QRectF(0, 0, 60, 40));
        card->setShadowPath(path);
        // The shadow's corner is at (20, 50). Rounded by 8, its arc is centred at (28, 58), about
        // 9 points from the probe, which is thus outside the shape but inside the rectangle. The
        // path is in the card's own coordinates, and image still holds the rounded shadow.
        QVERIFY(alphaAt(render(*root, ratio), {21.5, 51.5}) > alphaAt(image, {21.5, 51.5}));
    }

    void blurSpreadsBeyondTheBounds_data() { sublayersDrawInOrder_data(); }
    void blurSpreadsBeyondTheBounds()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto square = box(QRectF(30, 30, 40, 40), Qt::white);
        root->addSublayer(square);
        square->setBlurRadius(3);
        const QImage image = render(*root, ratio);
        const int outside = alphaAt(image, {27, 50});
        // Three points outside the square the blur must leave some ink, but less than half, which
        // is what a straight edge has on its own line.
        QVERIFY(outside > 10 && outside < 128);
        QVERIFY(alphaAt(image, {50, 50}) > 250);
        QCOMPARE(alphaAt(image, {10, 50}), 0);
        // Below 0.01, negative or NaN is no blur at all.
        for (const double none : {0.005, -2.0, std::nan("")}) {
            square->setBlurRadius(none);
            QCOMPARE(square->blurRadius(), 0.0);
            // This pixel touches the square's left edge at 30, so even a slight blur would leave
            // ink in it.
            QCOMPARE(alphaAt(render(*root, ratio), {29, 50}), 0);
        }
    }

    // A host that draws the tree scaled and moved (a preview) sets its painter's transform; every
    // part of the tree, its shadow and the cleared region follow it.
    void drawsUnderThePaintersTransform_data() { sublayersDrawInOrder_data(); }
    void drawsUnderThePaintersTransform()
    {
        QFETCH(double, ratio);
        auto root = makeRoot();
        auto card = box(QRectF(20, 20, 40, 40), Qt::red);
        card->setShadowOpacity(1);
        card->setShadowRadius(2);
        card->setShadowOffset({0, 30});
        root->addSublayer(card);
        QImage image(QSize(int(100 * ratio), int(100 * ratio)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // An opaque backdrop makes the cleared region visible: blue stays where the renderer did
        // not touch the image.
        image.fill(Qt::blue);
        LayerRenderer renderer;
        QPainter painter(&image);
        // The painter applies the later call to the tree first, so x becomes 10 + x / 2 and y
        // becomes 5 + y / 2. With the two calls swapped the shift would be halved as well.
        painter.translate(10, 5);
        painter.scale(0.5, 0.5);
        renderer.render(painter, *root, QRegion(0, 0, 100, 100));
        painter.end();
        // The backdrop is opaque and would count as ink by alpha, so ink is picked by colour here.
        // The card's 20 to 60 becomes 20 to 40 across and 15 to 35 down.
        const QRectF red = inkRect(image, [](QRgb p) { return qRed(p) > 200 && qBlue(p) == 0; });
        QVERIFY2(near(red, QRectF(20, 15, 20, 20), 1 / ratio), qPrintable(u"red at %1,%2 %3×%4"_s.arg(red.x()).arg(red.y()).arg(red.width()).arg(red.height())));
        // The shadow 15 points lower, and the region cleared only where the tree lands.
        QVERIFY(qAlpha(image.pixel(int(30 * ratio), int(45 * ratio))) > 200);
        // The region of 100 × 100 lands on 10 to 60 across and 5 to 55 down. (50, 25) is inside it
        // but beside the card, while the two points that follow are just outside.
        QCOMPARE(pixelAt(image, {50, 25}), QColor(Qt::transparent));
        QCOMPARE(pixelAt(image, {5, 2}), QColor(Qt::blue));
        QCOMPARE(pixelAt(image, {62, 57}), QColor(Qt::blue));
    }

    // Shadow, blur and a sublayer are all switched on, so one that escaped the check for hidden or
    // opacity 0 would leave ink.
    void hiddenAndTransparentLayersDrawNothing()
    {
        auto root = makeRoot();
        auto card = box(QRectF(20, 20, 40, 40), Qt::white);
        card->setShadowOpacity(1);
        card->setShadowRadius(4);
        card->setBlurRadius(2);
        card->addSublayer(box(QRectF(0, 0, 10, 10), Qt::red));
        root->addSublayer(card);
        card->setHidden(true);
        QVERIFY(inkRect(render(*root, 2)).isEmpty());
        // Shown again first, so that the empty picture that follows is due to the opacity alone.
        card->setHidden(false);
        card->setOpacity(0);
        QVERIFY(inkRect(render(*root, 2)).isEmpty());
    }
};

// Starts a GUI application, which the font lookup in textStaysInItsFrame needs. The .moc file is
// included after it because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(LayerRendering)
#include "tst_layer_rendering.moc"
