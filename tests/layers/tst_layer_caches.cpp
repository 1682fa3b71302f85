#include "platform/drawing/box_blur.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/shadow_cache.h"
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

struct Scene {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> card = std::make_shared<Layer>();
    std::shared_ptr<TextLayer> label = std::make_shared<TextLayer>();

    Scene()
    {
        root->setFrame(QRectF(0, 0, 300, 200));
        card->setFrame(QRectF(40, 40, 200, 60));
        card->setCornerRadius(16);
        card->setBackgroundColor(QColor(0x14, 0x14, 0x14));
        card->setContentsScale(2);
        label->setFrame(QRectF(12, 12, 170, 20));
        label->setFont(FontSpec(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(), QFont::Medium, 13));
        label->setString(u"$1,204.00"_s);
        card->addSublayer(label);
        root->addSublayer(card);
    }
};

void draw(LayerRenderer& renderer, const Layer& root, double ratio = 2)
{
    renderer.renderToImage(root, QSize(300, 200), ratio);
}

// Maximum difference of alpha between two images of the same size, over the pixels whose centre
// (in points) passes `where`.
int alphaDistance(const QImage& a, const QImage& b, const std::function<bool(QPointF)>& where)
{
    const double r = a.devicePixelRatio();
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int distance = std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]));
            if (distance > worst && where(QPointF((x + 0.5) / r, (y + 0.5) / r)))
                worst = distance;
        }
    }
    return worst;
}

// The shadow of `path`: a mask of the whole shape at the device's resolution from its top-left
// corner, blurred at once, and drawn where the shape is. No cache, no pieces.
QImage directShadow(const QPainterPath& path, double sigma, double ratio, QSize size)
{
    const QPointF corner = path.controlPointRect().topLeft();
    const QRectF bounds = path.controlPointRect().translated(-corner);
    QImage mask(int(std::ceil(bounds.right() * ratio)) + 1, int(std::ceil(bounds.bottom() * ratio)) + 1,
                QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-corner);
        painter.fillPath(path, Qt::black);
    }
    const BlurredImage blurred = gaussianBlur(mask, sigma * ratio, ShadowCache::reducedSigma);
    QImage out(size * ratio, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(ratio);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double unit = blurred.factor / ratio;
    painter.drawImage(QRectF(corner.x() - blurred.margin * unit, corner.y() - blurred.margin * unit,
                             blurred.image.width() * unit, blurred.image.height() * unit),
                      tintedAlpha(blurred.image, qRgb(0, 0, 0)));
    return out;
}

} // namespace

