/*
 * Checks the alert timeline, where a frame built from an alert, an elapsed time, the
 * reduced-motion flag and an optional starting outline answers what to draw at that instant.
 * Scalar answers go through one route: the data slots fill a table with Rows, and checkRow builds
 * the frame, finds the getter by its name and compares at the strictness the row asks for.
 * Outlines are checked separately, bit for bit where no rounding may creep in and within small
 * tolerances where springs are integrated. The last slots sweep styles, modes and odd times for
 * neutral and finite answers. Slots share no mutable state, so each can run alone.
 */
#include "arrival/timeline/alert_frame.h"
#include "model/order_alert.h"
#include "motion/order_curve.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

using namespace trelbo;
using S = OrderStyle;

namespace {

// Elapsed times no running clock gives. They are passed in to pin how a frame clamps its time, and
// NaN in particular slips through ordinary range comparisons because each of them is false for it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The loops over styles take their coverage from this list, so a style missing here goes untested
// in them without any failure. The size is written out: with fewer initialisers than 17 the array
// would still compile, its tail filled with the enumerator of value zero.
const std::array<OrderStyle, 17> allStyles = {
    S::flood, S::glow, S::ripple, S::ticker, S::coin, S::stack, S::split, S::spotlight,
    S::receipt, S::tally, S::swipe, S::floodWeb, S::tickerWeb, S::glowWeb, S::floodRich,
    S::tickerRich, S::glowRich,
};

// The value 129 is what the amount rows count up to, so changing it means changing those
// expectations too, such as 120.9375 on the way and 129 at the end.
OrderAlert makeAlert(OrderStyle style, bool celebrates = false)
{
    Order order;
    order.id = QStringLiteral("order-1");
    order.alertValue = 129;
    order.alertCurrency = QStringLiteral("EUR");
    OrderAlert alert(order, style, celebrates, QDateTime::fromSecsSinceEpoch(0));
    // The feature set would resolve the style and switch celebration off; the timeline serves
    // every style and both branches.
    alert.style = style;
    alert.celebrates = celebrates;
    return alert;
}

// The two displays: the pill of a screen without a notch, and a notch of another size.
struct Geometry {
    // The name goes into failure messages only; the two sizes are what a pose is asked for.
    const char* name;
    double notchWidth;
    double notchHeight;
    // The idle width leaves 96 points on either side of the notch, so the pill gives 160 + 192 =
    // 352 and the notch 185 + 192 = 377. Widths in the keyframe table that are not absolute are
    // added to this.
    double W() const { return notchWidth + 2 * 96; }
    double H() const { return notchHeight; }
};
const std::array<Geometry, 2> geometries = {{{"pill", 160, 36}, {"notch", 185, 32}}};

// Comparing the bytes is stricter than == in one way and looser in another: 0.0 and -0.0 differ,
// while a NaN equals a NaN of the same bits. A test that asks for the same result to the bit
// therefore cannot pass through a rounding or sign difference that == or a tolerance would hide.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Velocities count as much as sizes, because the next spring segment starts from both. Two
// outlines that look alike but move differently would part on the following frame.
bool samePose(const IslandPose& a, const IslandPose& b)
{
    return sameBits(a.width.value, b.width.value) && sameBits(a.width.velocity, b.width.velocity)
        && sameBits(a.height.value, b.height.value)
        && sameBits(a.height.velocity, b.height.velocity)
        && sameBits(a.radius.value, b.radius.value)
        && sameBits(a.radius.velocity, b.radius.velocity);
}

// Seventeen significant digits are enough to tell any two different finite doubles apart, so a
// failure in the last bit still shows as two different numbers in the message.
QByteArray describe(const IslandPose& p)
{
    const auto n = [](double v) { return QByteArray::number(v, 'g', 17); };
    return n(p.width.value) + " x " + n(p.height.value) + " x " + n(p.radius.value) + " (v "
        + n(p.width.velocity) + ", " + n(p.height.velocity) + ", " + n(p.radius.velocity) + ")";
}

// How a row's value is compared: exactly where it is exact by construction (0, 1, neutral values,
// reduced-mode jumps, sums spelled out as the code writes them), within 1e-9 where it comes out
// of an easing, a spring or an integration.
enum class Match { exact, near };

enum class Mode { plain, reduced, celebrating };

// The near tolerance is absolute, not scaled to the value, so an amount of 129 is held to the same
// 1e-9 as an opacity of 1. A NaN on either side fails both branches, since == and <= are false for
// it.
bool matches(double actual, double expected, Match match)
{
    if (match == Match::exact)
        return actual == expected;
    return std::fabs(actual - expected) <= 1e-9;
}

// Every number-valued getter by name, with the styles it serves and its value for the others
// when it tests the style.
struct Getter {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing. Getters that
    // take an index appear once per index, each with its argument fixed inside the lambda.
    double (*read)(const AlertFrame&);
    std::set<OrderStyle> serves;  // empty: the getter does not test the style
    // What the getter answers for a style outside `serves`. Zero fits most; a sheen rests at x =
    // -280, and a count scale rests at 1 because a scale of 0 would make the count vanish.
    double neutral = 0;
};

// The table has three readers: checkRow looks names up in it, neutralForOtherStyles walks the
// `serves` sets, and reducedCards_data takes its card styles from the set of cardOpacity. Editing
// a set thus changes which rows exist, not just one check. An entry with an empty set skips the
// neutral check but is still tested for finite answers.
const std::vector<Getter>& getters()
{
    static const std::vector<Getter> all = {
        {"cardOpacity", [](const AlertFrame& f) { return f.cardOpacity(); },
         {S::flood, S::glow, S::ripple, S::coin, S::stack, S::spotlight, S::floodRich,
          S::glowRich}},
        {"cardOffset", [](const AlertFrame& f) { return f.cardOffset(); }, {S::stack}},
        {"cardScale", [](const AlertFrame& f) { return f.cardScale(); }, {}},
        {"cardBlur", [](const AlertFrame& f) { return f.cardBlur(); }, {}},
        {"stackSpring", [](const AlertFrame& f) { return f.stackSpring(); }, {}},
        {"deckOffset0", [](const AlertFrame& f) { return f.deckOffset(0); }, {}},
        {"deckOffset3", [](const AlertFrame& f) { return f.deckOffset(3); }, {}},
        {"floodOpacity", [](const AlertFrame& f) { return f.floodOpacity(); }, {S::flood}},
        {"floodScale", [](const AlertFrame& f) { return f.floodScale(); }, {}},
        {"glowOpacity", [](const AlertFrame& f) { return f.glowOpacity(); }, {S::glow}},
        {"glowScale", [](const AlertFrame& f) { return f.glowScale(); }, {}},
        {"sheen0.x", [](const AlertFrame& f) { return f.sheen(0).x; }, {S::spotlight}, -280},
        {"sheen0.opacity", [](const AlertFrame& f) { return f.sheen(0).opacity; }, {S::spotlight}},
        {"sheen1.x", [](const AlertFrame& f) { return f.sheen(1).x; }, {S::spotlight}, -280},
        {"sheen1.opacity", [](const AlertFrame& f) { return f.sheen(1).opacity; }, {S::spotlight}},
        {"sheenOpacity", [](const AlertFrame& f) { return f.sheenOpacity(); }, {S::spotlight}},
        {"countStart", [](const AlertFrame& f) { return f.countStart(); }, {}},
        {"amount", [](const AlertFrame& f) { return f.amount(); }, {}},
        {"countTickAt", [](const AlertFrame& f) { return f.countTickAt(); }, {}},
        {"tickAt", [](const AlertFrame& f) { return f.tickAt(); }, {}},
        {"countScale", [](const AlertFrame& f) { return f.countScale(); },
         {S::ticker, S::coin, S::split, S::tally}, 1},
        {"coinFlight", [](const AlertFrame& f) { return f.coinFlight(); }, {}},
        {"coinOpacity", [](const AlertFrame& f) { return f.coinOpacity(); }, {S::coin}},
        {"coinScale", [](const AlertFrame& f) { return f.coinScale(); }, {}},
        {"pillOpacity0", [](const AlertFrame& f) { return f.pillOpacity(0); }, {S::split}},
        {"pillOpacity1", [](const AlertFrame& f) { return f.pillOpacity(1); }, {S::split}},
        {"pillsOpacity", [](const AlertFrame& f) { return f.pillsOpacity(); }, {S::split}},
        {"pillEntrance0", [](const AlertFrame& f) { return f.pillEntrance(0); }, {}},
        {"pillEntrance1", [](const AlertFrame& f) { return f.pillEntrance(1); }, {}},
        {"pillExit", [](const AlertFrame& f) { return f.pillExit(); }, {}},
        {"pillsTravel", [](const AlertFrame& f) { return f.pillsTravel(); }, {}},
        {"receiptReveal", [](const AlertFrame& f) { return f.receiptReveal(); }, {S::receipt}},
        {"receiptOpacity", [](const AlertFrame& f) { return f.receiptOpacity(); }, {S::receipt}},
        {"chipEnter", [](const AlertFrame& f) { return f.chipEnter(); }, {S::tally}},
        {"chipMerge", [](const AlertFrame& f) { return f.chipMerge(); }, {S::tally}},
        {"chipOpacity", [](const AlertFrame& f) { return f.chipOpacity(); }, {S::tally}},
        {"chipOffset", [](const AlertFrame& f) { return f.chipOffset(); }, {}},
        {"chipScale", [](const AlertFrame& f) { return f.chipScale(); }, {}},
        {"swipe.from", [](const AlertFrame& f) { return f.swipeSpan().from; }, {S::swipe}},
        {"swipe.to", [](const AlertFrame& f) { return f.swipeSpan().to; }, {S::swipe}},
        {"swipeOpacity", [](const AlertFrame& f) { return f.swipeOpacity(); }, {S::swipe}},
        {"solidOpacity", [](const AlertFrame& f) { return f.solidOpacity(); },
         {S::floodWeb, S::floodRich}},
        {"solidTextOpacity", [](const AlertFrame& f) { return f.solidTextOpacity(); },
         {S::floodWeb}},
        {"marqueeTravel", [](const AlertFrame& f) { return f.marqueeTravel(); },
         {S::tickerWeb, S::tickerRich}},
        {"marqueeOpacity", [](const AlertFrame& f) { return f.marqueeOpacity(); },
         {S::tickerWeb, S::tickerRich}},
        {"edgeOpacity", [](const AlertFrame& f) { return f.edgeOpacity(); },
         {S::glowWeb, S::glowRich}},
        {"edgeGlow", [](const AlertFrame& f) { return f.edgeGlow(); }, {S::glowWeb, S::glowRich}},
        {"burstAt", [](const AlertFrame& f) { return f.burstAt(); }, {}},
        {"burstWidth", [](const AlertFrame& f) { return f.burstWidth(); }, {}},
        {"cardStart", [](const AlertFrame& f) { return f.cardStart(); }, {}},
    };
    return all;
}

// A misspelt name in a row aborts the whole run through qFatal instead of failing one row, so it
// cannot be missed. The returned reference stays valid because the table is static and is not
// changed after it is built.
const Getter& getter(const QString& name)
{
    for (const Getter& g : getters()) {
        if (name == QLatin1String(g.name))
            return g;
    }
    qFatal("no getter %s", qPrintable(name));
}

// A table of (style, mode, elapsed, getter, expected, match).
class Rows {
public:
    // Qt Test needs the columns before the first row, which is why each data slot creates its Rows
    // object ahead of adding anything. The names and types here must match the QFETCH lines in
    // checkRow, as both are resolved at run time.
    Rows()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<double>("e");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<double>("expected");
        QTest::addColumn<Match>("match");
    }

