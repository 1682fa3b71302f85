/*
 * Plays order alerts on an arrival surface without a window and checks the painted pixels, the
 * layers and the clickable rectangle at chosen instants. The tests share one path: a fresh rig,
 * inputs built from an alert stamped by the rig's clock, a configured surface, a render at time t,
 * then a look at the image or the layer tree. Options such as reduced motion, the counter or the
 * idle pose go into the inputs before the surface takes them. Instants are in seconds from the
 * alert's start, lengths in points, and 360 is the canvas's horizontal middle.
 */
#include "arrival_fixture.h"

#include "arrival/timeline/alert_frame.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QTest>

using namespace trelbo;
using namespace trelbo::test;

namespace {

// The size is written out: raising it without adding a style would leave a zero-valued entry that
// compiles and is tested as if it were listed.
constexpr std::array<OrderStyle, 5> shipped{OrderStyle::floodRich, OrderStyle::tickerRich, OrderStyle::glowRich,
                                            OrderStyle::receipt, OrderStyle::tally};

// Must stay in ascending order, because framesDependOnTheirInstantOnly matches images painted in
// sorted order to this list by index.
QList<double> instantsOf(OrderStyle style)
{
    QList<double> times{0.05, 0.3, 0.5, 1.0, collapseAt(style) + 0.05, duration(style)};
    // Index 5 puts 3.6 just before the closing duration; another instant added to the list above
    // moves that place.
    if (style == OrderStyle::receipt)
        times.insert(5, 3.6);
    return times;
}

QString describe(OrderStyle style, double t)
{
    return id(style).toString() + u" at "_s + QString::fromLatin1(QByteArray::number(t));
}

} // namespace

