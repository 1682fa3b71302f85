/*
 * Checks the order-alert surface by its effects: layers read back by name, texts, poses, reported
 * rectangles and, in places, painted pixels. A surface test builds a rig, hands inputs to
 * configure, moves on by playing, advancing or rendering a given instant, then reads the layers.
 * The session in the inputs decides what configure does: a new alert starts a run, the same alert
 * keeps its clock and figures, and no alert ends the run and reports the idle rectangle. Alerts
 * are dated on the wall clock, while the surface's start time lies on the media clock. The money
 * strip and the radial images are also tested without a surface.
 */
#include "arrival_fixture.h"

#include "arrival/surface/arrival_drawing.h"
#include "arrival/timeline/alert_frame.h"
#include "model/money.h"
#include "platform/layers/layer_renderer.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QAccessible>
#include <QTest>
#include <limits>

using namespace trelbo;
using namespace trelbo::test;

namespace {

// Lists direct sublayers in the order the parent holds them, so a comparison also catches a layer
// that moved among its siblings. A layer without a name gives an empty entry and still takes up
// its place.
QStringList namesOf(const Layer& layer)
{
    QStringList names;
    for (const auto& sublayer : layer.sublayers())
        names.append(sublayer->name());
    return names;
}

// The cast is to a reference, so a row that is no text layer throws std::bad_cast instead of being
// skipped, and a row list can't come out short unnoticed.
QStringList rowsOf(const Layer& column)
{
    QStringList rows;
    for (const auto& row : column.sublayers())
        rows.append(dynamic_cast<const TextLayer&>(*row).string());
    return rows;
}

// The tolerance is absolute because these edges come from multiplied font advances and some are
// zero, where a relative comparison would leave no room for rounding. A NaN in either rectangle
// makes the result false.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9
        && std::abs(a.height() - b.height()) < 1e-9;
}

} // namespace