    // The default here is near, while hold defaults to exact. Moving an instant from one call to
    // the other therefore changes how strictly it is compared unless the match is given.
    void add(OrderStyle style, Mode mode, double e, const char* name, double expected,
             Match match = Match::near)
    {
        const char* modeName = mode == Mode::reduced       ? " reduced"
                               : mode == Mode::celebrating ? " celebrating"
                                                           : "";
        // The full precision keeps the tags of neighbouring doubles apart, for instance the last
        // instant before 1.99 and 1.99 itself.
        const QByteArray tag = id(style).toLatin1() + modeName + " " + name + " at "
            + QByteArray::number(e, 'g', 17);
        QTest::newRow(tag.constData())
            << style << mode << e << QString::fromLatin1(name) << expected << match;
    }

    // The same value over several instants.
    void hold(OrderStyle style, Mode mode, std::initializer_list<double> es, const char* name,
              double expected, Match match = Match::exact)
    {
        for (double e : es)
            add(style, mode, e, name, expected, match);
    }
};

// The common body of the table-driven slots, run by Qt Test once per row. The mode is split into
// two independent inputs, celebrating going to the alert and reduced to the frame, so no row can
// ask for both at once. The frame gets no starting outline, as these getters return scalars and
// not the pose.
void checkRow()
{
    QFETCH(OrderStyle, style);
    QFETCH(Mode, mode);
    QFETCH(double, e);
    QFETCH(QString, getter);
    QFETCH(double, expected);
    QFETCH(Match, match);
    const OrderAlert alert = makeAlert(style, mode == Mode::celebrating);
    const AlertFrame frame(alert, e, mode == Mode::reduced);
    // The leading :: is needed because the fetched column is a local variable also called getter,
    // which hides the lookup function.
    const double actual = ::getter(getter).read(frame);
    if (!matches(actual, expected, match)) {
        // QFAIL returns from this function only. A slot that did more work after calling checkRow
        // would carry on with it even though the row had failed.
        QFAIL(qPrintable(QStringLiteral("%1 is %2, expected %3")
                             .arg(getter, QString::number(actual, 'g', 17),
                                  QString::number(expected, 'g', 17))));
    }
}

} // namespace

