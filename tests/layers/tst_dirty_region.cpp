/*
 * Checks that repainting only the region LayerTransaction::commit() returns gives the same picture
 * as painting the whole layer tree. Scene builds the tree and step(i) sets its moving properties
 * from the frame number; a test then commits, hands the region to LayerRenderer::render() over an
 * image kept from frame to frame, and compares that with a full render. Other tests make single
 * changes and compare the region with the frames of the layers touched. A commit reports what
 * changed since the one before, so the first, which reports the whole scene, has to come before
 * any change that is to be measured.
 */
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/text_layer.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTest>
#include <cmath>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize sceneSize(320, 240);

// A small arrival-like scene whose every property is a function of the frame number.
struct Scene {
    // The layers are held here as well as in the tree, so step() can reach them and the blinker
    // outlives its removal from the root until a test adds it back.
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> island = std::make_shared<Layer>();
    std::shared_ptr<ShapeLayer> outline = std::make_shared<ShapeLayer>();
    std::shared_ptr<Layer> card = std::make_shared<Layer>();
    std::shared_ptr<TextLayer> amount = std::make_shared<TextLayer>();
    std::shared_ptr<Layer> pill = std::make_shared<Layer>();
    std::shared_ptr<Layer> blinker = std::make_shared<Layer>();
    std::shared_ptr<Layer> group = std::make_shared<Layer>();
    std::shared_ptr<Layer> coin = std::make_shared<Layer>();
    std::vector<std::shared_ptr<ShapeLayer>> pieces;

    Scene()
    {
        root->setFrame(QRectF(QPointF(0, 0), QSizeF(sceneSize)));
        island->setFrame(root->bounds());
        island->setMask(outline);
        auto black = std::make_shared<Layer>();
        black->setFrame(root->bounds());
        black->setBackgroundColor(Qt::black);
        island->addSublayer(black);
        card->setBounds(QRectF(0, 0, 150, 40));
        card->setCornerRadius(12);
        card->setBackgroundColor(QColor(0x1C, 0x1C, 0x1C));
        card->setContentsScale(2);
        amount->setFrame(QRectF(10, 10, 130, 20));
        amount->setFont(FontSpec(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(), QFont::DemiBold, 14));
        amount->setForegroundColor(QColor(0x11, 0xDF, 0x7B));
        card->addSublayer(amount);
        island->addSublayer(card);

        pill->setCornerRadius(14);
        pill->setBackgroundColor(Qt::white);
        pill->setShadowOpacity(0.35);
        pill->setShadowRadius(6);
        pill->setShadowOffset({0, 5});
        pill->setContentsScale(2);
        blinker->setFrame(QRectF(270, 190, 30, 30));
        blinker->setBackgroundColor(Qt::red);
        group->setFrame(QRectF(10, 170, 80, 60));
        auto a = std::make_shared<Layer>();
        a->setFrame(QRectF(0, 0, 50, 40));
        a->setBackgroundColor(Qt::yellow);
        auto b = std::make_shared<Layer>();
        b->setFrame(QRectF(30, 20, 50, 40));
        b->setBackgroundColor(Qt::cyan);
        group->addSublayer(a);
        group->addSublayer(b);

        for (int i = 0; i < 48; ++i) {
            auto piece = std::make_shared<ShapeLayer>();
            // Every fourth piece is a circle 4.8 points across, the other 36 are rectangles 4 to 6
            // wide and 7 to 9 high: piece 5 is 4 + 2 = 6 by 6 + 1 = 7.
            const bool dot = i % 4 == 0;
            piece->setBounds(dot ? QRectF(0, 0, 4.8, 4.8) : QRectF(0, 0, 4 + i % 3, 6 + i % 4));
            QPainterPath path;
            if (dot)
                path.addEllipse(piece->bounds());
            else
                path.addRect(piece->bounds());
            piece->setPath(path);
            piece->setFillColor(QColor::fromHsv(i * 7 % 360, 160, 255));
            piece->setOpacity(0);
            root->addSublayer(piece);
            pieces.push_back(piece);
        }
        root->addSublayer(island);
        root->addSublayer(pill);
        root->addSublayer(blinker);
        root->addSublayer(group);
        coin->setBounds(QRectF(0, 0, 26, 26));
        coin->setCornerRadius(13);
        coin->setBackgroundColor(QColor(0x11, 0xDF, 0x7B));
        coin->setContentsScale(2);
        root->addSublayer(coin);
    }