// Each test makes its own rig or strip, so no alert carries over from one to the next. What
// outlives a test is process-wide: the registered fonts and the radial images that are made once.
class ArrivalSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so the check is
    // set up again for every run.
    void init() { test::failOnPaintingWarnings(); }

    // Qt Test runs this once, before the first init, so the fonts are there before any test builds
    // a layer or measures a text.
    void initTestCase() { FontKit::registerFonts(); }

    // Looks at a surface that no configure has touched: the layer tree is complete from the
    // constructor on, and later tests rely on finding layers by these names before an alert has
    // played.
    void construction()
    {
        SurfaceRig rig;
        const OrderArrivalSurface& surface = rig.surface;
        QStringList top{u"rings-0"_s, u"rings-1"_s, u"rings-2"_s};
        // The 48 confetti layers stand between the rings and the halo. They exist whether or not
        // an alert celebrates, and are kept out of sight by an opacity of 0.
        for (int i = 0; i < 48; ++i)
            top.append(u"confetti-%1"_s.arg(i));
        top += QStringList{u"halo"_s, u"slip"_s, u"clipped"_s, u"edge"_s, u"chip"_s, u"coin"_s, u"splitAmount"_s,
                           u"splitProduct"_s};
        QCOMPARE(namesOf(surface.viewLayer()), top);
        // The empty string stands for one sublayer without a name; it has to keep its place
        // between standingTrail and band for the lists to match.
        QCOMPARE(namesOf(layer(surface, u"clipped")),
                 (QStringList{u"black"_s, u"solid"_s, u"glow"_s, u"deck-0"_s, u"deck-1"_s, u"card"_s, u"flood"_s,
                              u"sheens-0"_s, u"sheens-1"_s, u"mainWing"_s, u"altWing"_s, u"altRight"_s,
                              u"standingLead"_s, u"standingTrail"_s, QString(), u"band"_s, u"marquee"_s}));
        QCOMPARE(namesOf(layer(surface, u"card")), (QStringList{u"thumb"_s, u"tagDot"_s, u"amountLabel"_s}));
        QCOMPARE(namesOf(layer(surface, u"mainWing")), (QStringList{u"bag"_s, u"bagInk"_s, u"countLabel"_s}));
        // A mask is held apart from the sublayers, so neither list above names it and it is
        // compared on its own.
        QCOMPARE(layer(surface, u"clipped").mask(), findLayer(surface.viewLayer(), u"maskShape"));
        for (int i = 0; i < 48; ++i)
            QCOMPARE(layer(surface, u"confetti-%1"_s.arg(i)).opacity(), 0.0);

        QVERIFY(surface.isHidden());
        // The query takes a pointer to a non-const object, which is why it goes through the rig
        // and not through the const reference.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&rig.surface);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(surface.finalCount(), u"0"_s);
        QCOMPARE(surface.previousCount(), u"0"_s);
        QCOMPARE(surface.notch(), syntheticNotch);
        // Without any inputs, the starting pose and the last pose are both the idle pose at the
        // notch, so a first alert has a pose to spring from.
        QCOMPARE(surface.initialPose(), IslandPose(313, 32, 10));
        QCOMPARE(surface.lastPose(), IslandPose(313, 32, 10));
        QVERIFY(!surface.isAnimating());
    }

    // Only bag and bagInk follow the picked icon; an icon without a glyph leaves them empty at
    // the size the island gives it.
    void orderIcon_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QRectF>("frame");
        // The three frames differ in size but share one vertical middle, y = 9: 2 + 14 / 2 and 1.5
        // + 15 / 2. The drawn box is a little narrower than high, 0.96 × 14 = 13.44.
        QTest::newRow("box") << u"cube.box.fill"_s << true << QRectF(0, 2, 0.96 * 14, 14);
        QTest::newRow("unknown") << u"no.such.symbol"_s << false << QRectF(0, 2, 14, 14);
        QTest::newRow("brand mark without its image") << BrandMark::name.toString() << false << QRectF(0, 1.5, 11, 15);
    }

    void orderIcon()
    {
        QFETCH(QString, icon);
        QFETCH(bool, drawn);
        QFETCH(QRectF, frame);
        SurfaceRig rig;
        const Layer& coinGlyph = *layer(rig.surface, u"coin").sublayers().front();
        // A cache key names an image's pixel data, so finding the same key at the end proves that
        // the coin's picture was left alone. The null check that follows keeps this from comparing
        // one empty image with another.
        const qint64 coinImage = coinGlyph.contents().cacheKey();
        QVERIFY(!coinGlyph.contents().isNull());
        // No alert is needed for the icon: configure applies it while the surface is idle.
        ArrivalInputs inputs = inputsFor(std::nullopt);
        inputs.icon = icon;
        rig.surface.configure(inputs);
        const Layer& bag = layer(rig.surface, u"bag");
        QCOMPARE(!bag.contents().isNull(), drawn);
        QCOMPARE(!layer(rig.surface, u"bagInk").contents().isNull(), drawn);
        QVERIFY2(sameRect(bag.frame(), frame), qPrintable(u"%1 %2 %3 %4"_s.arg(bag.frame().x()).arg(bag.frame().y())
                                                            .arg(bag.frame().width()).arg(bag.frame().height())));
        // The ink copy has to lie exactly over the bag, also when neither has a picture.
        QCOMPARE(layer(rig.surface, u"bagInk").frame(), bag.frame());
        QCOMPARE(coinGlyph.contents().cacheKey(), coinImage);
    }

    void radialImages()
    {
        const MoneyPalette& palette = MoneyPalette::current();
        const QImage& flood = arrival::floodImage(palette);
        QCOMPARE(flood.size(), QSize(1440, 1440));
        // The flood runs from the palette's first flood colour in the middle to its fourth in the
        // corner, within 3 levels, and stays opaque there, so nothing behind it shows through at
        // the edges.
        QVERIFY(near(flood.pixelColor(720, 720), colorFromHex(palette.flood[0]), 3));
        QVERIFY(near(flood.pixelColor(0, 0), colorFromHex(palette.flood[3]), 3));
        QCOMPARE(flood.pixelColor(0, 0).alpha(), 255);
        const QImage& glow = arrival::glowImage(palette);
        QCOMPARE(glow.size(), QSize(1280, 660));
        // The glow, unlike the flood, has to fade out completely by its corner; otherwise the edge
        // of its rectangle would show against what lies behind.
        QCOMPARE(qAlpha(glow.pixel(0, 0)), 0);
        QVERIFY(std::abs(qAlpha(glow.pixel(640, 330)) - 242) <= 2);
        QCOMPARE(&arrival::floodImage(palette), &flood);  // made once
    }

    // The glow and flood images are made when a style that shows them is chosen, before any of
    // its alerts, and only then: the same images every surface shows; an alert of such a style
    // finds its image there before its first frame.
    void radialImagesBeforeTheFirstFrame_data()
    {
        // The last two columns say which image the layers must hold after configure. floodRich
        // expects neither, so a style's name alone doesn't decide it.
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("glow");
        QTest::addColumn<bool>("flood");

        QTest::newRow("flood chosen") << OrderStyle::flood << false << false << true;
        QTest::newRow("glow chosen") << OrderStyle::glow << false << true << false;
        QTest::newRow("floodRich chosen") << OrderStyle::floodRich << false << false << false;
        QTest::newRow("a flood alert") << OrderStyle::flood << true << false << true;
    }

    void radialImagesBeforeTheFirstFrame()
    {
        QFETCH(OrderStyle, style);
        QFETCH(bool, alert);
        QFETCH(bool, glow);
        QFETCH(bool, flood);
        SurfaceRig rig;
        // Both layers must start empty even when an earlier test has already made the shared
        // images: a surface takes an image when its style needs it, not because the image exists.
        QVERIFY(layer(rig.surface, u"glow").contents().isNull());
        QVERIFY(layer(rig.surface, u"flood").contents().isNull());
        ArrivalInputs inputs = inputsFor(alert ? std::optional(alertOf(style, rig.wall.now())) : std::nullopt);
        // With an alert, its own style has to bring the image in; without one, the chosen style in
        // the inputs does.
        if (!alert)
            inputs.style = style;
        const MoneyPalette& palette = MoneyPalette::current();
        // Before the first frame: configure makes what the alert needs, then draws its first frame.
        rig.surface.configure(inputs);
        // Equal cache keys mean that the layer shares the one image and holds no copy of it. An
        // unwanted image is compared with the key of a null image, and the conditional asks for
        // the shared image only in rows that expect it, so the check doesn't make one itself.
        QCOMPARE(layer(rig.surface, u"glow").contents().cacheKey(),
                 glow ? arrival::glowImage(palette).cacheKey() : QImage().cacheKey());
        QCOMPARE(layer(rig.surface, u"flood").contents().cacheKey(),
                 flood ? arrival::floodImage(palette).cacheKey() : QImage().cacheKey());
    }

    // Shows that setting the current colour again does no work. One row is turned red behind the
    // strip's back: if the second white walked the rows, the red would be gone. Yellow then proves
    // that a real change still reaches that row.
    void stripRecolorsOnce()
    {
        MoneyStrip strip(Qt::green);
        strip.configure(u"€1,234"_s, u"€1,264"_s, true, false);
        strip.setColor(Qt::white);
        // The strip gives read access to its rows, so the cast is what lets the test alter one.
        // Column 0 holds the currency sign, which is the same in both texts.
        auto& row = const_cast<TextLayer&>(dynamic_cast<const TextLayer&>(*strip.columns()[0].layer->sublayers()[0]));
        QCOMPARE(row.foregroundColor(), QColor(Qt::white));
        row.setForegroundColor(Qt::red);
        strip.setColor(Qt::white);  // the same colour: nothing is walked
        QCOMPARE(row.foregroundColor(), QColor(Qt::red));
        strip.setColor(Qt::yellow);
        QCOMPARE(row.foregroundColor(), QColor(Qt::yellow));
    }

    // Every column of the money strip is as wide as "0": each character a total can hold has
    // that advance in the strip's font.
    void stripCharactersShareOneWidth()
    {
        const MoneyStrip strip(Qt::green);
        // The comparison below is exact on purpose. Columns are placed at whole multiples of this
        // width and clip what they hold, so a wider character would lose an edge and a narrower
        // one would leave a gap.
        const double zero = strip.font().advance(u"0");
        QString characters = u"0123456789,.-kM"_s;
        // A currency symbol can have several letters; they are added to the string and measured
        // one by one.
        for (const char* code : {"EUR", "USD", "GBP", "JPY", "PLN", "CHF", "SEK", "DKK", "NOK", "CZK", "HUF", "RON", "BGN"})
            characters += currencySymbol(QString::fromLatin1(code));
        for (QChar c : characters)
            QVERIFY2(strip.font().advance(QString(c)) == zero, qPrintable(QString(c)));
    }

    // The surface is configured twice without an alert. The idle rectangle is reported when an
    // alert ends, and here none has run, so neither call may report anything.
    void idleStaysIdle()
    {
        SurfaceRig rig;
        int reported = 0;
        ArrivalInputs inputs = inputsFor(std::nullopt);
        inputs.onGeometry = [&](const QRectF&) { ++reported; };
        rig.surface.configure(inputs);
        rig.surface.configure(inputs);
        QCOMPARE(reported, 0);
        QVERIFY(rig.surface.isHidden());
        QVERIFY(!rig.surface.isAnimating());
    }

    // A new alert springs from the idle pose and runs on its own start time.
    void startsFromItsStartTime_data()
    {
        QTest::addColumn<qint64>("startedMs");  // relative to now
        QTest::addColumn<double>("elapsed");
        QTest::newRow("begun 1.2 s ago") << qint64(-1200) << 1.2;
        // An alert dated 5 s ahead doesn't wait and gets no negative elapsed time: it is held to 0
        // and plays from its beginning at once.
        QTest::newRow("starts in the future") << qint64(5000) << 0.0;
        QTest::newRow("starts now") << qint64(0) << 0.0;
    }

    void startsFromItsStartTime()
    {
        QFETCH(qint64, startedMs);
        QFETCH(double, elapsed);
        SurfaceRig rig;
        // A child widget counts as visible only while its parents are shown, so without this the
        // isVisible check below would fail even for a playing alert.
        rig.host.show();
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::floodRich, rig.wall.now() + startedMs));
        inputs.idlePose = IslandPose(360, 40, 12);
        rig.surface.configure(inputs);
        QCOMPARE(rig.surface.initialPose(), IslandPose(360, 40, 12));
        // The alert's age on the wall clock is carried over to the media clock: begun 1.2 s ago,
        // it has a start time 1.2 s before the current media time and joins the animation at that
        // point.
        QCOMPARE(rig.surface.startTime(), rig.media - elapsed);
        QVERIFY(rig.surface.isVisible());
        QVERIFY(rig.surface.isAnimating());
        // The expected pose is worked out apart from the surface, but from the surface's own start
        // time and not from the row's nominal 1.2, so that both sides round alike.
        const AlertFrame frame(*inputs.session, rig.media - rig.surface.startTime(), false, IslandPose(360, 40, 12));
        QCOMPARE(rig.surface.lastPose(), frame.pose(160, 36));
    }

    // The same alert with an image that arrived: only the thumbnails change, the clock runs on.
    void sameAlertTakesItsImage()
    {
        SurfaceRig rig;
        const ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tickerRich, rig.wall.now()));
        rig.play(inputs, 1.0);
        // Configuring again with the same inputs before taking the first picture leaves the photo
        // as the one difference between the two paints.
        rig.surface.configure(inputs);
        const double started = rig.surface.startTime();
        const QImage before = paintSurface(rig.surface, 1);
        QImage photo(40, 30, QImage::Format_ARGB32_Premultiplied);
        photo.fill(Qt::magenta);
        rig.surface.configure(inputs, photo);
        QCOMPARE(rig.surface.startTime(), started);
        const QImage after = paintSurface(rig.surface, 1);
        // All four thumbnails take the photo, including those this style isn't showing, and drop
        // whatever sublayers they had in its place.
        for (const char* name : {"thumb", "tickerThumb", "splitThumb", "marqueeThumb"}) {
            const Layer& thumb = layer(rig.surface, QString::fromLatin1(name));
            QCOMPARE(thumb.contents().cacheKey(), photo.cacheKey());
            QVERIFY(thumb.sublayers().empty());
        }
        // The pixels that changed are the marquee's thumbnail's.
        const Layer& marquee = layer(rig.surface, u"marquee");
        // The thumbnail's frame is in the marquee's coordinates, so it is mapped one level up
        // before being compared with pixels. At ratio 1 a pixel of the picture is one point.
        const QRectF thumb = marquee.toSuperlayer().mapRect(layer(rig.surface, u"marqueeThumb").frame());
        QRect changed;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                // The rectangle starts out null, and uniting a null rectangle with a pixel gives
                // that pixel, so it grows into the bounding box of all differences.
                if (before.pixel(x, y) != after.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!changed.isEmpty());
        // A point of margin on each side allows for a thumbnail at a fractional position, which
        // also tints the pixels it covers only in part.
        QVERIFY2(thumb.adjusted(-1, -1, 1, 1).contains(QRectF(changed)), qPrintable(u"%1,%2 %3x%4"_s.arg(changed.x())
                                                                                    .arg(changed.y()).arg(changed.width()).arg(changed.height())));
        // The same image object again changes nothing.
        rig.surface.configure(inputs, photo);
        QCOMPARE(layer(rig.surface, u"thumb").contents().cacheKey(), photo.cacheKey());
    }

    // Another alert mid-way springs from the island as it stood at the switch.
    void replacedMidWay()
    {
        SurfaceRig rig;
        const ArrivalInputs first = inputsFor(alertOf(OrderStyle::glowRich, rig.wall.now(), u"test-a"_s));
        rig.play(first, 0.4);
        // The elapsed time has to be read before the second configure, which moves the start time
        // to the new alert's.
        const double elapsed = rig.media - rig.surface.startTime();
        const IslandPose atSwitch = AlertFrame(*first.session, elapsed, false, first.idlePose).pose(160, 36);
        const ArrivalInputs second = inputsFor(alertOf(OrderStyle::floodRich, rig.wall.now(), u"test-b"_s));
        rig.surface.configure(second);
        // The new alert must start from the pose the first had reached after 0.4 s, not from the
        // idle pose its own inputs carry; otherwise the island would jump at the switch.
        QCOMPARE(rig.surface.initialPose(), atSwitch);
        QCOMPARE(rig.surface.session()->id(), u"test-b"_s);
        QCOMPARE(rig.surface.startTime(), rig.media);
    }

    void endReportsIdleRect_data()
    {
        QTest::addColumn<NotchGeometry>("notch");
        QTest::addColumn<IslandPose>("idle");
        QTest::addColumn<QRectF>("expected");
        // At a notch the rectangle is wider than the pose by its third number on each side: 313 +
        // 2 × 10 = 333, centred in 720 points at (720 − 333) / 2 = 193.5. A pill keeps the pose's
        // width: 352, at (720 − 352) / 2 = 184.
        QTest::newRow("notch") << syntheticNotch << IslandPose(313, 32, 10) << QRectF(193.5, 0, 333, 32);
        QTest::newRow("pill") << NotchGeometry::pill() << IslandPose(352, 36, 10) << QRectF(184, 0, 352, 36);
    }

    void endReportsIdleRect()
    {
        QFETCH(NotchGeometry, notch);
        QFETCH(IslandPose, idle);
        QFETCH(QRectF, expected);
        SurfaceRig rig;
        rig.host.show();
        QList<QRectF> reported;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::receipt, rig.wall.now()), notch);
        inputs.idlePose = idle;
        inputs.onGeometry = [&](const QRectF& r) { reported.append(r); };
        rig.play(inputs, 4.0);  // the receipt's island never left its idle size
        rig.surface.tick();
        // Clearing after the last tick leaves just what the end itself reports. The island's size
        // hasn't changed by then, so the report can't hang on a change of size.
        reported.clear();
        inputs.session.reset();
        rig.surface.configure(inputs);
        QCOMPARE(reported, QList<QRectF>{expected});
        QCOMPARE(rig.surface.hitRect(), expected);
        QVERIFY(rig.surface.isHidden());
        QVERIFY(!rig.surface.isAnimating());
        // A further configure without an alert is no second end, so the count of reports stays at
        // 1.
        rig.surface.configure(inputs);
        QCOMPARE(reported.size(), 1);
    }

    // While one alert plays, the day's figures and the idle pose wait for the next; the icon and
    // the standing show at once.
    void sameAlertKeepsItsFigures()
    {
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::floodRich, rig.wall.now()));
        // A counter on the alert would win over the inputs' count and total, and the test would
        // pass whatever configure did with them. Without it, the figures that must hold still are
        // those taken from the inputs at the start.
        inputs.session->counter.reset();
        rig.play(inputs, 0.5);
        const QString oldTotal = rig.surface.moneyStrip().oldText();
        const IslandPose initial = rig.surface.initialPose();
        inputs.count = u"40"_s;
        inputs.total = 9000;
        inputs.currency = u"USD"_s;
        inputs.idlePose = IslandPose(500, 50, 20);
        inputs.icon = u"cube.box.fill"_s;
        inputs.standing = DayStanding::record;
        rig.surface.configure(inputs);
        QCOMPARE(rig.surface.finalCount(), u"12"_s);
        QCOMPARE(rig.surface.moneyStrip().oldText(), oldTotal);
        QCOMPARE(rig.surface.initialPose(), initial);
        QVERIFY(!layer(rig.surface, u"standingLead").contents().isNull());
        QVERIFY(!layer(rig.surface, u"standingTrail").contents().isNull());
        // The expected icon is drawn afresh and compared by its pixels, not by cache key as
        // elsewhere, since the layer needn't hold the same image object.
        const QImage box = arrival::symbol(u"cube.box.fill", 14, MoneyPalette::current().bright, QFont::Normal, true, std::nullopt).value();
        QCOMPARE(layer(rig.surface, u"bag").contents(), box);
    }

    // Confetti shows only for a celebration in full motion; every style but split throws it from
    // the width its island opens to, split from the idle island's.
    void confetti_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("celebrates");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<double>("width");
        QTest::newRow("celebrating") << OrderStyle::floodRich << true << false << 404.0;
        QTest::newRow("celebrating, reduced") << OrderStyle::floodRich << true << true << 404.0;
        QTest::newRow("not celebrating") << OrderStyle::floodRich << false << false << 404.0;
        // Split's burst width is the idle island's: 185 points plus a wing on each side, where the
        // other styles have the width they open to.
        QTest::newRow("split") << OrderStyle::split << true << false << 185.0 + 2 * idleWingWidth;
        QTest::newRow("ticker") << OrderStyle::ticker << true << false << 520.0;
    }

    void confetti()
    {
        QFETCH(OrderStyle, style);
        QFETCH(bool, celebrates);
        QFETCH(bool, reduced);
        QFETCH(double, width);
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(style, rig.wall.now()), syntheticNotch);
        inputs.session->celebrates = celebrates;
        inputs.reduced = reduced;
        rig.surface.configure(inputs);
        // The burst is compared in every row, also where nothing may show: reduced motion and
        // ordinary orders hide the confetti but don't change what was worked out. It also means
        // that the same width has to give the same particles each time.
        QCOMPARE(rig.surface.particles(), CelebrationParticle::burst(width));
        // An instant at which a celebration has particles in view. The check below asks whether
        // any show, not how many, since each has its own course.
        rig.surface.render(0.6);
        int shown = 0;
        for (int i = 0; i < 48; ++i)
            shown += layer(rig.surface, u"confetti-%1"_s.arg(i)).opacity() > 0 ? 1 : 0;
        QCOMPARE(shown > 0, celebrates && !reduced);
    }

    void counts_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<std::optional<AlertCounter>>("counter");
        QTest::addColumn<QString>("finalCount");
        QTest::addColumn<QString>("previousCount");
        QTest::addColumn<QString>("oldTotal");
        QTest::addColumn<QString>("newTotal");
        const std::optional<AlertCounter> none;
        // total 100, order amount 30
        QTest::newRow("whole number") << u"12"_s << none << u"12"_s << u"11"_s << u"€70"_s << u"€100"_s;
        QTest::newRow("with a plus") << u"+12"_s << none << u"12"_s << u"11"_s << u"€70"_s << u"€100"_s;
        // The lowest 64-bit number has no predecessor, so taking one away would overflow. The
        // previous count is expected to be 0, while the text itself is kept.
        QTest::newRow("lowest count") << u"-9223372036854775808"_s << none << u"-9223372036854775808"_s << u"0"_s
                                      << u"€70"_s << u"€100"_s;
        // From here to the 20-digit row, the count is no whole number of 64 bits. Such a text is
        // shown as it came, the previous count is 0, and the totals are worked out as usual.
        QTest::newRow("grouped") << u"1,234"_s << none << u"1,234"_s << u"0"_s << u"€70"_s << u"€100"_s;
        QTest::newRow("a dash") << u"—"_s << none << u"—"_s << u"0"_s << u"€70"_s << u"€100"_s;
        QTest::newRow("empty") << QString() << none << QString() << u"0"_s << u"€70"_s << u"€100"_s;
        QTest::newRow("sign alone") << u"-"_s << none << u"-"_s << u"0"_s << u"€70"_s << u"€100"_s;
        QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << none << u"99999999999999999999"_s << u"0"_s
                                        << u"€70"_s << u"€100"_s;
        // The counter's four numbers are the count before and after, then the total before and
        // after. They replace both the count of 12 and the total of 100 in the inputs.
        QTest::newRow("a counter wins") << u"12"_s << std::optional(AlertCounter{5, 6, 10, 40}) << u"6"_s << u"5"_s
                                        << u"€10"_s << u"€40"_s;
    }

    void counts()
    {
        QFETCH(QString, count);
        QFETCH(std::optional<AlertCounter>, counter);
        SurfaceRig rig;
        OrderAlert alert = alertOf(OrderStyle::floodRich, rig.wall.now());
        alert.order.amount = 30;
        alert.counter = counter;
        ArrivalInputs inputs = inputsFor(std::nullopt);
        inputs.session = alert;
        inputs.count = count;
        inputs.total = 100;
        rig.surface.configure(inputs);
        QTEST(rig.surface.finalCount(), "finalCount");
        QTEST(rig.surface.previousCount(), "previousCount");
        QTEST(rig.surface.moneyStrip().oldText(), "oldTotal");
        QTEST(rig.surface.moneyStrip().newText(), "newTotal");
    }

    void countryFlags_data()
    {
        // A flag is two regional indicator symbols, each taking two UTF-16 units, so the end of
        // the place has to be read as four units and not as one or two characters.
        const QString germany = u"\U0001F1E9\U0001F1EA"_s;
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("flag");
        QTest::newRow("ends in a flag") << u"Berlin "_s + germany << germany;
        // Two plain letters stay text; no flag is made from them.
        QTest::newRow("ends in a code") << u"Berlin DE"_s << QString();
        QTest::newRow("a flag alone") << germany << germany;
        QTest::newRow("empty") << QString() << QString();
    }

    void countryFlags()
    {
        QFETCH(QString, place);
        QFETCH(QString, flag);
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::ticker, rig.wall.now()));
        inputs.session->order.place = place;
        rig.play(inputs, 1.0);
        rig.surface.tick();
        QCOMPARE(rig.surface.flag(), flag);
        QCOMPARE(text(rig.surface, u"tickerFlag").string(), flag);
        QCOMPARE(text(rig.surface, u"splitFlag").string(), flag);
        // Without a flag, the ticker's right text is exactly its amount.
        const double amount = arrival::textWidth(text(rig.surface, u"tickerAmount").string(), mono(13, QFont::Medium));
        QCOMPARE(layer(rig.surface, u"altRight").bounds().width(), amount + (flag.isEmpty() ? 0 : 24));
    }

    void cardAndMarqueeTexts()
    {
        SurfaceRig rig;
        OrderAlert alert = alertOf(OrderStyle::tickerRich, rig.wall.now());
        alert.order.title = u"A walnut serving board with a very long name that cannot fit"_s;
        alert.order.place = u"Berlin"_s;
        alert.order.name = u"#1042"_s;
        alert.celebrates = true;
        rig.surface.configure(inputsFor(alert));
        const Layer& card = layer(rig.surface, u"card");
        QStringList strings;
        const TextLayer* title = nullptr;
        for (const auto& sublayer : card.sublayers()) {
            if (const auto* t = dynamic_cast<const TextLayer*>(sublayer.get())) {
                strings.append(t->string());
                if (t->string() == alert.order.title)
                    title = t;
            }
        }
        const QString plus = u"+€129.00"_s;
        // The amount label reads €0.00 because configure has drawn the first frame and the label
        // counts up from nothing; the other texts are final from the start.
        QCOMPARE(strings, (QStringList{u"€0.00"_s, u"Big order"_s, alert.order.title, u"Berlin · #1042 · just now"_s}));
        QVERIFY(title);
        QVERIFY(title->bounds().width() >= 80);
        // The shortening touches only what is displayed: string() still gives the whole title,
        // which is how the loop above found this layer.
        QVERIFY(title->displayedString().endsWith(QChar(0x2026)));
        QCOMPARE(text(rig.surface, u"marqueeText").string(),
                 plus + u" · "_s + alert.order.title + u" · Berlin · #1042 · just now"_s);
        QCOMPARE(text(rig.surface, u"chipText").string(), plus);
        QCOMPARE(text(rig.surface, u"bandLeft").string(), u"Paid"_s);
        QCOMPARE(text(rig.surface, u"solidDetail").string(), u"Order received · just now"_s);
        QCOMPARE(rig.surface.accessibleLabel(), u"Open order, €129.00, "_s + alert.order.title);

        // This release's generic order: no doubled separators where parts are empty.
        rig.advance(1);
        // The new id makes this another alert, so the card is written anew. Its text layers are
        // therefore collected again below and none of the earlier pointers is used.
        rig.surface.configure(inputsFor(alertOf(OrderStyle::tickerWeb, rig.wall.now(), u"test-2"_s)));
        QCOMPARE(text(rig.surface, u"marqueeText").string(), plus + u" · Order received"_s);
        strings.clear();
        for (const auto& sublayer : card.sublayers()) {
            if (const auto* t = dynamic_cast<const TextLayer*>(sublayer.get()))
                strings.append(t->string());
        }
        QCOMPARE(strings.mid(1), (QStringList{u"Test"_s, u"Sample order"_s, u"just now"_s}));
    }

    void stripColumns_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("roll");
        QTest::addColumn<bool>("reduced");
        // Steps give what a column does: -1 for one that doesn't change by itself, 0 for one that
        // slides to its new digit in a single row, and a positive number for the rows it rolls
        // through.
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QStringList>("rolling");  // rows of the last changed column
        // Only the fifth character differs, 3 against 6, so that column takes 3 steps and holds
        // the digits 3, 4, 5 and 6.
        QTest::newRow("rolls one column") << u"€1,234"_s << u"€1,264"_s << true << false << QList<int>{-1, -1, -1, -1, 3, -1}
                                          << QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s};
        QTest::newRow("slides without rolling") << u"€1,234"_s << u"€1,264"_s << false << false
                                                << QList<int>{-1, -1, -1, -1, 0, -1} << QStringList{u"6"_s};
        QTest::newRow("reduced") << u"€1,234"_s << u"€1,264"_s << true << true << QList<int>{-1, -1, -1, -1, 0, -1}
                                 << QStringList{u"6"_s};
        // A roll always counts upwards, past 9 to 0: from 8 to 2 takes 4 steps, through 9, 0 and
        // 1, while the tens go from 1 to 2 in one.
        QTest::newRow("wraps after 9") << u"€18"_s << u"€22"_s << true << false << QList<int>{-1, 1, 4}
                                       << QStringList{u"8"_s, u"9"_s, u"0"_s, u"1"_s, u"2"_s};
        // Four characters against six: the columns can't be paired one to one, so none of them
        // rolls or slides alone, not even where the characters happen to agree.
        QTest::newRow("another length") << u"€998"_s << u"€1,038"_s << true << false << QList<int>{-1, -1, -1, -1, -1, -1}
                                        << QStringList();
        // Both texts have six characters, so they are paired place by place. Only digit against
        // digit rolls: 9 to 1 in 2 steps and 9 to 3 in 4. The comma against 2, 9 against the point
        // and 9 against k don't.
        QTest::newRow("digits and other characters") << u"€9,999"_s << u"€12.3k"_s << true << false
                                                     << QList<int>{-1, 2, -1, -1, 4, -1}
                                                     << QStringList{u"9"_s, u"0"_s, u"1"_s, u"2"_s, u"3"_s};
    }

    void stripColumns()
    {
        QFETCH(QString, old);
        QFETCH(QString, now);
        QFETCH(bool, roll);
        QFETCH(bool, reduced);
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, rolling);
        MoneyStrip strip(Qt::green);
        strip.configure(old, now, roll, reduced);
        const double cw = strip.font().advance(u"0");
        QList<int> shown;
        QStringList last;
        for (std::size_t i = 0; i < strip.columns().size(); ++i) {
            const MoneyStrip::Column& column = strip.columns()[i];
            shown.append(column.steps);
            // Places count from the right, starting at 0 for the last character, while the columns
            // are stored from the left.
            QCOMPARE(column.place, int(strip.columns().size() - 1 - i));
            QVERIFY(sameRect(column.layer->frame(), QRectF(double(i) * cw, 0, cw, 18)));
            QVERIFY(column.layer->masksToBounds());
            // A rolling column needs the old digit as well as each one it steps to, hence one row
            // more than its steps; the others hold a single row.
            QCOMPARE(rowsOf(*column.layer).size(), column.steps > 0 ? column.steps + 1 : 1);
            // Overwritten at each changed column, this ends as the rows of the rightmost one, and
            // stays empty when no column changes by itself.
            if (column.steps >= 0)
                last = rowsOf(*column.layer);
        }
        QCOMPARE(shown, steps);
        QCOMPARE(last, rolling);
        QCOMPARE(strip.newWidth(), double(steps.size()) * cw);
    }

    // The styles that roll their total, and that a strip is built for every alert anew.
    void stripFollowsStyle_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<int>("steps");
        QTest::newRow("ticker rolls") << OrderStyle::ticker << 3;
        QTest::newRow("tally rolls") << OrderStyle::tally << 3;
        QTest::newRow("flood slides") << OrderStyle::flood << 0;
    }

    void stripFollowsStyle()
    {
        QFETCH(OrderStyle, style);
        QFETCH(int, steps);
        SurfaceRig rig;
        OrderAlert alert = alertOf(style, rig.wall.now());
        // The counter fixes the totals at €1,234 and €1,264, so column 4, the tens, goes from 3 to
        // 6 in every row and the style alone decides between 3 steps and none.
        alert.counter = AlertCounter{1, 2, 1234, 1264};
        rig.surface.configure(inputsFor(alert));
        QCOMPARE(rig.surface.moneyStrip().columns().size(), std::size_t(6));
        QCOMPARE(rig.surface.moneyStrip().columns()[4].steps, steps);
        QCOMPARE(rig.surface.moneyStrip().columns()[4].place, 1);
    }

    void receiptSlip()
    {
        SurfaceRig rig;
        rig.surface.configure(inputsFor(alertOf(OrderStyle::receipt, rig.wall.now())));
        const auto& paper = dynamic_cast<const ShapeLayer&>(layer(rig.surface, u"slipPaper"));
        // The outline is checked by its elements: three corners, two points for each of 17 teeth
        // and the closing line, 38 in all. With a paper 204 points wide, a tooth is 12 wide, and
        // its tip hangs from 166 down to 172.
        const QPainterPath& path = paper.path();
        // (0, 0), (204, 0), (204, 166), then two points per tooth, then closed back to (0, 0).
        QCOMPARE(path.elementCount(), 3 + 2 * 17 + 1);
        int tips = 0;
        for (int i = 0; i < path.elementCount(); ++i)
            tips += path.elementAt(i).y == 172 ? 1 : 0;
        QCOMPARE(tips, 17);
        // Index 36 is the second point of the last tooth. The teeth run from right to left, so it
        // has to arrive at the left edge before the outline closes.
        QCOMPARE(QPointF(path.elementAt(3 + 2 * 17 - 1)), QPointF(0, 166));

        QList<const TextLayer*> lines;
        QList<const ShapeLayer*> rules;
        // Sorts the slip's layers by type. The paper is a shape too and is left out by its
        // address, so that only the ruled lines remain.
        for (const auto& sublayer : layer(rig.surface, u"slip").sublayers()) {
            if (const auto* t = dynamic_cast<const TextLayer*>(sublayer.get()))
                lines.append(t);
            else if (const auto* s = dynamic_cast<const ShapeLayer*>(sublayer.get()); s && s != &paper)
                rules.append(s);
        }
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0]->string(), u"TRELBO · SALE"_s);
        QCOMPARE(lines[1]->string(), u"Sample order"_s);  // no name: the title alone
        QCOMPARE(lines[2]->string(), u"just now"_s);      // no place: the time alone
        QCOMPARE(lines[3]->string(), u"TODAY"_s);
        QCOMPARE(lines[4]->string(), u"€1,363"_s);
        QCOMPARE(lines[3]->frame().y(), lines[4]->frame().y());
        QCOMPARE(lines[4]->alignment(), Qt::Alignment(Qt::AlignRight));
        QVERIFY(lines[4]->font().weight() > lines[3]->font().weight());
        QCOMPARE(lines[5]->string(), u"TOTAL"_s);
        QCOMPARE(lines[6]->string(), u"+€129.00"_s);
        // The amount and its label differ in height but share a middle: 113 + 28 / 2 and 120 + 14
        // / 2 are both 127.
        QCOMPARE(lines[6]->frame(), QRectF(16, 113, 172, 28));
        QCOMPARE(lines[5]->frame(), QRectF(16, 120, 172, 14));
        QVERIFY(lines[6]->font().size() > lines[5]->font().size());
        QCOMPARE(lines[7]->string(), u"*** PAID ***"_s);
        QCOMPARE(rules.size(), 4);
        const QList<double> ys{32, 76, 104, 107};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rules[i]->path().elementAt(0).y, ys[i]);
            // The upper two rules are dashed, and the lower two, 3 points apart, are solid and
            // form a double line.
            QCOMPARE(rules[i]->lineDashPattern().isEmpty(), i >= 2);
        }

        // The next receipt replaces the print.
        rig.advance(5);
        rig.surface.configure(inputsFor(alertOf(OrderStyle::receipt, rig.wall.now(), u"test-2"_s)));
        // One paper, eight texts and four rules: 13 layers again. Were the old print left in
        // place, the second receipt would lie over the first and the count would grow.
        QCOMPARE(layer(rig.surface, u"slip").sublayers().size(), std::size_t(1 + 8 + 4));
    }

    // After its roll, a changed column still sits in its own cell and shows the new digit: the same
    // strip as reduced motion shows at once. Mid-roll, the cell shows parts of two rows.
    void rolledColumnShowsTheNewDigit()
    {
        SurfaceRig rig;
        const auto play = [&](bool reduced) {
            ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tally, rig.wall.now()));
            inputs.session->counter = AlertCounter{1, 2, 1234, 1264};
            inputs.reduced = reduced;
            // Both runs use an alert with the default id. Without an end in between, the second
            // would pass for the same alert and keep the first one's strip and clock.
            rig.surface.configure(inputsFor(std::nullopt));
            rig.surface.configure(inputs);
        };
        const MoneyStrip& strip = rig.surface.moneyStrip();
        const double cw = strip.font().advance(u"0");
        const auto stripImage = [&] {
            // Draws the strip without the rest of the surface, at two pixels per point, so that no
            // background or neighbouring layer counts as ink.
            LayerRenderer renderer;
            return renderer.renderToImage(*strip.layer(), QSize(720, 60), 2);
        };

        play(true);
        rig.surface.render(1.9);
        const QImage reduced = stripImage();
        play(false);
        rig.surface.render(1.9);
        // Taken after the second play, because each alert builds its columns anew and a reference
        // from the reduced run would point to a column that is gone. Index 4 is the tens digit,
        // which rolls from 3 to 6.
        const Layer& column = *strip.columns()[4].layer;
        QVERIFY(sameRect(column.frame(), QRectF(4 * cw, 0, cw, 18)));
        const QImage settled = stripImage();
        QCOMPARE(settled, reduced);

        // The fifth character's cell, in canvas points; the settled digit sits in its middle.
        const QRectF cell = strip.layer()->toSuperlayer().mapRect(column.frame());
        // Counts the cell's clearly covered pixels between two heights. Alpha up to 60 is passed
        // over, so that the faint fringe of a glyph's edge isn't taken for a digit.
        const auto ink = [&](const QImage& image, double top, double bottom) {
            return countPixels(image, QRectF(cell.x(), cell.y() + top, cell.width(), bottom - top),
                               [](QRgb p) { return qAlpha(p) > 60; });
        };
        QVERIFY(ink(settled, 4, 14) > 0);
        // With a digit at rest, the top and bottom 2 points of the 18-point cell are empty. Ink
        // there would mean that the column stopped between two rows.
        QCOMPARE(ink(settled, 0, 2) + ink(settled, 16, 18), 0);

        // An instant of the roll with half a row scrolled: the leaving row's foot and the coming
        // row's head share the cell.
        double bestMiss = 18;
        // Looks for an instant by trying one every 2 ms instead of relying on the roll's easing.
        // The miss is the distance from half a row: a scroll of 27 gives 27 mod 18 = 9, a miss of
        // 0. The loop stops at the first hit, so the strip is still at that instant when it is
        // drawn.
        for (double t = 1.05; t < 1.7 && bestMiss > 0.5; t += 0.002) {
            rig.surface.render(t);
            bestMiss = std::min(bestMiss, std::abs(std::fmod(column.bounds().y(), 18) - 9));
        }
        QVERIFY(bestMiss <= 0.5);
        // The roll moves the column's bounds and not its frame; a moving frame would carry the
        // clipping cell along with the digits.
        QVERIFY(sameRect(column.frame(), QRectF(4 * cw, 0, cw, 18)));
        const QImage halfway = stripImage();
        QVERIFY(ink(halfway, 0, 2) > 0);
        QVERIFY(ink(halfway, 16, 18) > 0);
    }

    // Every amount an alert shows is one that the order or the day had, frame after frame. The
    // amounts are whole cents (yen in the last row), which doubles mostly do not hold exactly: the
    // day before an order of €1.85 that made €4.35 worked out as 4.35 − 1.85 is
    // 2.4999999999999996, and would show as €2 where the island had shown €3. The card, the
    // ticker's amount and the split pill count up from nothing to the order's figure and hold it;
    // the other texts show their figures from the first frame.
    void figuresTheOrderAndTheDayHad_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<qint64>("amount"); // the order's, in minor units
        QTest::addColumn<qint64>("total");  // the day's with the order, in minor units
        QTest::addColumn<QString>("currency");
        struct Case {
            const char* name;
            qint64 amount;
            qint64 total;
            const char* currency;
        };
        // Amounts are kept as whole minor units so that the day before the order comes from an
        // exact integer subtraction. The yen row stays below 2^53, so a double still holds it
        // exactly.
        const Case cases[] = {
            {"€129.00, the day's first", 12900, 12900, "EUR"},
            {"€0.01 onto €128.99", 1, 12900, "EUR"},
            {"€0.29 onto €9.50", 29, 979, "EUR"},
            {"€1.15 onto €15.50", 115, 1665, "EUR"},
            {"€4.35 onto €60.50", 435, 6485, "EUR"},
            {"€1.85 onto €2.50", 185, 435, "EUR"},
            {"¥1e15 onto ¥129", 1'000'000'000'000'000, 1'000'000'000'000'129, "JPY"},
        };
        for (const OrderStyle style : {OrderStyle::flood, OrderStyle::ticker, OrderStyle::split,
                                       OrderStyle::tally, OrderStyle::receipt}) {
            // Five styles by seven cases make 35 rows, each named after both.
            for (const Case& c : cases) {
                QTest::addRow("%s, %s", qPrintable(id(style).toString()), c.name)
                    << style << c.amount << c.total << QString::fromUtf8(c.currency);
            }
        }
    }

    void figuresTheOrderAndTheDayHad()
    {
        QFETCH(OrderStyle, style);
        QFETCH(qint64, amount);
        QFETCH(qint64, total);
        QFETCH(QString, currency);
        // What the service's whole minor units make as doubles, each divided once.
        const double divisor = currency == u"JPY" ? 1 : 100;
        const QString figure = money(double(amount) / divisor, currency);
        // Subtracts first, in integers, and divides once: (435 − 185) / 100 gives exactly 2.5,
        // which the difference of the two doubles misses.
        const QString before = shortMoney(double(total - amount) / divisor, currency);
        const QString after = shortMoney(double(total) / divisor, currency);

        SurfaceRig rig;
        OrderAlert alert = alertOf(style, rig.wall.now());
        alert.order.amount = alert.order.alertValue = double(amount) / divisor;
        alert.order.currency = alert.order.alertCurrency = currency;
        alert.order.alertAmount = figure;
        ArrivalInputs inputs = inputsFor(std::nullopt);
        inputs.session = alert;
        inputs.total = double(total) / divisor;
        inputs.currency = currency;
        rig.surface.configure(inputs);

        QCOMPARE(rig.surface.moneyStrip().oldText(), before);
        QCOMPARE(rig.surface.moneyStrip().newText(), after);
        const QString plus = u'+' + figure;
        // These texts don't count up, so they must already show the order's figure after configure
        // has drawn the first frame.
        for (const QStringView name : {u"chipText", u"bandRight", u"solidAmount"})
            QCOMPARE(text(rig.surface, name).string(), plus);
        QVERIFY(text(rig.surface, u"marqueeText").string().startsWith(plus + u" · "_s));
        if (style == OrderStyle::receipt) {
            QStringList lines;
            for (const auto& line : layer(rig.surface, u"slip").sublayers()) {
                if (const auto* shown = dynamic_cast<const TextLayer*>(line.get()))
                    lines.append(shown->string());
            }
            QVERIFY2(lines.contains(after) && lines.contains(plus), qPrintable(lines.join(u" | ")));
        }

        // The counting texts, in minor units of two decimals, never above the order's figure,
        // never going down, and once at the figure held there to the end.
        const auto shownValue = [](const QString& text) {
            QString digits;
            for (const QChar c : text) {
                if (c.isDigit())
                    digits += c;
            }
            return digits.toLongLong();
        };
        const qint64 whole = shownValue(figure);
        struct Counting {
            QStringView name;
            QString prefix;
            qint64 last = 0;
            bool reached = false;
        };
        // The ticker's amount carries a plus sign throughout its count; the other two don't. Each
        // entry keeps its own last value, as the texts needn't count in step.
        Counting counting[] = {{u"amountLabel", {}}, {u"tickerAmount", u"+"_s}, {u"splitMoney", {}}};
        const double end = duration(style);
        // Walks the alert at 120 frames a second. The number of frames is rounded up and the time
        // is capped at the end, so the last frame drawn is exactly the end even when the length is
        // no whole number of frames.
        for (int frame = 0; frame <= int(std::ceil(end * 120)); ++frame) {
            const double t = std::min(frame / 120.0, end);
            rig.surface.render(t);
            for (Counting& c : counting) {
                const QString shown = text(rig.surface, c.name).string();
                const QString where = u"%1 at %2 s: %3"_s.arg(c.name, QString::number(t), shown);
                QVERIFY2(shown.startsWith(c.prefix + currencySymbol(currency)), qPrintable(where));
                const qint64 value = shownValue(shown);
                QVERIFY2(value >= c.last && value <= whole, qPrintable(where));
                // Uses the flag as the earlier frames left it, so it has to come before the next
                // line sets it anew. Once a text has shown the whole figure, each later frame must
                // show the very same string, not just the same digits.
                QVERIFY2(!c.reached || shown == c.prefix + figure, qPrintable(where));
                c.reached = shown == c.prefix + figure;
                c.last = value;
            }
            // The strip's two totals belong to the whole alert: drawing a frame moves the columns
            // but must not rewrite the texts.
            QCOMPARE(rig.surface.moneyStrip().oldText(), before);
            QCOMPARE(rig.surface.moneyStrip().newText(), after);
        }
        // Rising and never passing the figure would also hold for a text stuck at zero, so each
        // one must have ended on its figure.
        for (const Counting& c : counting)
            QVERIFY2(c.reached, qPrintable(c.name.toString()));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included here, below it.
QTEST_MAIN(ArrivalSurface)
#include "tst_arrival_surface.moc"