// Qt Test calls the private slots one by one. A slot with a partner ending in _data runs once for
// each row the partner adds, and the others run once. Slots that loop over styles themselves stop
// at their first failure, so one message there may stand for several broken styles.
class AlertFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Style families, the card, confetti timing and the open layout, one row per style.
    void predicates_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<QString>("sets");  // a: ambient, w: web, s: solid, m: marquee, e: edge
        QTest::addColumn<bool>("card");
        QTest::addColumn<double>("burstAt");
        QTest::addColumn<double>("burstWidth");
        QTest::addColumn<AlertLayout>("open");  // the layout at 0.5 s
        using L = AlertLayout;
        // The style's id doubles as the row tag, so one style can be picked out on the command
        // line.
        auto row = [](OrderStyle style, const char* sets, bool card, double at, double width,
                      L open) {
            QTest::newRow(id(style).toLatin1().constData())
                << style << QString::fromLatin1(sets) << card << at << width << open;
        };
        row(S::flood, "", true, 0.14, 404, L::card);
        row(S::glow, "", true, 0.14, 404, L::card);
        row(S::ripple, "", true, 0.14, 404, L::card);
        // The burst is as wide as the open outline here, 520, but that is no general rule:
        // tickerRich opens to 440 in the outline tests and still expects a burst of 404.
        row(S::ticker, "", false, 0.2, 520, L::ticker);
        row(S::coin, "", true, 0.14, 404, L::card);
        row(S::stack, "", true, 0.14, 404, L::stack);
        row(S::split, "", false, 0.14, 313, L::split);
        row(S::spotlight, "", true, 0.14, 404, L::card);
        // For the three ambient styles the open layout is already the collapsed one, so the later
        // checks just before and at the collapse time expect the same answer on both sides.
        row(S::receipt, "a", false, 0.14, 404, L::collapsed);
        row(S::tally, "a", false, 0.14, 404, L::collapsed);
        row(S::swipe, "a", false, 0.14, 404, L::collapsed);
        row(S::floodWeb, "ws", false, 0.14, 404, L::card);
        row(S::tickerWeb, "wm", false, 0.14, 404, L::ticker);
        // The web and rich forms of one style share a family but not always a layout: glowWeb
        // opens as a ticker without a card, glowRich as a card with one.
        row(S::glowWeb, "we", false, 0.14, 404, L::ticker);
        row(S::floodRich, "ws", true, 0.14, 404, L::card);
        row(S::tickerRich, "wm", false, 0.14, 404, L::ticker);
        row(S::glowRich, "we", true, 0.14, 404, L::card);
    }

    void predicates()
    {
        QFETCH(OrderStyle, style);
        QFETCH(QString, sets);
        QFETCH(bool, card);
        QFETCH(double, burstAt);
        QFETCH(double, burstWidth);
        QFETCH(AlertLayout, open);
        const OrderAlert alert = makeAlert(style);
        // Half a second is late enough for the slow starters, since ripple opens at 0.11 s and
        // split at 0.14 s, and early enough that no opening style has folded yet.
        const AlertFrame frame(alert, 0.5, false);
        QCOMPARE(frame.isAmbient(), sets.contains(u'a'));
        QCOMPARE(frame.isWeb(), sets.contains(u'w'));
        QCOMPARE(frame.isSolid(), sets.contains(u's'));
        QCOMPARE(frame.isMarquee(), sets.contains(u'm'));
        QCOMPARE(frame.isEdge(), sets.contains(u'e'));
        QCOMPARE(frame.hasCard(), card);
        QCOMPARE(frame.burstAt(), burstAt);
        QCOMPARE(frame.burstWidth(), burstWidth);
        QCOMPARE(frame.layout(), open);

        // Ambient styles never open the island; the others fold at their collapse time, except
        // split, which keeps its own schedule.
        const double c = collapseAt(style);
        // Split and ripple swell first and open later, so their first instant is still a breath.
        // The others have their open layout from time 0 on.
        QCOMPARE(AlertFrame(alert, 0, false).layout(),
                 style == S::split || style == S::ripple ? AlertLayout::breath : open);
        // The largest double below the collapse time must still be open, and the collapse time
        // itself already folded. Together these two lines pin the boundary as inclusive at the
        // collapse time, which a sample some milliseconds away could not do.
        QCOMPARE(AlertFrame(alert, std::nextafter(c, 0.0), false).layout(), open);
        QCOMPARE(AlertFrame(alert, c, false).layout(),
                 style == S::split ? AlertLayout::split : AlertLayout::collapsed);
        QCOMPARE(AlertFrame(alert, 5, false).layout(), AlertLayout::collapsed);
    }

    void layoutEdges()
    {
        // In full motion split breathes up to 0.14 s and stays split until 1.94 s, with both
        // boundary instants belonging to the new layout. In reduced motion there is no breath, so
        // it is split from 0.
        const OrderAlert split = makeAlert(S::split);
        QCOMPARE(AlertFrame(split, 0.13, false).layout(), AlertLayout::breath);
        QCOMPARE(AlertFrame(split, 0.14, false).layout(), AlertLayout::split);
        QCOMPARE(AlertFrame(split, 0, true).layout(), AlertLayout::split);
        // The same instant gives different answers in the two modes: at 1.92 s full motion is
        // still split, while reduced motion has folded already.
        QCOMPARE(AlertFrame(split, 1.92, false).layout(), AlertLayout::split);
        QCOMPARE(AlertFrame(split, 1.92, true).layout(), AlertLayout::collapsed);
        QCOMPARE(AlertFrame(split, 1.94, false).layout(), AlertLayout::collapsed);

        const OrderAlert ripple = makeAlert(S::ripple);
        QCOMPARE(AlertFrame(ripple, 0.1, false).layout(), AlertLayout::breath);
        QCOMPARE(AlertFrame(ripple, 0.11, false).layout(), AlertLayout::card);
        QCOMPARE(AlertFrame(ripple, 0, true).layout(), AlertLayout::card);
        // The start of the card agrees with the layout switch two lines up: 0.11 s after the swell
        // in full motion, and 0 in reduced motion, where the swell is left out. A style without a
        // swell starts its card at 0 in full motion too.
        QCOMPARE(AlertFrame(ripple, 0, false).cardStart(), 0.11);
        QCOMPARE(AlertFrame(ripple, 0, true).cardStart(), 0.0);
        QCOMPARE(AlertFrame(makeAlert(S::floodRich), 0, false).cardStart(), 0.0);
    }

    // The outline of every style at its first instant is the one it started from, velocities
    // included; a moving start carries on.
    void poseStartsWhereTheIslandWas()
    {
        // Larger than either idle outline and shrinking at 100 points a second, so it differs from
        // rest in all three sizes and in a velocity. Dropping any part of the starting outline
        // would show.
        IslandPose moving(520, 326, 30);
        moving.width.velocity = -100;
        for (const Geometry& g : geometries) {
            const IslandPose rest(g.W(), g.H(), 10);
            for (OrderStyle style : allStyles) {
                for (bool celebrates : {false, true}) {
                    const OrderAlert alert = makeAlert(style, celebrates);
                    const AlertFrame fromRest(alert, 0, false);
                    const AlertFrame fromMoving(alert, 0, false, moving);
                    // At time 0 no spring has run, so the comparison can be to the bit. Without a
                    // starting outline the frame must build the idle one itself from the notch
                    // size, with radius 10.
                    QVERIFY(samePose(fromRest.pose(g.notchWidth, g.notchHeight), rest));
                    QVERIFY(samePose(fromMoving.pose(g.notchWidth, g.notchHeight), moving));
                }
            }
        }
        const OrderAlert flood = makeAlert(S::floodRich);
        // Ten milliseconds in, the start must still have an effect. The width heads from 520 down
        // to 404 and so lies below 520, and it differs from a run begun at rest. Code that
        // returned the starting outline at time 0 and then sprang from rest would pass the loop
        // above and fail here.
        const IslandPose fromMoving = AlertFrame(flood, 0.01, false, moving).pose(160, 36);
        const IslandPose fromRest = AlertFrame(flood, 0.01, false).pose(160, 36);
        QVERIFY(fromMoving.width.value < 520);
        QVERIFY(fromMoving.width.value != fromRest.width.value);
        QVERIFY(fromMoving.height.velocity != fromRest.height.velocity);
    }

    // Steps kept from frame to frame give the outline a fresh integration gives, to the bit: frames
    // going forwards at 120 Hz and off it, going back, whole steps exactly, beyond the duration,
    // and the same steps then serving an alert that starts from elsewhere (another from-pose).
    void keptStepsGiveTheSamePose()
    {
        IslandPose moving(520, 326, 30);
        moving.width.velocity = -100;
        // The longest step the integration takes. Multiples of it land on the border between a
        // whole step that may be kept and a remainder that belongs to one frame alone.
        const double step = SpringCoordinate::longestStep;
        for (const Geometry& g : geometries) {
            for (OrderStyle style : allStyles) {
                const OrderAlert alert = makeAlert(style, style == S::ripple);
                const double end = duration(style);
                QList<double> instants;
                // Each instant is a product and not a running sum, so rounding does not build up,
                // and the list runs 0.1 s past the end.
                for (int i = 0; i * (1.0 / 120) < end + 0.1; ++i)
                    instants << i * (1.0 / 120);
                // The order matters, because what is kept after one instant is the starting point
                // for the next. After the forward run come the end, a jump back to the middle, an
                // instant off the 120 Hz grid, exactly 97 steps, the start, half a step, a time
                // before the start and infinity.
                instants << end << end / 2 << 1.0 / 60 + 0.0004 << 97 * step << 0.0 << 0.5 * step << -1.0 << inf;
                // One store serves both starting outlines of a style. When the second pass begins
                // it still holds steps integrated from rest, so the first moving frame shows
                // whether they are thrown away when the start changes.
                PoseSteps kept;
                for (const std::optional<IslandPose>& from : {std::optional<IslandPose>(), std::optional(moving)}) {
                    for (const double e : std::as_const(instants)) {
                        const AlertFrame f(alert, e, false, from);
                        // The call without a store integrates from the beginning each time and is
                        // the reference. Comparing bits is possible because both calls should go
                        // through the same sequence of steps; a store that kept a partial step
                        // would change that sequence.
                        const IslandPose fresh = f.pose(g.notchWidth, g.notchHeight);
                        const IslandPose again = f.pose(g.notchWidth, g.notchHeight, &kept);
                        QVERIFY2(samePose(again, fresh), QByteArray(g.name) + " style " + QByteArray::number(int(style)) + " at "
                                                            + QByteArray::number(e, 'g', 17) + ": " + describe(again)
                                                            + ", fresh " + describe(fresh));
                    }
                }
            }
        }
    }

    void ambientStylesKeepTheIdleOutline()
    {
        for (const Geometry& g : geometries) {
            const IslandPose rest(g.W(), g.H(), 10);
            for (OrderStyle style : {S::receipt, S::tally, S::swipe}) {
                const OrderAlert alert = makeAlert(style);
                const double c = collapseAt(style);
                // The samples lie on both sides of the collapse because folding springs an ambient
                // style from the idle outline to that same outline. That must not disturb it, so
                // the comparison uses no tolerance.
                for (double e : {0.5, c - 0.01, c, c + 0.3, duration(style)})
                    QCOMPARE(AlertFrame(alert, e, false).pose(g.notchWidth, g.notchHeight), rest);
            }
        }
    }

    void reducedPoseJumps_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<double>("e");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");  // on top of the notch's height
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("idle");
        auto row = [](const char* tag, OrderStyle style, double e, double w, double h, double r,
                      bool idle = false) {
            QTest::newRow(tag) << style << e << w << h << r << idle;
        };
        // The height is an offset, so this row expects 404 x 122 on the pill (36 + 86) and 404 x
        // 118 on the notch (32 + 86), both with radius 28.
        row("floodRich at 0", S::floodRich, 0, 404, 86, 28);
        row("floodRich before collapse", S::floodRich, 2.0999, 404, 86, 28);
        // With `idle` set, the width, height and radius columns are not read; the expectation is
        // built from the geometry. This row and the one before it place the jump at 2.1 s itself.
        row("floodRich at collapse", S::floodRich, 2.1, 0, 0, 10, true);
        row("tickerRich before collapse", S::tickerRich, 2.19, 440, 26, 16);
        row("tickerRich at collapse", S::tickerRich, 2.2, 0, 0, 10, true);
        row("ripple at 0", S::ripple, 0, 404, 86, 28);
        row("ripple at 0.05", S::ripple, 0.05, 404, 86, 28);
        row("split at 0", S::split, 0, 0, 0, 10, true);
        row("split at 0.5", S::split, 0.5, 0, 0, 10, true);
        row("split at 1.88", S::split, 1.88, 0, 0, 10, true);
        // Before the alert starts, reduced motion shows the idle outline and not the moving one
        // passed in.
        row("before the start", S::floodRich, -0.5, 0, 0, 10, true);
    }

    void reducedPoseJumps()
    {
        QFETCH(OrderStyle, style);
        QFETCH(double, e);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, radius);
        QFETCH(bool, idle);
        IslandPose moving(600, 200, 40);
        moving.height.velocity = 50;
        const OrderAlert alert = makeAlert(style);
        for (const Geometry& g : geometries) {
            // A jump has no velocity, and IslandPose built from three sizes is expected to compare
            // equal to the result, so a velocity carried over from `moving` should surface here as
            // well.
            const IslandPose expected = idle ? IslandPose(g.W(), g.H(), 10)
                                             : IslandPose(width, g.H() + height, radius);
            // The starting outline plays no part in reduced motion.
            const AlertFrame frame(alert, e, true, moving);
            QCOMPARE(frame.pose(g.notchWidth, g.notchHeight), expected);
        }
    }

    // Integrated outlines on the pill from rest, pinned to 1e-8.
    void poseRegression_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<double>("e");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("radius");
        auto row = [](const char* tag, OrderStyle style, double e, double w, double h, double r) {
            QTest::newRow(tag) << style << e << w << h << r;
        };
        // These numbers stand on their own, unlike outlineKeyframes, which gets its expected
        // values from IslandPose::advanced and so moves along with any change in the spring. A
        // change in step length or spring formula shows up here first. At 0.3 s the width is
        // 402.26 on its way to 404; at 2.3 s, 0.2 s after the fold, it is 358.05 on its way back
        // to 352.
        row("floodRich at 0.1", S::floodRich, 0.1, 375.140127649, 74.270211112, 18.010044186);
        row("floodRich at 0.3", S::floodRich, 0.3, 402.257773829, 119.118625948, 27.39692171);
        row("floodRich at 2.3", S::floodRich, 2.3, 358.051223716, 46.007793068, 12.094654363);
        row("tickerRich at 0.3", S::tickerRich, 0.3, 439.959984847, 61.988177341, 15.997271694);
        row("glowRich at 0.3", S::glowRich, 0.3, 402.958157047, 120.276952039, 27.639362055);
    }

    void poseRegression()
    {
        QFETCH(OrderStyle, style);
        QFETCH(double, e);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, radius);
        const OrderAlert alert = makeAlert(style);
        const IslandPose pose = AlertFrame(alert, e, false).pose(160, 36);
        QVERIFY2(std::fabs(pose.width.value - width) <= 1e-8, describe(pose));
        QVERIFY2(std::fabs(pose.height.value - height) <= 1e-8, describe(pose));
        QVERIFY2(std::fabs(pose.radius.value - radius) <= 1e-8, describe(pose));
    }

    // Every style's outline against its keyframes as the timeline's table lists them (targets,
    // start times, response and bounce, the celebrating bounce apart), sprung from the idle outline
    // segment by segment, at instants just after each keyframe starts, in its middle and just
    // before the next one; and in reduced motion, the jump to each target.
    void outlineKeyframes_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("celebrates");
        for (OrderStyle style : allStyles) {
            for (bool celebrates : {false, true})
                QTest::addRow("%s%s", id(style).toLatin1().constData(), celebrates ? " celebrating" : "")
                    << style << celebrates;
        }
    }

    void outlineKeyframes()
    {
        QFETCH(OrderStyle, style);
        QFETCH(bool, celebrates);
        // One spring segment: from `start` on, the outline heads for this target until the next
        // key takes over.
        struct Key {
            double start;
            double width;   // added to W unless `absolute`
            bool absolute;
            double height;  // added to H
            double radius;
            double response;
            double bounce;
        };
        const auto b = [celebrates](double plain, double celebrating) { return celebrates ? celebrating : plain; };
        QList<Key> keys;
        switch (style) {
        case S::flood:
        case S::floodWeb:
        case S::floodRich: keys = {{0, 404, true, 86, 28, 0.45, b(0.12, 0.22)}}; break;
        case S::glow:
        case S::coin:
        case S::glowRich: keys = {{0, 404, true, 86, 28, 0.5, b(0.2, 0.2 + 0.1)}}; break;
        // Ripple has two segments. On the pill it swells towards 377 x 44 with radius 16, and at
        // 0.11 s, wherever it has got to, it turns towards the card at 404 x 122.
        case S::ripple: keys = {{0, 25, false, 8, 16, 0.28, 0.35}, {0.11, 404, true, 86, 28, 0.45, b(0.15, 0.25)}}; break;
        case S::ticker: keys = {{0, 520, true, 0, 10, 0.42, 0.18}}; break;
        case S::stack: keys = {{0, 404, true, 116, 28, 0.45, b(0, 0.1)}}; break;
        case S::split:
            // Split swells twice, once as the pills leave and once as they return, and goes back
            // to the idle outline after each. On the pill the targets are 369 x 44, 352 x 36, 365
            // x 40 and 352 x 36. The last key is already the fold, so none is added below.
            keys = {{0, 17, false, 8, 16, 0.3, b(0.3, 0.4)},
                    {0.14, 0, false, 0, 10, 0.36, 0},
                    {1.87, 13, false, 4, 13, 0.28, 0.3},
                    {1.99, 0, false, 0, 10, 0.34, 0}};
            break;
        case S::spotlight: keys = {{0, 404, true, 86, 28, 0.42, b(0, 0.1)}}; break;
        case S::receipt:
        case S::tally:
        case S::swipe: break;
        case S::tickerWeb:
        case S::tickerRich: keys = {{0, 440, true, 26, 16, 0.42, b(0.18, 0.28)}}; break;
        case S::glowWeb: keys = {{0, 440, true, 8, 14, 0.45, b(0.12, 0.22)}}; break;
        }
        // The other styles all fold with the same spring at their own collapse time. For the
        // ambient styles this is the single key, a segment from the idle outline to itself.
        if (style != S::split)
            keys.append({collapseAt(style), 0, false, 0, 10, 0.34, 0});

        const OrderAlert alert = makeAlert(style, celebrates);
        for (const Geometry& g : geometries) {
            const auto target = [&g](const Key& k) {
                return IslandPose(k.absolute ? k.width : g.W() + k.width, g.H() + k.height, k.radius);
            };
            // Replays the keys up to `e`, each segment starting from the size and velocity the one
            // before left behind. For ripple at 0.15 s it advances 0.11 s towards the swell and
            // then 0.04 s towards the card. The end of a segment is cut at `e`, and keys that
            // start later are not reached.
            const auto expected = [&](double e) {
                IslandPose pose(g.W(), g.H(), 10);
                for (qsizetype i = 0; i < keys.size() && keys[i].start <= e; ++i) {
                    const double end = i + 1 < keys.size() ? std::min(keys[i + 1].start, e) : e;
                    pose = pose.advanced(target(keys[i]), end - keys[i].start, keys[i].response, keys[i].bounce);
                }
                return pose;
            };
            QList<double> instants{duration(style)};
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const double next = i + 1 < keys.size() ? keys[i + 1].start : duration(style);
                // Three samples per segment: shortly after the turn, where a wrong spring or start
                // time shows most, halfway, and 1 ms before the next key, where the segment has to
                // be still running. The last segment is taken to end with the alert.
                instants << keys[i].start + 0.04 << (keys[i].start + next) / 2 << next - 0.001;
            }
            for (const double e : std::as_const(instants)) {
                const IslandPose pose = AlertFrame(alert, e, false).pose(g.notchWidth, g.notchHeight);
                const IslandPose want = expected(e);
                const QByteArray what = QByteArray(g.name) + " at " + QByteArray::number(e) + ": " + describe(pose)
                    + ", expected " + describe(want);
                QVERIFY2(std::fabs(pose.width.value - want.width.value) <= 1e-9, what);
                QVERIFY2(std::fabs(pose.height.value - want.height.value) <= 1e-9, what);
                QVERIFY2(std::fabs(pose.radius.value - want.radius.value) <= 1e-9, what);
                // Velocities are large compared with positions while a spring moves, so this
                // tolerance is a thousand times wider than that for the sizes.
                QVERIFY2(std::fabs(pose.width.velocity - want.width.velocity) <= 1e-6, what);
            }

            // Reduced motion jumps to each keyframe's target; the ripple leaves out its swell and
            // opens at once, the split keeps the idle outline.
            QList<Key> reduced = keys;
            if (style == S::ripple) {
                reduced.removeFirst();
                reduced.first().start = 0;
            }
            if (style == S::split)
                reduced.clear();
            // The jump leaves the island at rest: even between two keys there is no velocity left
            // over.
            QCOMPARE(AlertFrame(alert, 0.5, true).pose(g.notchWidth, g.notchHeight).width.velocity, 0.0);
            for (qsizetype i = 0; i < reduced.size(); ++i) {
                // The last target must hold beyond the end of the alert, so its interval is
                // stretched by a second before the middle is taken.
                const double next = i + 1 < reduced.size() ? reduced[i + 1].start : duration(style) + 1;
                for (const double e : {reduced[i].start, (reduced[i].start + next) / 2})
                    QCOMPARE(AlertFrame(alert, e, true).pose(g.notchWidth, g.notchHeight), target(reduced[i]));
            }
            // Split has no keys left in reduced motion, so the loop above checks nothing for it.
            // These instants take its place; 1.95 s lies within the second swell of full motion,
            // which must not appear.
            if (reduced.isEmpty()) {
                for (const double e : {0.0, 1.0, 1.95, duration(style)})
                    QCOMPARE(AlertFrame(alert, e, true).pose(g.notchWidth, g.notchHeight), IslandPose(g.W(), g.H(), 10));
            }
        }
    }

    // Every style has settled on the idle outline by the end of its alert; past it, the outline
    // is the one at the end, however far past, and is answered at once.
    void poseEndsOnTheIdleOutline()
    {
        for (const Geometry& g : geometries) {
            for (OrderStyle style : allStyles) {
                for (bool celebrates : {false, true}) {
                    const OrderAlert alert = makeAlert(style, celebrates);
                    const IslandPose end = AlertFrame(alert, duration(style), false)
                                               .pose(g.notchWidth, g.notchHeight);
                    const QByteArray what = id(style).toLatin1() + " on the " + g.name + ": "
                        + describe(end);
                    // A spring only approaches its target, so the end is allowed a thousandth of a
                    // point. A duration cut too short after the fold would leave more than that
                    // and make the island jump when the alert goes.
                    QVERIFY2(std::fabs(end.width.value - g.W()) <= 1e-3, what);
                    QVERIFY2(std::fabs(end.height.value - g.H()) <= 1e-3, what);
                    QVERIFY2(std::fabs(end.radius.value - 10) <= 1e-3, what);
                    // Later times must give the pose of the end to the bit, although that pose is
                    // itself a hair off the idle outline. The time is thus held at the duration,
                    // and a huge or infinite one needs no further integration.
                    for (double e : {1e9, inf}) {
                        const IslandPose later = AlertFrame(alert, e, false)
                                                     .pose(g.notchWidth, g.notchHeight);
                        QVERIFY2(samePose(later, end), what);
                    }
                    // Slightly off the idle outline in each size, so returning the idle outline in
                    // place of the given start would fail. NaN counts as time 0 and minus infinity
                    // as before the start, and both leave the start as it is.
                    const IslandPose start(g.W() + 7, g.H() + 3, 12);
                    QVERIFY(samePose(AlertFrame(alert, notANumber, false, start)
                                         .pose(g.notchWidth, g.notchHeight), start));
                    QVERIFY(samePose(AlertFrame(alert, -inf, false, start)
                                         .pose(g.notchWidth, g.notchHeight), start));
                }
            }
        }
    }

    void floodRich_data()
    {
        Rows rows;
        const auto s = S::floodRich;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        // The card fades and grows from 0.06 s to 0.31 s while its blur is gone by 0.26 s. The
        // ends are compared exactly, since a clamped progress of 0 or 1 has to reach the plain
        // values.
        rows.add(s, p, 0.06, "cardOpacity", 0, Match::exact);
        rows.add(s, p, 0.31, "cardOpacity", 1, Match::exact);
        rows.add(s, p, 2.1, "cardOpacity", 1, Match::exact);
        // The expectation is a rounding leftover, about 4e-16. The comparison is near, so a clean
        // 0 would pass too; what counts is that the card is gone 0.15 s after the fold begins.
        rows.add(s, p, 2.25, "cardOpacity", 4.440892098500626e-16);
        rows.add(s, p, 0.06, "cardScale", 0.95, Match::exact);
        rows.add(s, p, 0.31, "cardScale", 1, Match::exact);
        rows.add(s, p, 0.06, "cardBlur", 2, Match::exact);
        rows.add(s, p, 0.26, "cardBlur", 0, Match::exact);
        rows.add(s, p, 0.02, "solidOpacity", 0, Match::exact);
        rows.add(s, p, 0.22, "solidOpacity", 1);
        rows.add(s, p, 2.25, "solidOpacity", 0);
        // This style is solid but shows its words on the card, so the solid text stays at 0 in
        // both modes, also while the solid fill itself is fully visible.
        rows.hold(s, p, {0, 0.5, 2.0, 2.2}, "solidTextOpacity", 0);
        rows.hold(s, r, {0.1, 1.0}, "solidTextOpacity", 0);
        rows.add(s, p, 0.22, "amount", 0, Match::exact);
        // 0.57 s is halfway between 0.22 and 0.92, the span of the count. An easing that leaves
        // 0.5 to the fourth power, 0.0625, still to go has covered 0.9375 of the way, and 129 x
        // 0.9375 = 120.9375.
        rows.add(s, p, 0.57, "amount", 120.9375);
        rows.hold(s, p, {0.92, 3.0}, "amount", 129);
        rows.hold(s, p, {0, 3.0}, "countTickAt", 0.3);
        rows.hold(s, p, {0, 3.0}, "tickAt", 0.3);
        rows.hold(s, r, {0, 3.0}, "countTickAt", 0.2);
        rows.hold(s, r, {0, 3.0}, "tickAt", 0.2);
        // The count does not bump for this style, even though a tick falls at 0.3 s; the scale
        // stays at 1 at the tick and after it.
        rows.hold(s, p, {0.3, 0.35, 0.5}, "countScale", 1);
    }
    void floodRich() { checkRow(); }

    void tickerAndGlowRich_data()
    {
        Rows rows;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        // The web twins behave as their rich styles in everything shown here.
        for (OrderStyle s : {S::tickerRich, S::tickerWeb}) {
            // The travel runs down from 1 to 0 between 0.12 s and 1.02 s, with 0.57 s as its
            // middle. In reduced motion it is 0 from the start, so the text stands in place at
            // once.
            rows.hold(s, p, {0, 0.12}, "marqueeTravel", 1);
            rows.add(s, p, 0.57, "marqueeTravel", 0.5);
            rows.hold(s, p, {1.02, 2.0}, "marqueeTravel", 0);
            rows.hold(s, r, {0, 0.57}, "marqueeTravel", 0);
            // The same 0.96598 returns wherever a sample falls halfway up such a rise: edgeGlow at
            // 0.21 s of 0.42 s, and solidTextOpacity at 0.35 s between 0.2 and 0.5 s.
            rows.add(s, p, 0.12, "marqueeOpacity", 0.9659837585107751);
            rows.add(s, p, 0.57, "marqueeOpacity", 1);
            rows.add(s, p, 2.2, "marqueeOpacity", 1, Match::exact);
            rows.add(s, p, 2.35, "marqueeOpacity", 0);
            rows.hold(s, p, {0, 3.0}, "countTickAt", 0.3);
        }
        for (OrderStyle s : {S::glowRich, S::glowWeb}) {
            rows.add(s, p, 0.12, "edgeOpacity", 0.9659837585107751);
            rows.add(s, p, 2.37, "edgeOpacity", 0);
            rows.add(s, p, 0, "edgeGlow", 0, Match::exact);
            rows.add(s, p, 0.21, "edgeGlow", 0.9659837585107751);
            rows.add(s, p, 0.42, "edgeGlow", 1);
            // After its peak of 1 at 0.42 s the glow settles at 0.6 and stays there. The value
            // comes out of an easing here, so near has to be given, as hold would compare exactly;
            // the constant 0.6 of reduced motion on the next line can be exact.
            rows.hold(s, p, {1.2, 2.22}, "edgeGlow", 0.6, Match::near);
            rows.hold(s, r, {0, 1.0, 3.0}, "edgeGlow", 0.6);
            // At 0.364 s the glow style is at its peak opacity, so that is the instant at which a
            // mix-up between the two kinds of glow would be largest.
            rows.hold(s, p, {0.364, 1.0}, "glowOpacity", 0);
        }
    }
    void tickerAndGlowRich() { checkRow(); }

    void receipt_data()
    {
        Rows rows;
        const auto s = S::receipt;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        rows.add(s, p, 0, "receiptReveal", 0, Match::exact);
        rows.add(s, p, 0.31, "receiptReveal", 0.5);
        rows.hold(s, p, {0.62, 1.5, 2.9}, "receiptReveal", 1);
        // Closing is the printing run backwards: it starts at 2.9 s, is halfway 0.31 s later and
        // ends at 2.9 + 0.62 = 3.52 s. One hundredth before the end a sliver of 0.001 is still
        // showing at full opacity, and at 3.52 s the opacity drops to 0 in one step.
        rows.add(s, p, 3.21, "receiptReveal", 0.4999999999999999);
        rows.add(s, p, 3.51, "receiptReveal", 0.0010201791434576446);
        rows.add(s, p, 3.51, "receiptOpacity", 1, Match::exact);
        rows.add(s, p, 3.52, "receiptReveal", 0);
        rows.add(s, p, 3.52, "receiptOpacity", 0, Match::exact);
        rows.add(s, p, 0, "receiptOpacity", 0, Match::exact);
        // Reduced motion swaps the roles. The receipt is fully revealed throughout, and opacity
        // does the work with a fade of 0.2 s at either end, halfway at 0.1 s and again at 3.0 s.
        rows.hold(s, r, {0, 1.0, 3.6}, "receiptReveal", 1);
        rows.add(s, r, 0.1, "receiptOpacity", 0.5);
        rows.add(s, r, 1.0, "receiptOpacity", 1, Match::exact);
        rows.add(s, r, 3.0, "receiptOpacity", 0.5);
        rows.add(s, r, 3.1, "receiptOpacity", 0, Match::exact);
        rows.hold(s, p, {0, 3.0}, "countTickAt", 0.62);
        rows.hold(s, r, {0, 3.0}, "countTickAt", 0.2);
    }
    void receipt() { checkRow(); }

    void feed()
    {
        // The feed changes formula at 0.15 and 0.85, so each joint is sampled on it and one double
        // to the outside. Both sides must give the same position, or the paper would jump there.
        const double below15 = std::nextafter(0.15, 0.0);
        const double above85 = std::nextafter(0.85, 1.0);
        QCOMPARE(AlertFrame::feed(0), 0.0);
        QCOMPARE(AlertFrame::feed(1), 1.0);
        // A speed that rises evenly over the first 0.15 covers half of that, 0.075. The whole way
        // is 0.075 + 0.7 + 0.075 = 0.85, and 0.075 / 0.85 = 0.0882. The far joint is 0.775 / 0.85
        // = 0.9118.
        QVERIFY(matches(AlertFrame::feed(0.15), 0.08823529411764706, Match::near));
        QVERIFY(matches(AlertFrame::feed(below15), 0.08823529411764706, Match::near));
        QVERIFY(matches(AlertFrame::feed(0.85), 0.911764705882353, Match::near));
        QVERIFY(matches(AlertFrame::feed(above85), 0.911764705882353, Match::near));
        QVERIFY(matches(AlertFrame::feed(0.5), 0.5, Match::near));
        double last = 0;
        // Symmetry about the middle makes the ramp at the end the mirror of the one at the start,
        // and the position must never step back from one sample to the next.
        for (int i = 0; i <= 100; ++i) {
            const double x = i / 100.0;
            QVERIFY2(matches(AlertFrame::feed(1 - x), 1 - AlertFrame::feed(x), Match::near),
                     QByteArray::number(x).constData());
            QVERIFY(AlertFrame::feed(x) >= last);
            last = AlertFrame::feed(x);
        }
        // The receipt rows and the joints above spell these two numbers out, so a change to either
        // constant has to fail here and lead to those rows.
        QCOMPARE(AlertFrame::printDuration, 0.62);
        QCOMPARE(AlertFrame::printRamp, 0.15);
    }

    void tally_data()
    {
        Rows rows;
        const auto s = S::tally;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        // The chip comes in between 0.1 s and 0.32 s, from 6 points off and 0.95 of its size, and
        // rests until 0.95 s. It then merges by 1.25 s, ending 30 points away at 0.9 of its size
        // and invisible.
        rows.add(s, p, 0.1, "chipOpacity", 0, Match::exact);
        rows.add(s, p, 0.1, "chipOffset", -6, Match::exact);
        rows.add(s, p, 0.1, "chipScale", 0.95, Match::exact);
        for (double e : {0.32, 0.95}) {
            rows.add(s, p, e, "chipOpacity", 1);
            rows.add(s, p, e, "chipOffset", 0);
            rows.add(s, p, e, "chipScale", 1);
        }
        rows.add(s, p, 1.25, "chipOpacity", 0, Match::exact);
        rows.add(s, p, 1.25, "chipOffset", -30, Match::exact);
        rows.add(s, p, 1.25, "chipScale", 0.9, Match::exact);
        // Without motion only opacity changes: in over the first 0.2 s and out between 1.2 s and
        // 1.4 s, with offset and scale left at rest.
        rows.add(s, r, 0.1, "chipOpacity", 0.5);
        rows.hold(s, r, {0.2, 0.7, 1.2}, "chipOpacity", 1);
        rows.add(s, r, 1.3, "chipOpacity", 0.49999999999999956);
        rows.add(s, r, 1.4, "chipOpacity", 0);
        rows.hold(s, r, {0.1, 1.3}, "chipOffset", 0);
        rows.hold(s, r, {0.1, 1.3}, "chipScale", 1);
        rows.hold(s, p, {0, 2.0}, "countTickAt", 1.05);
        rows.hold(s, p, {1.0, 1.05, 1.65, 2.0}, "countScale", 1);
        // The bump is the same for each style that has one, counted from its tick: the peak of
        // 1.35 comes 0.108 s later and it is over after 0.6 s. Here that is 1.05 + 0.108 = 1.158
        // and 1.65; ticker has 1.81, 1.918 and 2.41, and split 1.99, 2.098 and 2.59.
        rows.add(s, p, 1.158, "countScale", 1.3499999999999999);
        rows.hold(s, r, {1.05, 1.158}, "countScale", 1);
    }
    void tally() { checkRow(); }

    // Reduced motion on every card style: the full amount at once and a linear card fade.
    void reducedCards_data()
    {
        Rows rows;
        const Mode r = Mode::reduced;
        // The styles come from the getter table and the times from collapseAt, so the rows follow
        // both without a list of their own. Taking a style out of the cardOpacity set removes its
        // rows here without a failure.
        for (OrderStyle s : allStyles) {
            if (!getter(QStringLiteral("cardOpacity")).serves.contains(s))
                continue;
            const double c = collapseAt(s);
            rows.hold(s, r, {0, 0.1, c}, "amount", 129);
            rows.hold(s, r, {0, 0.26, c}, "cardScale", 1);
            rows.hold(s, r, {0, 0.26, c}, "cardBlur", 0);
            rows.hold(s, r, {0, 0.26, c}, "cardOffset", 0);
            rows.add(s, r, 0.1, "cardOpacity", 0.5);
            rows.add(s, r, 0.2, "cardOpacity", 1, Match::exact);
            // The fade out takes 0.2 s from the collapse on, as long as the fade in. In full
            // motion the card needs 0.15 s to go.
            rows.add(s, r, c + 0.1, "cardOpacity", 0.5);
            rows.add(s, r, c + 0.2, "cardOpacity", 0);
        }
    }
    void reducedCards() { checkRow(); }

    void previewStyles_data()
    {
        Rows rows;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        rows.hold(S::flood, p, {0, 0.359}, "floodOpacity", 1);
        rows.hold(S::flood, p, {0.493, 2.0}, "floodOpacity", 0);
        // In reduced motion the flood is a tint of 0.35 that holds until 0.08 s and then fades for
        // 0.2 s, so it stands at half, 0.175, at 0.18 s.
        rows.hold(S::flood, r, {0, 0.08}, "floodOpacity", 0.35);
        rows.add(S::flood, r, 0.18, "floodOpacity", 0.175);
        rows.add(S::flood, r, 0.28, "floodOpacity", 0);
        rows.add(S::flood, r, 1.0, "floodOpacity", 0, Match::exact);  // the fade holds at 0
        rows.add(S::flood, p, 0, "floodScale", 0.03, Match::exact);
        rows.hold(S::flood, p, {0.126, 1.0}, "floodScale", 1.1);
        // The card stays hidden while the flood still covers the island; the flood holds at full
        // until 0.359 s and the card is complete by 0.39 s.
        rows.hold(S::flood, p, {0, 0.3}, "cardOpacity", 0);
        rows.hold(S::flood, p, {0.39, 2.1}, "cardOpacity", 1);
        rows.add(S::flood, p, 2.25, "cardOpacity", 0);
        rows.add(S::flood, p, 0.2, "amount", 0, Match::exact);

        // Opacity and scale arrive at 1 together at 0.364 s, each a rounding error short of it.
        // From there they part: the opacity falls to 0 by 1.3 s while the scale grows on to 1.15.
        rows.add(S::glow, p, 0.364, "glowOpacity", 0.9999999999999996);
        rows.add(S::glow, p, 0.364, "glowScale", 0.9999999999999998);
        rows.add(S::glow, p, 1.3, "glowOpacity", 0);
        rows.hold(S::glow, p, {1.3, 2.0}, "glowScale", 1.15, Match::near);
        rows.add(S::glow, r, 0.135, "glowOpacity", 0.25);
        // The exact match needs the very double at which the rise ends, which is why the instant
        // is written as the product and not as a rounded literal. Half of that time, 0.135 s,
        // gives half the opacity.
        rows.add(S::glow, r, 0.9 * 0.3, "glowOpacity", 0.5, Match::exact);
        rows.add(S::glow, r, 0.9, "glowOpacity", 0);
        rows.hold(S::glow, r, {0.1, 0.5}, "glowScale", 1);

        rows.hold(S::ticker, p, {0, 3.0}, "countTickAt", 1.61 + 0.2);
        rows.add(S::ticker, p, 1.918, "countScale", 1.3499999999999999);
        rows.hold(S::ticker, p, {1.8, 2.41}, "countScale", 1);

        rows.add(S::swipe, p, 0.21, "swipe.from", 0, Match::exact);
        // In the first 0.42 s the leading end runs from 0 to 1, and from 2.22 s the trailing end
        // follows it over the same time with the same easing. The middle of each, 0.21 s and 2.43
        // s, therefore gives the same 0.596.
        rows.add(S::swipe, p, 0.21, "swipe.to", 0.5959753704978956);
        rows.hold(S::swipe, p, {0.42, 2.22}, "swipe.from", 0);
        rows.hold(S::swipe, p, {0.42, 2.22}, "swipe.to", 1);
        rows.add(S::swipe, p, 2.43, "swipe.from", 0.5959753704978956);
        rows.add(S::swipe, p, 2.43, "swipe.to", 1, Match::exact);
        rows.hold(S::swipe, r, {0, 1.0, 3.0}, "swipe.from", 0);
        rows.hold(S::swipe, r, {0, 1.0, 3.0}, "swipe.to", 1);
        // In full motion the span alone brings the swipe in and takes it out. Reduced motion keeps
        // the full span and fades it instead.
        rows.hold(S::swipe, p, {0, 3.0}, "swipeOpacity", 1);
        rows.add(S::swipe, r, 0.1, "swipeOpacity", 0.5);
        rows.hold(S::swipe, p, {0, 3.0}, "countTickAt", 0.42);

        rows.add(S::floodWeb, p, 0.2, "solidTextOpacity", 0, Match::exact);
        rows.add(S::floodWeb, p, 0.35, "solidTextOpacity", 0.9659837585107751);
        rows.add(S::floodWeb, p, 0.5, "solidTextOpacity", 1);
        rows.add(S::floodWeb, p, 2.25, "solidTextOpacity", 0);
        rows.add(S::floodWeb, r, 0.1, "solidTextOpacity", 0.5);
        rows.add(S::floodWeb, p, 0.22, "solidOpacity", 1);
    }
    void previewStyles() { checkRow(); }

    void neverShownStyles_data()
    {
        Rows rows;
        const Mode p = Mode::plain;
        const Mode r = Mode::reduced;
        const Mode c = Mode::celebrating;
        // The card starts from 30 points off and slightly too large and has settled by 0.88 s.
        rows.add(S::stack, p, 0.26, "cardOffset", -30, Match::exact);
        rows.add(S::stack, p, 0.26, "cardScale", 1.04, Match::exact);
        rows.hold(S::stack, p, {0.88, 1.5}, "cardOffset", 0);
        rows.hold(S::stack, p, {0.88, 1.5}, "cardScale", 1);

        // Coin is the style in these tables whose two ticks fall apart in full motion, with the
        // count 0.16 s ahead of the other. In reduced motion they coincide, and the long literal
        // is there because hold compares exactly.
        rows.hold(S::coin, p, {0, 3.0}, "countTickAt", 2.14);
        rows.hold(S::coin, p, {0, 3.0}, "tickAt", 2.3);
        rows.hold(S::coin, r, {0, 3.0}, "countTickAt", 1.8800000000000001);
        rows.hold(S::coin, r, {0, 3.0}, "tickAt", 1.8800000000000001);
        rows.add(S::coin, p, 1.5, "coinOpacity", OrderCurve::out(0.5));
        rows.add(S::coin, p, 2.18, "coinOpacity", 0);
        rows.add(S::coin, r, 1.5, "coinOpacity", 0, Match::exact);

        // The last double before the tick must leave the scale untouched, so the bump cannot begin
        // early.
        rows.add(S::split, p, std::nextafter(1.99, 0.0), "countScale", 1, Match::exact);
        rows.add(S::split, p, 2.098, "countScale", 1.3499999999999999);
        rows.add(S::split, p, 2.59, "countScale", 1, Match::exact);
        // The first pill sets off at 0.14 s, so at 0.5 s its spring has run for 0.36 s, the first
        // argument. Celebrating raises only the bounce, from 0.2 to 0.3.
        rows.add(S::split, p, 0.5, "pillEntrance0", OrderCurve::spring(0.36, 0.46, 0.2, 0.65),
                 Match::exact);
        rows.add(S::split, c, 0.5, "pillEntrance0", OrderCurve::spring(0.36, 0.46, 0.3, 0.65),
                 Match::exact);
        // The second pill follows 0.04 s behind the first, so at 0.54 s it stands where the first
        // stood at 0.5 s. Subtracting the later start can round differently, so this row is near
        // and not exact. The opacity rows at 0.25 s and 0.29 s show the same delay.
        rows.add(S::split, c, 0.54, "pillEntrance1", OrderCurve::spring(0.36, 0.46, 0.3, 0.65),
                 Match::near);
        rows.hold(S::split, p, {0, 0.14}, "pillOpacity0", 0);
        rows.add(S::split, p, 0.25, "pillOpacity0", OrderCurve::out(0.5));
        rows.add(S::split, p, 0.29, "pillOpacity1", OrderCurve::out(0.5));
        rows.add(S::split, p, 1.94, "pillsOpacity", 0);
        rows.hold(S::split, p, {0.1, 0.14}, "pillsTravel", 1);  // not out yet
        rows.add(S::split, p, 1.0, "pillsTravel", 0, Match::exact);
        rows.add(S::split, p, 1.94, "pillsTravel", 1, Match::exact);  // merged
        rows.add(S::split, r, 0.1, "pillsOpacity", 0.5);
        rows.add(S::split, r, 1.0, "pillsTravel", 0, Match::exact);

        // The sweep runs from -280 to 280 between 0.24 s and 1.06 s. 0.65 s is its middle, and the
        // expectation there is put together from the curve instead of a pinned number.
        rows.add(S::spotlight, p, 0.24, "sheen0.x", -280, Match::exact);
        rows.add(S::spotlight, p, 1.06, "sheen0.x", 280);
        rows.add(S::spotlight, p, 0.65, "sheen0.x", -280 + 560 * OrderCurve::inOut(0.5));
        rows.add(S::spotlight, p, 0.65, "sheen0.opacity", 1, Match::exact);
        rows.add(S::spotlight, p, 0.24, "sheenOpacity", 0, Match::exact);
        rows.add(S::spotlight, p, 1.06, "sheenOpacity", 0);
        // The second sheen belongs to celebrating alerts; otherwise it waits unseen at its
        // starting place.
        rows.hold(S::spotlight, p, {0.3, 0.88}, "sheen1.x", -280);
        rows.hold(S::spotlight, p, {0.3, 0.88}, "sheen1.opacity", 0);
        // When celebrating, the first sheen is already across and invisible by 0.5 s, and the
        // second is halfway at 0.88 s with an opacity of 0.4.
        rows.hold(S::spotlight, c, {0.5, 0.9}, "sheen0.x", 280);
        rows.hold(S::spotlight, c, {0.5, 0.9}, "sheen0.opacity", 0);
        rows.add(S::spotlight, c, 0.88, "sheen1.x", -280 + 560 * OrderCurve::inOut(0.5));
        rows.add(S::spotlight, c, 0.88, "sheen1.opacity", 0.4);
        rows.hold(S::spotlight, r, {0.5, 0.9}, "sheen0.x", -280);
    }
    void neverShownStyles() { checkRow(); }

    // A getter that tests the style answers every other style with its neutral value, at every
    // instant, in every mode.
    void neutralForOtherStyles()
    {
        // The odd times come first, then steps of 0.05 s up to 4 s, fine enough to fall inside the
        // short phases of the other styles.
        std::vector<double> instants{-1, notANumber, inf, -inf, 1e9};
        for (int i = 0; i <= 80; ++i)
            instants.push_back(i * 0.05);
        for (const Getter& g : getters()) {
            if (g.serves.empty())
                continue;
            for (OrderStyle style : allStyles) {
                if (g.serves.contains(style))
                    continue;
                for (bool celebrates : {false, true}) {
                    const OrderAlert alert = makeAlert(style, celebrates);
                    for (bool reduced : {false, true}) {
                        for (double e : instants) {
                            const double value = g.read(AlertFrame(alert, e, reduced));
                            // The comparison is exact, and a NaN answer fails it, since NaN equals
                            // nothing. A neutral value reached by way of an easing could be off by
                            // a rounding error and would not do.
                            QVERIFY2(value == g.neutral,
                                     qPrintable(QStringLiteral("%1 of %2 at %3: %4")
                                                    .arg(QLatin1String(g.name), id(style))
                                                    .arg(e)
                                                    .arg(value)));
                        }
                    }
                }
            }
        }
    }

    // Times outside the alert's life: NaN reads as 0, −∞ as any time before the start and +∞ as
    // any time after the end, and every answer is finite.
    void nonFiniteElapsedTimes()
    {
        for (OrderStyle style : allStyles) {
            for (bool celebrates : {false, true}) {
                const OrderAlert alert = makeAlert(style, celebrates);
                for (bool reduced : {false, true}) {
                    const auto at = [&](double e) { return AlertFrame(alert, e, reduced); };
                    for (const Getter& g : getters()) {
                        const QByteArray what = id(style).toLatin1() + " " + g.name
                            + (reduced ? " reduced" : "") + (celebrates ? " celebrating" : "");
                        // Getters without a `serves` set are included here, so this is the check
                        // that covers the whole table at extreme times.
                        for (double e : {notANumber, inf, -inf, -1.0, 1e9})
                            QVERIFY2(std::isfinite(g.read(at(e))), what);
                        // Being finite is not enough: each odd time must give the answer of an
                        // ordinary one. A getter that clamps its own progress but lets a NaN
                        // through a comparison could return the end value where the start is due.
                        QVERIFY2(g.read(at(notANumber)) == g.read(at(0)), what);
                        QVERIFY2(g.read(at(-inf)) == g.read(at(-1)), what);
                        QVERIFY2(g.read(at(inf)) == g.read(at(1e9)), what);
                    }
                    QCOMPARE(at(notANumber).elapsed(), 0.0);
                    // The layout is chosen by comparing times, where a NaN would fall through to
                    // whichever branch comes last, so it is checked apart from the numbers.
                    QCOMPARE(at(notANumber).layout(), at(0).layout());
                    QCOMPARE(at(inf).layout(), AlertLayout::collapsed);
                    // After the end the new count is showing, and before the start the old total
                    // still is.
                    QCOMPARE(at(inf).showsPreviousCount(), false);
                    QCOMPARE(at(-inf).showsPreviousTotal(), true);
                    for (const Geometry& g : geometries) {
                        for (double e : {notANumber, inf, -inf, -1.0, 1e9}) {
                            // Velocities are checked along with the sizes below, because a
                            // non-finite velocity would spoil the next alert that starts from this
                            // outline.
                            const IslandPose pose = at(e).pose(g.notchWidth, g.notchHeight);
                            QVERIFY(std::isfinite(pose.width.value)
                                    && std::isfinite(pose.height.value)
                                    && std::isfinite(pose.radius.value));
                            QVERIFY(std::isfinite(pose.width.velocity)
                                    && std::isfinite(pose.height.velocity)
                                    && std::isfinite(pose.radius.velocity));
                        }
                    }
                }
            }
        }
    }
};

// Runs the slots with a core application and no display, as nothing here paints. The include that
// follows is needed because the class with Q_OBJECT is defined in a source file, so its generated
// code has to be compiled into this one.
QTEST_GUILESS_MAIN(AlertFrameTest)
#include "tst_alert_frame.moc"
