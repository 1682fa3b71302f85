/*
 * Computes what an order alert looks like at one instant: from the alert, the elapsed seconds and
 * the reduced flag come opacities, scales, offsets, the counting amount and the island's outline.
 * Without PoseSteps no state is carried between calls, so frames can be asked for in any order.
 * Values are typically built from phases, a progress over a start and a duration put through an
 * easing curve, and many exit phases begin at collapse(). Predicates such as isWeb() and hasCard()
 * choose the formula, and a method that does not concern the alert's style gives 0 or a resting
 * value. The reduced flag swaps movement for plain fades.
 */
#include "arrival/timeline/alert_frame.h"

#include "motion/order_curve.h"
#include "visual/island_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trelbo {

namespace {

using S = OrderStyle;

// Constants derived from others are kept as the same double expressions, never as their printed
// decimals: the comparisons against elapsed times and the eased values depend on the last bit.
constexpr double rippleBreath = 0.11;
constexpr double rippleCardStart = rippleBreath + 0.06;  // 0.16999999999999998
constexpr double glowPeak = 1.3 * 0.28;                  // 0.36400000000000005
constexpr double glowFade = 1.3 - glowPeak;              // 0.9359999999999999
constexpr double reducedGlowPeak = 0.9 * 0.3;
constexpr double reducedGlowFade = 0.9 - reducedGlowPeak;

double out(double x)
{
    return OrderCurve::out(x);
}

double inOut(double x)
{
    return OrderCurve::inOut(x);
}

// One spring keyframe of the outline: from `start` on, the pose moves towards the target.
struct Keyframe {
    double start;
    double width;
    double height;
    double radius;
    double response;
    double bounce;
};

// A style's keyframes in time order; five places are more than any style needs.
struct Keyframes {
    // Sized from PoseSteps::keyframes because pose() uses one index for both arrays. add() does
    // not check the bound, so a style that needs more keyframes needs a larger array there first.
    // The longest list now is split's, with four.
    std::array<Keyframe, std::tuple_size_v<decltype(PoseSteps::keyframes)>> items{};
    std::size_t count = 0;

    void add(const Keyframe& keyframe) { items[count++] = keyframe; }
};

// W and H are the idle outline's size. Targets mix fixed widths with heights relative to H: with H
// = 32 a flood card opens to 404 by 118 and a stack to 404 by 148. The order of add() calls must
// follow the start times, since pose() takes the next keyframe's start as the end of the current
// one.
Keyframes keyframesOf(OrderStyle style, bool celebrates, bool reduced, double W, double H)
{
    Keyframes k;
    switch (style) {
    case S::flood:
    case S::floodWeb:
    case S::floodRich:
        k.add({0, 404, H + 86, 28, 0.45, celebrates ? 0.22 : 0.12});
        break;
    case S::glow:
    case S::coin:
    case S::glowRich:
        // Kept as a sum: as a double 0.2 + 0.1 is 0.30000000000000004, not the literal 0.3.
        k.add({0, 404, H + 86, 28, 0.5, celebrates ? 0.2 + 0.1 : 0.2});
        break;
    case S::ripple:
        if (!reduced)
            k.add({0, W + 25, H + 8, 16, 0.28, 0.35});
        // Without the reduced flag the small swell above runs for 0.11 s before this spring takes
        // over; with it there is no swell and the card outline starts at 0.
        k.add({reduced ? 0 : rippleBreath, 404, H + 86, 28, 0.45, celebrates ? 0.25 : 0.15});
        break;
    case S::ticker:
        k.add({0, 520, H, 10, 0.42, 0.18});
        break;
    case S::stack:
        k.add({0, 404, H + 116, 28, 0.45, celebrates ? 0.1 : 0});
        break;
    case S::split:
        if (reduced)
            return k;
        k.add({0, W + 17, H + 8, 16, 0.3, celebrates ? 0.4 : 0.3});
        k.add({0.14, W, H, 10, 0.36, 0});
        // A second small swell, begun while the pills are still on their way back (pillExit() ends
        // at 1.94). The idle keyframe at 1.99 coincides with the moment countTickAt() gives for
        // split.
        k.add({1.87, W + 13, H + 4, 13, 0.28, 0.3});
        k.add({1.99, W, H, 10, 0.34, 0});
        return k;  // split ends on its own idle keyframe
    case S::spotlight:
        k.add({0, 404, H + 86, 28, 0.42, celebrates ? 0.1 : 0});
        break;
    // These styles add no opening keyframe and get just the idle one below, so pose() keeps the
    // initial pose until collapse and then springs to idle.
    case S::receipt:
    case S::tally:
    case S::swipe:
        break;
    case S::tickerWeb:
    case S::tickerRich:
        k.add({0, 440, H + 26, 16, 0.42, celebrates ? 0.28 : 0.18});
        break;
    case S::glowWeb:
        k.add({0, 440, H + 8, 14, 0.45, celebrates ? 0.22 : 0.12});
        break;
    }
    k.add({collapseAt(style), W, H, 10, 0.34, 0});
    return k;
}

} // namespace