    void step(int i)
    {
        const double t = i / 30.0;
        // The island grows and rounds off.
        const double width = 120 + 140 * std::min(1.0, t * 1.5);
        const double height = 30 + 90 * std::min(1.0, t * 1.2);
        QPainterPath shape;
        // The width stops at 260 in frame 20 and the height at 120 in frame 25, but the corner
        // radius goes on growing with t, so the mask's path differs in every frame.
        shape.addRoundedRect(QRectF(160 - width / 2, 0, width, height), 10 + 10 * t, 10 + 10 * t);
        outline->setPath(shape);
        // The card drops in sharpening, then its amount counts.
        card->setPosition(QPointF(160, 20 + 30 * std::min(1.0, t * 2)));
        card->setBlurRadius(std::max(0.0, 4 - 8 * t));
        card->setOpacity(std::min(1.0, 0.2 + t * 2));
        // The card is opaque from frame 12, in place and sharp from frame 15. After that only this
        // text changes, up to $200.00 at frame 20, and then the card rests.
        amount->setString(u"$%1.00"_s.arg(100 + 5 * std::min(i, 20)));
        // The pill resizes, its shadow follows.
        const double pillWidth = 60 + 3 * i;
        // Size and position change together: adding half the width to the centre keeps the left
        // edge at 40. At frame 10 the pill is 90 wide with its centre at 85.
        pill->setBounds(QRectF(0, 0, pillWidth, 28));
        pill->setPosition(QPointF(40 + pillWidth / 2, 140 + 2 * std::sin(i)));
        // Something blinks, a group fades.
        blinker->setHidden(i % 5 < 2);
        group->setOpacity(0.3 + 0.6 * std::abs(std::sin(i * 0.4)));
        // A coin hops, blurred across the levels of the blur ladder.
        coin->setPosition(QPointF(60 + 7 * i, 200 - 90 * std::sin(t * 3)));
        coin->setBlurRadius(0.3 + 1.4 * std::abs(std::sin(i * 0.7)));
        // Confetti flies out of both sides after frame 6.
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const double side = j % 2 ? 1 : -1;
            // Each piece starts 0.002 after the one before: piece 0 moves after t = 0.2 (frame 6)
            // and piece 47 after 0.294, so all are flying by frame 9. Until its start a piece has
            // age 0, which keeps it at its starting point and invisible.
            const double age = std::max(0.0, t - 0.2 - 0.002 * double(j));
            pieces[j]->setOpacity(age > 0 ? std::max(0.0, 1 - age) : 0);
            pieces[j]->setPosition(QPointF(160 + side * (60 + 300 * age * (0.5 + 0.01 * double(j))),
                                           30 - 120 * age + 260 * age * age + double(j % 7)));
            pieces[j]->setTransform(QTransform().rotate(360 * age * (1 + double(j % 5))));
        }
    }
};

} // namespace