class LayerCaches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void movingOrRetuningABlurBlursNothing()
    {
        Scene scene;
        LayerRenderer renderer;
        scene.card->setBlurRadius(4);
        renderer.prepare(*scene.root);
        draw(renderer, *scene.root);
        renderer.resetCounters();
        // A blur on its way from 4 to 0 while the card moves, scales and fades.
        int step = 0;
        for (const double radius : {3.6, 2.9, 2.0, 1.3, 0.8, 0.45, 0.1, 0.0}) {
            ++step;
            scene.card->setBlurRadius(radius);
            scene.card->setPosition(QPointF(140 + step * 3, 70 - step));
            scene.card->setTransform(QTransform::fromScale(0.9 + step * 0.01, 0.9 + step * 0.01));
            scene.card->setOpacity(0.3 + step * 0.08);
            draw(renderer, *scene.root);
        }
        QCOMPARE(renderer.counters().blurs, 0);
        QCOMPARE(renderer.counters().rasters, 0);

        // Changing what the card shows blurs it again.
        scene.card->setBlurRadius(2);
        scene.label->setString(u"$1,205.00"_s);
        draw(renderer, *scene.root);
        QCOMPARE(renderer.counters().rasters, 1);
        QVERIFY(renderer.counters().blurs >= 1);
    }

    // A card whose glow is the shadow of what it draws (no shape of its own): its text changing
    // inside its opaque plate is not a new blur of the glow, nor a sublayer that changes without
    // showing (hidden) a new blur of the card's own blur; its outline changing is.
    void blursFollowWhatIsDrawn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("blurredAgain");

        QTest::newRow("the text, glow") << u"text glow"_s << false;
        QTest::newRow("a hidden layer, blur") << u"hidden blur"_s << false;
        QTest::newRow("the outline, glow") << u"outline glow"_s << true;
        QTest::newRow("the text, blur") << u"text blur"_s << true;
    }

    void blursFollowWhatIsDrawn()
    {
        QFETCH(QString, change);
        QFETCH(bool, blurredAgain);
        Scene scene;
        // The plate is a sublayer: the card itself has no shape, so its shadow is its silhouette.
        scene.card->setBackgroundColor(QColor());
        auto plate = std::make_shared<Layer>();
        plate->setFrame(QRectF(0, 0, 200, 60));
        plate->setCornerRadius(16);
        plate->setBackgroundColor(QColor(0x14, 0x14, 0x14));
        scene.card->insertSublayer(plate, scene.label.get());
        auto hidden = std::make_shared<Layer>();
        hidden->setFrame(QRectF(150, 20, 20, 20));
        hidden->setBackgroundColor(Qt::red);
        hidden->setHidden(true);
        scene.card->addSublayer(hidden);
        if (change.endsWith(u"glow")) {
            scene.card->setShadowColor(QColor(0x3d, 0xdc, 0x84));
            scene.card->setShadowOpacity(0.8);
            scene.card->setShadowRadius(10);
        } else {
            scene.card->setBlurRadius(2);
        }
        LayerRenderer renderer;
        draw(renderer, *scene.root);
        const QImage before = renderer.renderToImage(*scene.root, QSize(300, 200), 2);
        renderer.resetCounters();

        if (change.startsWith(u"text"))
            scene.label->setString(u"$1,205.00"_s);
        else if (change.startsWith(u"hidden"))
            hidden->setBackgroundColor(Qt::blue);
        else
            plate->setFrame(QRectF(0, 0, 200, 70));
        const QImage after = renderer.renderToImage(*scene.root, QSize(300, 200), 2);
        QCOMPARE(renderer.counters().blurs > 0, blurredAgain);

        // What was kept draws as a new renderer draws it.
        LayerRenderer fresh;
        QCOMPARE(largestDifference(after, fresh.renderToImage(*scene.root, QSize(300, 200), 2)), 0);
        QCOMPARE(before == after, change.startsWith(u"hidden"));
    }

    void aNewPixelRatioDropsTheCaches()
    {
        Scene scene;
        LayerRenderer renderer;
        scene.card->setBlurRadius(1);
        scene.card->setShadowOpacity(0.4);
        scene.card->setShadowRadius(8);
        draw(renderer, *scene.root, 1);
        draw(renderer, *scene.root, 1);
        const LayerRenderer::Counters once = renderer.counters();
        QCOMPARE(once.cacheDrops, 0);
        QCOMPARE(once.shadows, 1);
        draw(renderer, *scene.root, 2);
        const LayerRenderer::Counters after = renderer.counters();
        QCOMPARE(after.cacheDrops, 1);
        QCOMPARE(after.rasters, once.rasters + 1);
        QCOMPARE(after.blurs, once.blurs + 1);
        QCOMPARE(after.shadows, once.shadows + 1);
    }

    void stretchingAShadowBlursOnce()
    {
        Scene scene;
        LayerRenderer renderer;
        scene.card->setShadowOpacity(0.5);
        scene.card->setShadowRadius(8);
        scene.card->setShadowOffset({0, 6});
        draw(renderer, *scene.root);
        renderer.resetCounters();
        for (int width = 120; width <= 260; width += 35) {
            scene.card->setBounds(QRectF(0, 0, width, 40 + width / 10));
            draw(renderer, *scene.root);
        }
        QCOMPARE(renderer.counters().shadows, 0);

        // A shape that does not run straight (an ellipse) is blurred for each new size.
        auto oval = std::make_shared<ShapeLayer>();
        oval->setShadowOpacity(1);
        oval->setShadowRadius(4);
        scene.root->addSublayer(oval);
        for (int width = 40; width <= 60; width += 10) {
            QPainterPath path;
            path.addEllipse(QRectF(0, 0, width, 30));
            oval->setPath(path);
            draw(renderer, *scene.root);
        }
        QCOMPARE(renderer.counters().shadows, 3);
    }

    void aStretchedShadowMatchesAFullBlur_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("ratio");
        QTest::newRow("σ 4 @1") << 4.0 << 1.0;
        QTest::newRow("σ 4 @2") << 4.0 << 2.0;
        QTest::newRow("σ 16 @2") << 16.0 << 2.0;
        QTest::newRow("σ 0.5 @2") << 0.5 << 2.0;
    }

    void aStretchedShadowMatchesAFullBlur()
    {
        QFETCH(double, sigma);
        QFETCH(double, ratio);
        // The same rounded outline twice: once as it stands (straight sides, stretched or
        // shortened from one blur at a set size), once with points every 4 points along its
        // sides, so that it has no stretch and the whole shape is blurred. They agree outside the
        // shape, where a shadow shows; inside, a shortened stretch may be a little darker.
        const QRectF rect(60, 40, 180, 90);
        QPainterPath plain;
        plain.addRoundedRect(rect, 14, 14);
        QPainterPath dense;
        dense.moveTo(rect.left() + 14, rect.top());
        for (double x = rect.left() + 18; x < rect.right() - 14; x += 4)
            dense.lineTo(x, rect.top());
        dense.arcTo(QRectF(rect.right() - 28, rect.top(), 28, 28), 90, -90);
        for (double y = rect.top() + 18; y < rect.bottom() - 14; y += 4)
            dense.lineTo(rect.right(), y);
        dense.arcTo(QRectF(rect.right() - 28, rect.bottom() - 28, 28, 28), 0, -90);
        for (double x = rect.right() - 18; x > rect.left() + 14; x -= 4)
            dense.lineTo(x, rect.bottom());
        dense.arcTo(QRectF(rect.left(), rect.bottom() - 28, 28, 28), 270, -90);
        for (double y = rect.bottom() - 18; y > rect.top() + 14; y -= 4)
            dense.lineTo(rect.left(), y);
        dense.arcTo(QRectF(rect.left(), rect.top(), 28, 28), 180, -90);
        dense.closeSubpath();

        QImage images[2];
        for (int i = 0; i < 2; ++i) {
            auto root = std::make_shared<Layer>();
            root->setFrame(QRectF(0, 0, 300, 200));
            auto shadow = std::make_shared<Layer>();
            shadow->setFrame(QRectF(0, 0, 300, 200));
            shadow->setContentsScale(ratio);
            shadow->setShadowOpacity(1);
            shadow->setShadowRadius(sigma);
            shadow->setShadowPath(i == 0 ? plain : dense);
            root->addSublayer(shadow);
            images[i] = LayerRenderer().renderToImage(*root, QSize(300, 200), ratio);
        }
        QVERIFY(!inkRect(images[0]).isEmpty());
        const int outside = alphaDistance(images[0], images[1], [&](QPointF p) { return !plain.contains(p); });
        const int anywhere = alphaDistance(images[0], images[1], [](QPointF) { return true; });
        QVERIFY2(outside <= 3, qPrintable(QString::number(outside)));
        QVERIFY2(anywhere <= 6, qPrintable(QString::number(anywhere)));
    }

    void aCachedShadowMatchesADirectBlur_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        // Each straight side is either longer than the cached prototype's (its middle is cut out)
        // or shorter (its middle column repeated); positions fall between device pixels.
        QTest::newRow("σ 4 @1, both sides shortened") << 4.0 << 1.0 << QRectF(60.3, 40.6, 180, 90) << 14.0;
        QTest::newRow("σ 4 @2, both sides lengthened") << 4.0 << 2.0 << QRectF(100.3, 80.6, 60, 40) << 14.0;
        QTest::newRow("σ 12 @1") << 12.0 << 1.0 << QRectF(70.2, 60.7, 300, 80) << 20.0;
        QTest::newRow("σ 12 @2") << 12.0 << 2.0 << QRectF(70.2, 60.7, 300, 80) << 20.0;
        QTest::newRow("σ 22 @1, an island") << 22.0 << 1.0 << QRectF(120.4, 70, 404, 116) << 22.0;
        QTest::newRow("σ 22 @2, an island") << 22.0 << 2.0 << QRectF(120.4, 70, 404, 116) << 22.0;
    }

    void aCachedShadowMatchesADirectBlur()
    {
        QFETCH(double, sigma);
        QFETCH(double, ratio);
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        const QSize size(640, 280);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);

        auto root = std::make_shared<Layer>();
        root->setFrame(QRectF(QPointF(0, 0), size));
        auto shadow = std::make_shared<Layer>();
        shadow->setFrame(root->bounds());
        shadow->setContentsScale(ratio);
        shadow->setShadowOpacity(1);
        shadow->setShadowRadius(sigma);
        shadow->setShadowPath(path);
        root->addSublayer(shadow);
        LayerRenderer renderer;
        const QImage expected = directShadow(path, sigma, ratio, size);
        // The first frame draws from the blurred prototype, the later ones from what the cache keeps.
        for (int frame = 0; frame < 3; ++frame) {
            const QImage drawn = renderer.renderToImage(*root, size, ratio);
            const int distance = alphaDistance(drawn, expected, [](QPointF) { return true; });
            QVERIFY2(distance <= 2, qPrintable(u"frame %1: %2"_s.arg(frame).arg(distance)));
        }
        QCOMPARE(renderer.counters().shadows, 1);
    }

    void keptShadowsStayUnderTheirCap()
    {
        // Shadows of 0.5 to 2.8 MB at device resolution, each drawn twice: the cache keeps the
        // latest ones, never more than its cap.
        QImage target(QSize(720, 760) * 2, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        ShadowCache cache;
        for (int i = 0; i < 12; ++i) {
            QPainterPath path;
            path.addEllipse(QRectF(10, 10, 100 + 25 * i, 60 + 20 * i));
            QPainter painter(&target);
            for (int twice = 0; twice < 2; ++twice)
                cache.draw(painter, path, 16, 2, Qt::black);
            QVERIFY(cache.pieceBytes() > 0);
            QVERIFY(cache.pieceBytes() <= ShadowCache::maximumPieceBytes);
        }
    }

    void steadyFramesAllocateNothing()
    {
        Scene scene;
        scene.card->setShadowOpacity(0.3);
        scene.card->setShadowRadius(6);
        LayerRenderer renderer;
        QImage target(600, 400, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        const auto frame = [&](int i) {
            scene.card->setOpacity(0.5 + 0.04 * (i % 10));        // a group: drawn offscreen
            scene.card->setBlurRadius(i % 3 == 0 ? 0 : 0.6 + 0.2 * (i % 5));  // blended levels
            scene.card->setPosition(QPointF(140 + i % 7, 70));
            QPainter painter(&target);
            renderer.render(painter, *scene.root, QRegion(0, 0, 300, 200));
        };
        for (int i = 0; i < 20; ++i)
            frame(i);
        renderer.resetCounters();
        for (int i = 0; i < 40; ++i)
            frame(i);
        QCOMPARE(renderer.counters().offscreenAllocations, 0);
    }

    // A scratch image that held something larger before leaves no trace along the edges of what
    // is drawn from it: drawn filtered at a fractional position, its used part reads one pixel
    // beyond.
    void reusedScratchImagesLeaveNoTrace()
    {
        Scene scene;
        scene.card->setBlurRadius(0.7);  // two levels, blended in a scratch image
        auto other = std::make_shared<Layer>();
        other->setFrame(QRectF(0, 0, 300, 200));
        auto red = std::make_shared<Layer>();
        red->setFrame(QRectF(0, 0, 300, 200));
        red->setBackgroundColor(Qt::red);
        red->setBlurRadius(0.7);
        other->addSublayer(red);
        const auto reddish = [](QRgb p) { return qRed(p) > qGreen(p) + 8; };
        for (int step = 0; step < 8; ++step) {
            scene.card->setPosition(QPointF(140 + 0.125 * step, 70 + 0.0625 * step));
            LayerRenderer renderer;
            const QImage clean = renderer.renderToImage(*scene.root, QSize(300, 200), 2);
            draw(renderer, *other);
            const QImage image = renderer.renderToImage(*scene.root, QSize(300, 200), 2);
            QCOMPARE(countPixels(image, QRectF(0, 0, 300, 200), reddish), 0);
            QCOMPARE(image, clean);
        }
    }
};

QTEST_MAIN(LayerCaches)
#include "tst_layer_caches.moc"