// A NaN time counts as 0. Every ordered comparison with NaN is false, so it would otherwise fall
// through the phase tests to their late branches. Negative and infinite times are kept as they
// are.
AlertFrame::AlertFrame(const OrderAlert& alert, double elapsed, bool reduced,
                       std::optional<IslandPose> initialPose)
    : m_alert(alert),
      m_elapsed(std::isnan(elapsed) ? 0 : elapsed),
      m_reduced(reduced),
      m_initialPose(initialPose)
{
}

bool AlertFrame::isAmbient() const
{
    return is(S::receipt) || is(S::tally) || is(S::swipe);
}

bool AlertFrame::isWeb() const
{
    return is(S::floodWeb) || is(S::tickerWeb) || is(S::glowWeb) || is(S::floodRich)
        || is(S::tickerRich) || is(S::glowRich);
}

bool AlertFrame::isSolid() const
{
    return is(S::floodWeb) || is(S::floodRich);
}

bool AlertFrame::isMarquee() const
{
    return is(S::tickerWeb) || is(S::tickerRich);
}

bool AlertFrame::isEdge() const
{
    return is(S::glowWeb) || is(S::glowRich);
}

bool AlertFrame::isWideBar() const
{
    return is(S::ticker) || is(S::tickerWeb) || is(S::tickerRich) || is(S::glowWeb);
}

bool AlertFrame::hasCard() const
{
    // Tested before the web styles: the ticker, the split pills and the three ambient styles show
    // no card, and of the web styles just the two below do.
    if (is(S::ticker) || is(S::split) || isAmbient())
        return false;
    if (isWeb())
        return is(S::floodRich) || is(S::glowRich);
    return true;
}

double AlertFrame::progress(double start, double duration) const
{
    return OrderCurve::progress(m_elapsed, start, duration);
}

double AlertFrame::ease(double x)
{
    return OrderCurve::out(x);
}

double AlertFrame::collapse() const
{
    return collapseAt(m_alert.style);
}

double AlertFrame::outFade() const
{
    return 1 - out(progress(collapse(), 0.15));
}

// The shared envelope for reduced alerts: fades in over the first 0.2 s and out over the 0.2 s
// after collapse. The two parts are multiplied, so no branch is needed for where one ends and the
// other begins.
double AlertFrame::reducedFade() const
{
    return progress(0, 0.2) * (1 - progress(collapse(), 0.2));
}

double AlertFrame::cardStart() const
{
    return is(S::ripple) && !m_reduced ? rippleBreath : 0;
}

AlertLayout AlertFrame::layout() const
{
    const double e = m_elapsed;
    // Split is handled first because it follows its own times instead of collapse(). Its breath
    // ends at 0.14, where its second outline keyframe starts, and its pills give way at 1.94, when
    // pillExit() is complete (1.7 + 0.24).
    if (is(S::split)) {
        if (e < (m_reduced ? 1.9 : 1.94))
            return e < 0.14 && !m_reduced ? AlertLayout::breath : AlertLayout::split;
        return AlertLayout::collapsed;
    }
    if (e >= collapse() || isAmbient())
        return AlertLayout::collapsed;
    if (is(S::ripple) && !m_reduced && e < rippleBreath)
        return AlertLayout::breath;
    if (isWideBar())
        return AlertLayout::ticker;
    return is(S::stack) ? AlertLayout::stack : AlertLayout::card;
}