// Qt Test runs the private slots in order and feeds each test the rows of its _data twin, whose
// column names and types must match the QFETCH lines. A failed check returns from the test
// function, so the first bad instant ends its row. The class holds no state; each test builds its
// own rig.
class ArrivalFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    // Runs once, ahead of the first init and the first surface, so the fonts are there before any
    // text is measured.
    void initTestCase() { FontKit::registerFonts(); }

    // Each frame of an alert, painted after its predecessors: the island is opaque across its
    // outline's width and nothing opaque lies beside it, and each shipped style shows its part.
    void frames_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<NotchGeometry>("notch");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<double>("ratio");
        // Five styles on two displays, with and without reduced motion, at two ratios: 5 × 2 × 2 ×
        // 2 = 40 rows.
        for (OrderStyle style : shipped) {
            for (const bool pill : {true, false}) {
                for (const bool reduced : {false, true}) {
                    for (const double ratio : {1.0, 2.0}) {
                        QTest::addRow("%s %s%s @%gx", qPrintable(id(style).toString()), pill ? "pill" : "notch",
                                      reduced ? " reduced" : "", ratio)
                            << style << (pill ? NotchGeometry::pill() : syntheticNotch) << reduced << ratio;
                    }
                }
            }
        }
        // The preview styles get one row each, on a pill with full motion at ratio 2. Of the style
        // checks in frames none names them, so they are held to the outline checks alone.
        for (OrderStyle style : {OrderStyle::flood, OrderStyle::ticker, OrderStyle::glow, OrderStyle::swipe,
                                 OrderStyle::floodWeb, OrderStyle::tickerWeb, OrderStyle::glowWeb}) {
            QTest::addRow("%s (preview)", qPrintable(id(style).toString()))
                << style << NotchGeometry::pill() << false << 2.0;
        }
    }

    void frames()
    {
        QFETCH(OrderStyle, style);
        QFETCH(NotchGeometry, notch);
        QFETCH(bool, reduced);
        QFETCH(double, ratio);
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(style, rig.wall.now()), notch);
        inputs.reduced = reduced;
        rig.surface.configure(inputs);
        const OrderAlert& alert = *rig.surface.session();
        const MoneyPalette& palette = MoneyPalette::current();
        const QColor bright = colorFromHex(palette.bright);
        const double cx = 360;
        for (const double t : instantsOf(style)) {
            rig.surface.render(t);
            const QImage image = paintSurface(rig.surface, ratio);
            // The expected pose is worked out here from the same alert, instant, motion setting
            // and idle pose, not read back from the surface, so a surface that draws another
            // outline fails.
            const AlertFrame f(alert, t, reduced, inputs.idlePose);
            const IslandPose pose = f.pose(notch.width, notch.height);
            const double pw = pose.width.value;
            const double ph = pose.height.value;
            const double x0 = cx - pw / 2;
            const double y = ph / 2;
            const QString at = describe(style, t);

            // Every pixel a pixel or more inside the outline's sides.
            const int row = int(y * ratio);
            // Skips the edge pixels, which may be partly covered. With a pose 352 wide at ratio 2,
            // x0 is 184 and the loop runs from 369 to 1070, leaving out 368 and 1071.
            for (int px = int(std::ceil(x0 * ratio)) + 1; px < int(std::floor((x0 + pw) * ratio)) - 1; ++px)
                QVERIFY2(qAlpha(image.pixel(px, row)) == 255, qPrintable(at + u" pixel "_s + QString::fromLatin1(QByteArray::number(px))));
            // Two points outside, the alpha only has to be below 255, not zero, since the glow
            // paints a translucent halo there. These helpers take points, while image.pixel takes
            // pixels and needs the ratio applied.
            QVERIFY2(alphaAt(image, {x0 - 2, y}) < 255, qPrintable(at));
            QVERIFY2(alphaAt(image, {x0 + pw + 2, y}) < 255, qPrintable(at));

            // The looks checked below belong to full motion; reduced rows end with the outline
            // checks.
            if (reduced)
                continue;
            // Comparing t with == is sound here because the instants come from the same literals
            // in instantsOf. Changing one there without changing it here would silently skip the
            // check.
            if (style == OrderStyle::floodRich && t == 1.0)
                QVERIFY2(near(pixelAt(image, {cx, ph - 6}), bright, 8), qPrintable(at));
            if (style == OrderStyle::tickerRich && (t == 0.05 || t == 1.0)) {
                const QRectF strip(cx - 200, notch.height + 3, 400, 20);
                const int green = countPixels(image, strip, greenish);
                // The strip must hold no green at 0.05 and more than 100 green pixels at 1.0, so
                // both a strip that shows too early and one that never shows are caught.
                QVERIFY2(t == 0.05 ? green == 0 : green > 100, qPrintable(at));
            }
            // Three samples tell a glow from a fill: green on the island's edge, black at its top
            // middle, and green but only partly opaque 6 points outside.
            if (style == OrderStyle::glowRich && t == 1.0) {
                QVERIFY2(greenish(image.pixel(int(x0 * ratio), int(y * ratio))), qPrintable(at));
                QVERIFY2(near(pixelAt(image, {cx, 1}), Qt::black, 2), qPrintable(at));
                const QRgb outside = image.pixel(int((x0 - 6) * ratio), int(y * ratio));
                QVERIFY2(qAlpha(outside) > 0 && qAlpha(outside) < 255 && greenish(outside), qPrintable(at));
            }
            // The slip hangs from the island's lower edge and is 172 points long when printed, so
            // 110 points below the notch lies well within it.
            if (style == OrderStyle::receipt && t == 1.0)
                QVERIFY2(near(pixelAt(image, {cx, notch.height + 110}), colorFromHex(0xF4F1E6), 2), qPrintable(at));
            if (style == OrderStyle::receipt && t >= 3.6) {
                // Starts one point under the island and ends at y = 251 whatever the island's
                // height, as ph cancels out.
                const QRectF below(0, ph + 1, 720, 250 - ph);
                QVERIFY2(countPixels(image, below, [](QRgb p) { return qAlpha(p) > 0; }) == 0, qPrintable(at));
            }
            if (style == OrderStyle::tally && t == 0.5) {
                // The chip's place is taken from its layer, so this checks its colour only.
                const QRectF chip = layer(rig.surface, u"chip").frame();
                QVERIFY2(near(pixelAt(image, {chip.left() + 6, chip.center().y()}), bright, 8), qPrintable(at));
            }
        }
    }

    // The count and the total keep their old values until their moments, the total's columns
    // starting from rest exactly then.
    void ticks_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("reduced");
        for (OrderStyle style : shipped) {
            QTest::addRow("%s", qPrintable(id(style).toString())) << style << false;
            QTest::addRow("%s reduced", qPrintable(id(style).toString())) << style << true;
        }
    }

    void ticks()
    {
        QFETCH(OrderStyle, style);
        QFETCH(bool, reduced);
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(style, rig.wall.now()));
        // The two totals differ in a single digit, 3 against 6, so one column changes. The index 4
        // used below depends on these figures and on how the total is formatted.
        inputs.session->counter = AlertCounter{11, 12, 1234, 1264};
        inputs.reduced = reduced;
        rig.surface.configure(inputs);
        // Built at instant 0 only to ask for the two tick moments.
        const AlertFrame f(*rig.surface.session(), 0, reduced);
        const TextLayer& count = text(rig.surface, u"countLabel");
        // These references are held across the renders below, so the test relies on the strip
        // keeping the same layer objects while its name and contents change.
        const Layer& strip = *rig.surface.moneyStrip().layer();
        const Layer& changed = *rig.surface.moneyStrip().columns()[4].layer;
        const bool rolls = style == OrderStyle::tally && !reduced;

        // The largest double below the tick: the old value must last until there and the new one
        // must show at the tick itself. A tick at 0 would break this, as there is nothing between
        // it and the bound.
        rig.surface.render(std::nextafter(f.countTickAt(), 0.0));
        QCOMPARE(count.string(), u"11"_s);
        rig.surface.render(f.countTickAt());
        QCOMPARE(count.string(), u"12"_s);

        rig.surface.render(std::nextafter(f.tickAt(), 0.0));
        QCOMPARE(strip.name(), u"before"_s);
        QCOMPARE(rig.surface.moneyStrip().width(), rig.surface.moneyStrip().oldWidth());
        QVERIFY(changed.isHidden());
        rig.surface.render(f.tickAt());
        QCOMPARE(strip.name(), u"after"_s);
        QVERIFY(!changed.isHidden());
        QCOMPARE(changed.bounds().y(), 0.0);
        // At its first instant a changed column sits 7 points low and fully transparent. The
        // tally's rolling column and a reduced one start in place and opaque instead.
        QCOMPARE(changed.frame().y(), reduced || rolls ? 0.0 : 7.0);
        QCOMPARE(changed.opacity(), reduced || rolls ? 1.0 : 0.0);
        for (const auto& sublayer : strip.sublayers())
            QVERIFY(sublayer->name() != u"old"_s);
    }

    // Reduced motion: the total's columns stay where they were built, the wings are neither
    // scaled nor blurred.
    void reducedStaysStill()
    {
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tally, rig.wall.now()));
        inputs.session->counter = AlertCounter{11, 12, 1234, 1264};
        inputs.reduced = true;
        rig.surface.configure(inputs);
        const MoneyStrip& strip = rig.surface.moneyStrip();
        // Columns share one pitch, the advance of a zero, so column i must start at i times that
        // width; the third starts at twice it.
        const double cw = strip.font().advance(u"0");
        for (double t = 0; t < 2.5; t += 0.1) {
            rig.surface.render(t);
            for (const char* name : {"mainWing", "altWing", "altRight"}) {
                const Layer& wing = layer(rig.surface, QString::fromLatin1(name));
                QVERIFY(wing.transform().isIdentity());
                QCOMPARE(wing.blurRadius(), 0.0);
            }
            QCOMPARE(strip.layer()->blurRadius(), 0.0);
            for (std::size_t i = 0; i < strip.columns().size(); ++i) {
                const Layer& column = *strip.columns()[i].layer;
                QCOMPARE(column.frame(), QRectF(double(i) * cw, 0, cw, 18));
                QCOMPARE(column.opacity(), 1.0);
                QCOMPARE(column.blurRadius(), 0.0);
            }
        }
    }

    // A total wider than its wing is shrunk to fit; a narrower one is never enlarged.
    void totalFitsItsWing_data()
    {
        QTest::addColumn<NotchGeometry>("notch");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("wide wing") << NotchGeometry::pill() << false;
        QTest::newRow("narrow wing") << NotchGeometry{300, 32, false} << true;
    }

    void totalFitsItsWing()
    {
        QFETCH(NotchGeometry, notch);
        QFETCH(bool, shrinks);
        SurfaceRig rig;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tally, rig.wall.now()), notch);
        inputs.idlePose = IslandPose(313, 32, 10);
        rig.play(inputs, 0);
        rig.surface.render(0.5);
        // The room right of the notch's excluded width. An island 313 wide around an excluded 300
        // leaves 6.5 points; the max keeps a narrower island from giving a negative wing.
        const double wing = std::max(0.0, (rig.surface.lastPose().width.value - notch.exclusionWidth()) / 2);
        const double width = rig.surface.moneyStrip().width();
        // Confirms that the row really is the wide or the narrow case before the scale is judged.
        QCOMPARE(width > wing, shrinks);
        QCOMPARE(rig.surface.moneyStrip().layer()->transform().m11(), shrinks ? wing / width : 1.0);
    }

    // A frame is a function of its instant: painted twice it is the same to the byte, and painted
    // after every frame before it (at 30 Hz), the same as on a surface that was just configured.
    void framesDependOnTheirInstantOnly()
    {
        for (OrderStyle style : shipped) {
            const QList<double> checked = instantsOf(style);
            QList<double> times = checked;
            for (double t = 0; t < duration(style); t += 1.0 / 30) {
                // An instant listed twice would be painted twice and add a second image, shifting
                // every later index in played. The comparison is exact, so a 30 Hz step that lands
                // a rounding error beside a checked instant stays as a frame of its own.
                if (!checked.contains(t))
                    times.append(t);
            }
            std::sort(times.begin(), times.end());
            QList<QImage> played;
            {
                SurfaceRig rig;
                rig.surface.configure(inputsFor(alertOf(style, rig.wall.now())));
                for (const double t : times) {
                    rig.surface.render(t);
                    if (!checked.contains(t))
                        continue;
                    const QImage once = paintSurface(rig.surface, 2);
                    rig.surface.render(t);
                    QVERIFY2(paintSurface(rig.surface, 2) == once, qPrintable(describe(style, t)));
                    played.append(once);
                }
            }
            for (qsizetype i = 0; i < checked.size(); ++i) {
                // A new rig for each instant has no earlier frames or caches, so a difference from
                // the played image means that something was carried over.
                SurfaceRig fresh;
                fresh.surface.configure(inputsFor(alertOf(style, fresh.wall.now())));
                fresh.surface.render(checked[i]);
                QVERIFY2(paintSurface(fresh.surface, 2) == played[i], qPrintable(describe(style, checked[i])));
            }
        }
    }

    // Once everything has settled, before the island folds back, a frame repaints nothing.
    void settledFramesRepaintNothing_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<NotchGeometry>("notch");
        for (OrderStyle style : shipped) {
            QTest::addRow("%s pill", qPrintable(id(style).toString())) << style << NotchGeometry::pill();
            QTest::addRow("%s notch", qPrintable(id(style).toString())) << style << syntheticNotch;
        }
    }

    void settledFramesRepaintNothing()
    {
        QFETCH(OrderStyle, style);
        QFETCH(NotchGeometry, notch);
        SurfaceRig rig;
        rig.surface.configure(inputsFor(alertOf(style, rig.wall.now()), notch));
        rig.surface.render(collapseAt(style) - 0.15);
        // This paint uses up what the first render marked for repainting. Without it the region
        // checked below would still hold that, and not just what the second render adds.
        paintSurface(rig.surface, 2, 760);
        rig.surface.render(collapseAt(style) - 0.1);
        QVERIFY2(rig.surface.pendingRegion().isEmpty(),
                 qPrintable(QString::fromLatin1(QByteArray::number(rig.surface.pendingRegion().boundingRect().width()))));
    }

    // The clickable rectangle is the island's outline, less the flares' room on a pill, and is
    // reported only when it moves.
    void clickableRect_data()
    {
        QTest::addColumn<NotchGeometry>("notch");
        QTest::newRow("pill") << NotchGeometry::pill();
        QTest::newRow("notch") << syntheticNotch;
    }

    void clickableRect()
    {
        QFETCH(NotchGeometry, notch);
        SurfaceRig rig;
        QList<QRectF> reported;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::glowRich, rig.wall.now()), notch);
        inputs.onGeometry = [&](const QRectF& r) { reported.append(r); };
        rig.surface.configure(inputs);
        for (const double t : {0.3, 1.0, 2.5}) {
            // Drops the reports from configuring and from earlier instants, so the single one
            // expected below is this render's. The rectangle therefore has to differ at each of
            // the three instants.
            reported.clear();
            rig.surface.render(t);
            const IslandPose pose = rig.surface.lastPose();
            const double x0 = 360 - pose.width.value / 2;
            // The outline reaches 10 points past the pose on both sides, and a pill gives them
            // back. A pill pose 352 wide is clickable from 184 to 536, a notch pose 377 wide from
            // 161.5 to 558.5.
            const QRectF outline(x0 - 10, 0, pose.width.value + 20, pose.height.value);
            const QRectF expected = notch.isPill ? outline.adjusted(10, 0, -10, 0) : outline;
            const QRectF hit = rig.surface.hitRect();
            // The outline is drawn (and clicked) to 1/64 of a point.
            QVERIFY(std::abs(hit.left() - expected.left()) <= 1.0 / 128 && std::abs(hit.right() - expected.right()) <= 1.0 / 128);
            // Rounding to the nearest 1/64 moves an edge by at most 1/128, hence the tolerance.
            // The top has none, as it lies at exactly 0.
            QVERIFY(hit.top() == 0 && std::abs(hit.bottom() - expected.bottom()) <= 1.0 / 128);
            QCOMPARE(reported.size(), 1);
            rig.surface.render(t);
            QCOMPARE(reported.size(), 1);
        }
    }

    // The split style's pills are clickable while they show.
    void pillsJoinTheClickableRect()
    {
        SurfaceRig rig;
        rig.surface.configure(inputsFor(alertOf(OrderStyle::split, rig.wall.now())));
        rig.surface.render(1.0);
        // A copy of where the pills stand at 1.0; the render at 0.05 does not change it.
        const QRectF pills = layer(rig.surface, u"splitAmount").frame().united(layer(rig.surface, u"splitProduct").frame());
        QVERIFY(rig.surface.hitRect().contains(pills));
        rig.surface.render(0.05);  // before the pills come out
        QVERIFY(!rig.surface.hitRect().intersects(pills));
    }

    // One surface painted at ratio 1, then 2: the caches start over, every layer takes the new
    // scale, and the picture holds.
    void newPixelRatio()
    {
        SurfaceRig rig;
        rig.surface.configure(inputsFor(alertOf(OrderStyle::glowRich, rig.wall.now())));
        rig.surface.render(1.0);
        paintSurface(rig.surface, 1);
        // Read after the first paint, so that only the change of ratio is counted, and it must
        // cost exactly one drop.
        const int drops = rig.surface.rendererCounters().cacheDrops;
        const QImage image = paintSurface(rig.surface, 2);
        QCOMPARE(rig.surface.rendererCounters().cacheDrops, drops + 1);
        // A std::function, because the lambda has to call itself by name to walk the tree. A
        // failed comparison leaves only the current call, but the test is already marked as
        // failed.
        std::function<void(const Layer&)> check = [&](const Layer& layer) {
            QCOMPARE(layer.contentsScale(), 2.0);
            for (const auto& sublayer : layer.sublayers())
                check(*sublayer);
        };
        check(rig.surface.viewLayer());
        const double pw = rig.surface.lastPose().width.value;
        const double ph = rig.surface.lastPose().height.value;
        QCOMPARE(alphaAt(image, {360 - pw / 2 + 1, ph / 2}), 255);
        QVERIFY(near(pixelAt(image, {360, 1}), Qt::black, 2));
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included after
// it.
QTEST_MAIN(ArrivalFrames)
#include "tst_arrival_frames.moc"