class DirtyRegion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void repaintingTheCommittedRegionEqualsAFullRender_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("@1") << 1.0;
        QTest::newRow("@2") << 2.0;
    }

    void repaintingTheCommittedRegionEqualsAFullRender()
    {
        QFETCH(double, ratio);
        Scene scene;
        LayerTransaction transaction(*scene.root);
        LayerRenderer renderer;
        // A renderer of its own, so the full renders neither use nor fill what the tested one
        // keeps between frames.
        LayerRenderer reference;
        QImage screen(sceneSize * ratio, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(ratio);
        screen.fill(Qt::transparent);
        int partial = 0;
        for (int i = 0; i < 36; ++i) {
            scene.step(i);
            const QRegion dirty = transaction.commit();
            QPainter painter(&screen);
            // The image still holds the previous frame and nothing clears it here. So commit() has
            // to cover all that changed, old places included, and render() has to replace what
            // lies inside the region rather than draw over it; a pixel missed by either differs
            // from the full render.
            renderer.render(painter, *scene.root, dirty);
            painter.end();
            const QImage full = reference.renderToImage(*scene.root, sceneSize, ratio);
            QVERIFY2(screen == full, qPrintable(u"frame %1"_s.arg(i)));
            qint64 area = 0;
            // The rectangles of a QRegion do not overlap, so their areas add up without counting a
            // point twice. A frame counts as partial below 320 * 240 / 2 = 38400 square points;
            // frame 0 is left out because everything is new in it.
            for (const QRect& rect : dirty)
                area += qint64(rect.width()) * rect.height();
            if (i > 0 && area < qint64(sceneSize.width()) * sceneSize.height() / 2)
                ++partial;
        }
        QVERIFY2(partial > 5, "most frames repaint only part of the scene");
        // Nothing changed: nothing to repaint.
        QVERIFY(transaction.commit().isEmpty());
    }

    void unchangedFramesRenderTheSameBytes()
    {
        Scene scene;
        // Frame 9 catches the scene in motion: the card has blur 1.6 and opacity 0.8, and all the
        // confetti is in flight.
        scene.step(9);
        LayerRenderer renderer;
        const QImage first = renderer.renderToImage(*scene.root, sceneSize, 2);
        const QImage second = renderer.renderToImage(*scene.root, sceneSize, 2);
        QCOMPARE(first, second);
        // A new renderer has nothing kept from an earlier frame, so this also holds kept results
        // to what is computed afresh.
        QCOMPARE(LayerRenderer().renderToImage(*scene.root, sceneSize, 2), first);
    }

    void structureChangesRepaintWhatTheyTouch()
    {
        Scene scene;
        // The blinker has to be showing for its rectangle to count: 12 % 5 is 2, the first frame
        // of its visible stretch, while frames 10 and 11 hide it.
        scene.step(12);
        LayerTransaction transaction(*scene.root);
        const QRegion first = transaction.commit();
        QVERIFY(first.contains(scene.blinker->frame().toAlignedRect()));
        QVERIFY(first.contains(scene.group->frame().toAlignedRect()));
        // A removed layer leaves its last rectangle behind, an added one brings its new one.
        const QRectF blinker = scene.blinker->frame();
        scene.blinker->removeFromSuperlayer();
        QCOMPARE(transaction.commit().boundingRect(), blinker.toAlignedRect());
        // Moved while outside the tree. Its old place was already reported by the removal, so the
        // next region holds the new place alone.
        scene.blinker->setPosition(QPointF(20, 20));
        scene.root->addSublayer(scene.blinker);
        QCOMPARE(transaction.commit().boundingRect(), scene.blinker->frame().toAlignedRect());
        // A change deep inside a sublayer repaints that sublayer's area.
        scene.amount->setString(u"$9.00"_s);
        const QRegion dirty = transaction.commit();
        QVERIFY(!dirty.isEmpty());
        QVERIFY(QRect(QPoint(0, 0), sceneSize).contains(dirty.boundingRect()));
        // Reordering the root's sublayers repaints everything.
        scene.root->insertSublayer(scene.group, scene.island.get());
        const QRegion reordered = transaction.commit();
        QVERIFY(reordered.contains(scene.group->frame().toAlignedRect()));
        // The blinker neither changed nor moved in the order, so finding it here shows that the
        // region reaches past the group that did.
        QVERIFY(reordered.contains(scene.blinker->frame().toAlignedRect()));
    }

    // Inside a sublayer of the root that itself stays as it was, only what changed there is
    // repainted, within its clip; its mask changing repaints all of it.
    void changesInsideRepaintOnlyThemselves()
    {
        Scene scene;
        scene.step(30);
        // A blur would spread the card past its frame, and the rectangles compared below are built
        // from frames alone.
        scene.card->setBlurRadius(0);
        LayerTransaction transaction(*scene.root);
        transaction.commit();
        const QRectF island = scene.island->frame().intersected(scene.outline->path().controlPointRect());
        const QRectF card = scene.card->frame();
        scene.card->setPosition(scene.card->position() + QPointF(3, 0));
        const QRegion moved = transaction.commit();
        // The old place needs repainting as much as the new one, to uncover what lay behind the
        // card. Moved 3 points, the two 150-point frames together make one rectangle 153 wide.
        QCOMPARE(moved.boundingRect(), card.united(scene.card->frame()).intersected(island).toAlignedRect());
        scene.amount->setString(u"$1.00"_s);
        QVERIFY(QRectF(scene.card->frame()).toAlignedRect().contains(transaction.commit().boundingRect()));
        QPainterPath wider;
        wider.addRect(QRectF(0, 0, 320, 200));
        scene.outline->setPath(wider);
        QVERIFY(transaction.commit().contains(QRect(0, 0, 320, 200)));
    }

    // Repainting a small area that crosses the antialiased edge of a clipping outline gives the
    // edge a whole paint gives: a strip one point wide at the tip of a flared corner, and a
    // rectangle across the faint bottom row of a mask or of rounded bounds that clip.
    void repaintAreasAcrossAnOutlinesEdge_data()
    {
        QTest::addColumn<bool>("rounded");  // rounded bounds that clip, else a mask
        QTest::addColumn<QRect>("area");
        QTest::newRow("mask, strip at the corner's tip") << false << QRect(229, 0, 1, 20);
        // At ratio 2 the edge at 32.3 falls at device row 64.6, so row 64 is covered by six
        // tenths. The area from y 20 to 40 has that row in its middle, not at its border.
        QTest::newRow("mask, across the bottom edge") << false << QRect(100, 20, 10, 20);
        QTest::newRow("rounded bounds, across the bottom edge") << true << QRect(100, 20, 10, 20);
    }

    void repaintAreasAcrossAnOutlinesEdge()
    {
        QFETCH(bool, rounded);
        QFETCH(QRect, area);
        auto root = std::make_shared<Layer>();
        root->setFrame(QRectF(QPointF(0, 0), QSizeF(sceneSize)));
        auto island = std::make_shared<Layer>();
        auto fill = std::make_shared<Layer>();
        fill->setBackgroundColor(Qt::black);
        auto band = std::make_shared<Layer>();
        band->setBackgroundColor(QColor(0x11, 0xDF, 0x7B));
        if (rounded) {
            island->setFrame(QRectF(40, 0, 200, 32.3));
            island->setCornerRadius(10);
            island->setMasksToBounds(true);
        } else {
            // Flared top corners, the right one ending at (229.5, 0) in a near-horizontal curve,
            // over a bottom edge 0.3 points into a row.
            island->setFrame(root->bounds());
            QPainterPath outline;
            outline.moveTo(40, 0);
            outline.cubicTo(46.7, 0, 50, 3.3, 50, 10);
            outline.lineTo(50, 32.3);
            outline.lineTo(219.5, 32.3);
            outline.lineTo(219.5, 10);
            outline.cubicTo(219.5, 3.3, 222.8, 0, 229.5, 0);
            outline.closeSubpath();
            auto mask = std::make_shared<ShapeLayer>();
            mask->setFrame(root->bounds());
            mask->setPath(outline);
            island->setMask(mask);
        }
        fill->setFrame(island->bounds());
        // With a height of 40 the band passes the clip's lower edge, and x 100 to 110 lies within
        // it in both setups, so two layers meet in the faint row. Cutting each at 60% on its own
        // would cover 1 - 0.4 * 0.4 = 84% there, not 60%.
        band->setFrame(QRectF(island->bounds().left(), 0, 120, 40));
        island->addSublayer(fill);
        island->addSublayer(band);
        root->addSublayer(island);

        LayerRenderer renderer;
        const QImage full = LayerRenderer().renderToImage(*root, sceneSize, 2);
        // The copy shares its pixels with full until the painter opens on it and detaches it, so
        // full stays as rendered.
        QImage screen = full;
        QPainter painter(&screen);
        // Red appears nowhere in this scene, so any of it left behind along the edge shows that
        // the repaint blended with the old pixels instead of replacing them.
        painter.fillRect(area, Qt::red);
        renderer.render(painter, *root, QRegion(area));
        painter.end();
        // Differences of up to 2 are accepted here, whereas the frame-by-frame test demands equal
        // images.
        QVERIFY2(test::largestDifference(screen, full) <= 2,
                 qPrintable(u"device pixel (%1, %2)"_s.arg(test::firstDifference(screen, full, 2).x())
                                .arg(test::firstDifference(screen, full, 2).y())));
    }
};

// The text layer and the font lookup need a GUI application, so the guiless main would not do.
QTEST_MAIN(DirtyRegion)
#include "tst_dirty_region.moc"