// Replays the outline from the initial pose on every call, one spring segment per keyframe, each
// starting from the pose the previous one reached. For a ripple at 0.3 s that is the swell from 0
// to 0.11, then the card spring from 0.11 to 0.3. `kept` may be null; if given, its entry i serves
// keyframe i.
IslandPose AlertFrame::pose(double notchWidth, double notchHeight, PoseSteps* kept) const
{
    const double W = notchWidth + 2 * idleWingWidth;
    const double H = notchHeight;
    const Keyframes keyframes = keyframesOf(m_alert.style, m_alert.celebrates, m_reduced, W, H);

    if (m_reduced) {
        // Searches backwards for the latest keyframe that has started and jumps to its target
        // without a spring. If none has started, or the list is empty as for split, the idle
        // outline is returned.
        for (std::size_t i = keyframes.count; i-- > 0;) {
            const Keyframe& k = keyframes.items[i];
            if (k.start <= m_elapsed)
                return IslandPose(k.width, k.height, k.radius);
        }
        return IslandPose(W, H, 10);
    }

    // Every outline has settled by the style's duration: integrating further changes nothing
    // visible, and an unbounded elapsed time (a resume after sleep, a frozen alert) would cost
    // unbounded work in every frame.
    const double until = std::min(m_elapsed, duration(m_alert.style));
    IslandPose pose = m_initialPose.value_or(IslandPose(W, H, 10));
    for (std::size_t i = 0; i < keyframes.count; ++i) {
        const Keyframe& k = keyframes.items[i];
        if (k.start > until)
            break;
        const double end = i + 1 < keyframes.count ? std::min(keyframes.items[i + 1].start, until)
                                                    : until;
        const double length = end - k.start;
        // A keyframe that starts exactly at `until` has had no time to act. At elapsed 0 this
        // leaves the initial pose untouched.
        if (length <= 0)
            continue;
        const IslandPose target(k.width, k.height, k.radius);
        pose = kept != nullptr ? kept->keyframes[i].advanced(pose, target, length, k.response, k.bounce)
                               : pose.advanced(target, length, k.response, k.bounce);
    }
    return pose;
}

// The card.

double AlertFrame::cardOpacity() const
{
    if (!hasCard())
        return 0;
    if (m_reduced)
        return reducedFade();
    double entry;
    // The flood is still opaque until 0.359, so this short entry from 0.3 to 0.39 begins
    // underneath it and the card is there when the flood clears.
    if (is(S::flood))
        entry = progress(0.3, 0.09);
    else if (is(S::stack))
        entry = out(progress(0.26, 0.2));
    else if (is(S::ripple))
        entry = out(progress(rippleCardStart, 0.25));
    else
        entry = out(progress(0.06, 0.25));
    return entry * outFade();
}

double AlertFrame::stackSpring() const
{
    return OrderCurve::spring(m_elapsed - 0.26, 0.42, m_alert.celebrates ? 0.32 : 0.22, 0.62);
}

double AlertFrame::cardOffset() const
{
    if (m_reduced || !is(S::stack))
        return 0;
    return -30 * (1 - stackSpring());
}

double AlertFrame::cardScale() const
{
    if (m_reduced)
        return 1;
    if (is(S::stack))
        return 1.04 - 0.04 * stackSpring();
    const double s = is(S::ripple) ? rippleCardStart : 0.06;
    // Grows from 0.95 to 1 on entry and shrinks back to 0.95 in the 0.15 s after collapse, in step
    // with outFade().
    return 0.95 + 0.05 * out(progress(s, 0.25)) - 0.05 * out(progress(collapse(), 0.15));
}

double AlertFrame::cardBlur() const
{
    if (m_reduced)
        return 0;
    const double s = is(S::stack) ? 0.26 : is(S::ripple) ? rippleCardStart : 0.06;
    return 2 * (1 - out(progress(s, 0.2))) + 2 * out(progress(collapse(), 0.15));
}

// A push and return: the offset rises to 4 - i at q = 0.25 and falls back to 0 at q = 1, so card 0
// moves 4 and card 1 moves 3, 0.04 s later. Both branches give the same value at 0.25, which
// avoids a jump.
double AlertFrame::deckOffset(int i) const
{
    if (m_reduced)
        return 0;
    const double q = out(progress(0.41 + 0.04 * i, 0.42));
    return (4 - i) * (q < 0.25 ? 4 * q : (1 - q) / 0.75);
}

// Flood, glow and sheen.

double AlertFrame::floodOpacity() const
{
    if (!showsFlood(m_alert.style))
        return 0;
    if (m_reduced)
        return 0.35 * (1 - progress(0.08, 0.2));
    return 1 - out(progress(0.359, 0.134));
}

double AlertFrame::floodScale() const
{
    // Ends at 1.1 after 0.126 s, well before floodOpacity() starts to fade at 0.359.
    return m_reduced ? 1 : 0.03 + 1.07 * out(progress(0, 0.126));
}

double AlertFrame::glowOpacity() const
{
    if (!showsGlow(m_alert.style))
        return 0;
    if (m_reduced) {
        if (m_elapsed < reducedGlowPeak)
            return 0.5 * progress(0, reducedGlowPeak);
        return 0.5 * (1 - progress(reducedGlowPeak, reducedGlowFade));
    }
    // Rise and fall share glowPeak as their border, here and in glowScale(), so the glow is fully
    // opaque at full size at 0.364 s. It then swells to 1.15 while fading out until 1.3 s.
    if (m_elapsed < glowPeak)
        return out(progress(0, glowPeak));
    return 1 - out(progress(glowPeak, glowFade));
}

double AlertFrame::glowScale() const
{
    if (m_reduced)
        return 1;
    if (m_elapsed < glowPeak)
        return 0.4 + 0.6 * out(progress(0, glowPeak));
    return 1 + 0.15 * out(progress(glowPeak, glowFade));
}

// Band 0 sweeps from -280 to 280 with faded ends; band 1 appears just in celebrations, at 0.6 of
// the strength. A hidden band gets opacity 0 along with a parked position.
SheenBand AlertFrame::sheen(int i) const
{
    constexpr SheenBand hidden{-280, 0};
    if (!is(S::spotlight) || m_reduced)
        return hidden;
    const bool celebrates = m_alert.celebrates;
    if (i != 0) {
        if (!celebrates)
            return hidden;
        const double g = progress(0.5, 0.76);
        // Rises to 0.6 over the first quarter, then falls linearly to 0; at g = 0.25 both sides
        // give 0.6.
        const double opacity = g < 0.25 ? 0.6 * inOut(4 * g) : 0.6 * (1 - (g - 0.25) / 0.75);
        return {-280 + 560 * inOut(g), opacity};
    }
    // A celebration hands the sweep over to the second band half way.
    if (celebrates && m_elapsed >= 0.5)
        return {280, 0};
    const double g = progress(0.24, celebrates ? 0.76 : 0.82);
    double opacity = 1;
    if (g < 0.2)
        opacity = inOut(g / 0.2);
    else if (g > 0.8)
        opacity = 1 - inOut((g - 0.8) / 0.2);
    return {-280 + 560 * inOut(g), opacity};
}

double AlertFrame::sheenOpacity() const
{
    return sheen(0).opacity;
}

// Counts.

double AlertFrame::countStart() const
{
    switch (m_alert.style) {
    case S::flood:
        return 0.3;
    case S::ripple:
        return m_reduced ? 0.22 : 0.33;
    case S::ticker:
        return 0.16;
    case S::stack:
        return 0.41;
    case S::split:
        return 0.4;
    case S::spotlight:
        return m_reduced ? 0.22 : 0.24;
    default:
        return 0.22;
    }
}

double AlertFrame::amount() const
{
    const double value = m_alert.order.alertValue;
    if (m_reduced)
        return value;
    const bool quick = is(S::ticker) || is(S::stack) || is(S::split);
    // Counts up from countStart() for 0.65 or 0.7 s; a ticker, for example, reaches the full value
    // at 0.16 + 0.65 = 0.81 s. Reduced alerts show the full value from the start.
    return value * OrderCurve::count(progress(countStart(), quick ? 0.65 : 0.7));
}

// The instant the day's count switches to its new value; showsPreviousCount() compares strictly,
// so the new value already shows at this exact time. For coin it is 2.14, just before the flight
// ends at 2.18, while tickAt() holds the total back until 2.3.
double AlertFrame::countTickAt() const
{
    if (isWeb())
        return m_reduced ? 0.2 : 0.3;
    if (isAmbient()) {
        if (m_reduced)
            return 0.2;
        return is(S::receipt) ? 0.62 : is(S::tally) ? 1.05 : 0.42;
    }
    if (is(S::coin) && !m_reduced)
        return 2.14;
    if (is(S::split))
        return m_reduced ? 1.9 : 1.99;
    return collapse() + (is(S::ticker) ? 0.2 : 0.26);
}

double AlertFrame::tickAt() const
{
    return is(S::coin) && !m_reduced ? 2.3 : countTickAt();
}

bool AlertFrame::showsPreviousCount() const
{
    return m_elapsed < countTickAt();
}

bool AlertFrame::showsPreviousTotal() const
{
    return m_elapsed < tickAt();
}

double AlertFrame::countScale() const
{
    if (m_reduced || !(is(S::ticker) || is(S::coin) || is(S::split) || is(S::tally)))
        return 1;
    // The pop starts with the new count: up to 1.35 in 0.108 s, then a spring back over 0.492 s.
    // Together they make the 0.6 s limit, after which the scale is exactly 1.
    const double t = m_elapsed - countTickAt();
    if (t < 0 || t >= 0.6)
        return 1;
    if (t < 0.108)
        return 1 + 0.35 * out(t / 0.108);
    return 1.35 - 0.35 * OrderCurve::spring(t - 0.108, 0.32, 0.35, 0.492);
}

// Coin.

double AlertFrame::coinFlight() const
{
    return progress(1.62, 0.56);
}

double AlertFrame::coinOpacity() const
{
    if (!is(S::coin) || m_reduced)
        return 0;
    // The fade starts 85 percent into the flight (1.62 + 0.85 * 0.56 = 2.096) and lasts 0.084 s,
    // so the coin vanishes as coinFlight() completes at 2.18.
    const double f = m_elapsed < 2.096 ? 1 : 1 - progress(2.096, 0.084);
    return out(progress(1.42, 0.16)) * f;
}

double AlertFrame::coinScale() const
{
    if (m_elapsed < 1.62)
        return 0.95 + 0.05 * out(progress(1.42, 0.16));
    const double p = (m_elapsed - 1.62) / 0.56;
    if (p < 0.4)
        return 1 + 0.05 * out(p / 0.4);
    // Shrinks from 1.05 to 0.55. Here p comes straight from the elapsed time and keeps growing
    // after the flight, so the min() holds the final size.
    return 1.05 - 0.5 * inOut(std::min((p - 0.4) / 0.6, 1.0));
}

// Split pills.

double AlertFrame::pillOpacity(int i) const
{
    if (!is(S::split))
        return 0;
    if (m_reduced)
        return reducedFade();
    return out(progress(0.14 + 0.04 * i, 0.22)) * (1 - out(progress(collapse(), 0.24)));
}

double AlertFrame::pillEntrance(int i) const
{
    if (m_reduced)
        return 1;
    return OrderCurve::spring(m_elapsed - 0.14 - 0.04 * i, 0.46, m_alert.celebrates ? 0.3 : 0.2,
                              0.65);
}

double AlertFrame::pillExit() const
{
    return m_reduced ? 0 : out(progress(1.7, 0.24));
}

double AlertFrame::pillsOpacity() const
{
    return pillOpacity(0);
}

// 1 at the start, 0 when the pills are in place and back to 1 after the exit. It follows pill 0;
// pill 1 enters 0.04 s later in pillEntrance().
double AlertFrame::pillsTravel() const
{
    return (1 - pillEntrance(0)) + pillExit();
}

// Receipt slip.

double AlertFrame::feed(double x)
{
    const double v = 1 / 0.85;
    if (x < 0.15)
        return v * x * x / 0.3;
    if (x > 0.85)
        return 1 - v * (1 - x) * (1 - x) / 0.3;
    return v * (x - 0.075);
}

double AlertFrame::receiptReveal() const
{
    if (!is(S::receipt))
        return 0;
    if (m_reduced)
        return 1;
    // Feeds out from 0 and back in from collapse at the same pace, so the difference is the part
    // of the slip showing, from 0 to 1 and back to 0.
    return feed(progress(0, printDuration)) - feed(progress(collapse(), printDuration));
}

double AlertFrame::receiptOpacity() const
{
    if (!is(S::receipt))
        return 0;
    if (m_reduced)
        return reducedFade();
    return receiptReveal() > 0.001 ? 1 : 0;
}

// Tally chip.

double AlertFrame::chipEnter() const
{
    if (!is(S::tally))
        return 0;
    return m_reduced ? progress(0, 0.2) : out(progress(0.1, 0.22));
}

double AlertFrame::chipMerge() const
{
    if (!is(S::tally))
        return 0;
    return m_reduced ? progress(1.2, 0.2) : inOut(progress(0.95, 0.3));
}

double AlertFrame::chipOpacity() const
{
    return chipEnter() * (1 - chipMerge());
}

double AlertFrame::chipOffset() const
{
    if (m_reduced)
        return 0;
    // Comes in from -6 to 0 and, on merging, leaves to -30 while chipOpacity() fades it by the
    // same chipMerge() value.
    return -6 * (1 - chipEnter()) - 30 * chipMerge();
}

double AlertFrame::chipScale() const
{
    if (m_reduced)
        return 1;
    return (1 - 0.1 * chipMerge()) * (0.95 + 0.05 * chipEnter());
}

// Swipe band.

SwipeSpan AlertFrame::swipeSpan() const
{
    if (!is(S::swipe))
        return {0, 0};
    if (m_reduced)
        return {0, 1};
    // The end of the span runs from 0 to 1 first; the start follows from collapse with the same
    // easing, so the band empties in the direction it filled. Reduced alerts keep the full span
    // and leave the change to swipeOpacity().
    return {inOut(progress(collapse(), 0.42)), inOut(progress(0, 0.42))};
}

double AlertFrame::swipeOpacity() const
{
    if (!is(S::swipe))
        return 0;
    return m_reduced ? reducedFade() : 1;
}

// Web styles.

double AlertFrame::webShown() const
{
    if (!isWeb())
        return 0;
    if (m_reduced)
        return reducedFade();
    return out(progress(0.02, 0.2)) * outFade();
}

double AlertFrame::solidOpacity() const
{
    return isSolid() ? webShown() : 0;
}

double AlertFrame::solidTextOpacity() const
{
    if (!is(S::floodWeb))
        return 0;
    if (m_reduced)
        return webShown();
    return out(progress(0.2, 0.3)) * outFade();
}

// The share of the run-in still to go: 1 until 0.12 s, 0 from 1.02 s on. Reduced alerts are at
// rest from the start.
double AlertFrame::marqueeTravel() const
{
    if (!isMarquee() || m_reduced)
        return 0;
    return 1 - progress(0.12, 0.9);
}

double AlertFrame::marqueeOpacity() const
{
    return isMarquee() ? webShown() : 0;
}

double AlertFrame::edgeOpacity() const
{
    return isEdge() ? webShown() : 0;
}

double AlertFrame::edgeGlow() const
{
    if (!isEdge())
        return 0;
    if (m_reduced)
        return 0.6;
    const double x = m_elapsed / 1.2;
    if (x < 0)
        return 0;
    if (x < 0.35)
        return out(x / 0.35);
    // Settles from the peak at 0.42 s (0.35 * 1.2) to 0.6 at 1.2 s, the steady value reduced
    // alerts use. The min() keeps it there for later times.
    return 1 - 0.4 * out(std::min((x - 0.35) / 0.65, 1.0));
}

// Confetti.

double AlertFrame::burstAt() const
{
    return is(S::ticker) ? 0.2 : 0.14;
}

// For the ticker and the default these are the widths keyframesOf() opens the outline to, 520 and
// 404; a change there belongs here too.
double AlertFrame::burstWidth() const
{
    return is(S::ticker) ? 520 : is(S::split) ? 313 : 404;
}

} // namespace trelbo
