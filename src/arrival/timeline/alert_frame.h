#pragma once

#include "model/order_alert.h"
#include "motion/island_pose.h"

#include <array>
#include <optional>

namespace trelbo {

// What the arrival surface shows at one instant, in the order of an alert's life.
enum class AlertLayout { collapsed, breath, card, stack, ticker, split };

// One sweeping sheen band: offset from the island's centre line (points) and opacity.
struct SheenBand {
    double x = 0;
    double opacity = 0;
    bool operator==(const SheenBand&) const = default;
};

// The two edges of the swipe band, as fractions of its track.
struct SwipeSpan {
    double from = 0;
    double to = 0;
    bool operator==(const SwipeSpan&) const = default;
};

// The spring steps of an alert's outline, one keyframe's each, kept from one frame of the alert to
// the next by whoever draws it (see AlertFrame::pose()).
struct PoseSteps {
    std::array<SpringSteps, 5> keyframes;
};

// One alert's timeline evaluated at one instant: the island's outline and the value of every
// element of every style. Each getter is a pure function of the alert's style and celebration,
// the elapsed seconds, the reduced-motion flag and the outline the alert started from, so a frame
// never depends on the frame rate. A frame is built for each render and dropped after it: it
// holds the alert by reference and allocates nothing.
//
// Times are seconds, lengths points. Elapsed times outside the alert's life are answered too: a
// NaN elapsed reads as 0, −∞ gives every start state and +∞ every end state.
class AlertFrame {
public:
    AlertFrame(const OrderAlert& alert, double elapsed, bool reduced,
               std::optional<IslandPose> initialPose = std::nullopt);

    const OrderAlert& alert() const { return m_alert; }
    double elapsed() const { return m_elapsed; }
    bool reduced() const { return m_reduced; }
    const std::optional<IslandPose>& initialPose() const { return m_initialPose; }

    // Style families.
    bool isAmbient() const;  // receipt, tally, swipe: they never open the island
    bool isWeb() const;      // the web and rich styles
    bool isSolid() const;    // floodWeb, floodRich
    bool isMarquee() const;  // tickerWeb, tickerRich
    bool isEdge() const;     // glowWeb, glowRich
    bool hasCard() const;    // whether the order card shows

    // (elapsed − start) / duration clamped to [0, 1], and the island's easing.
    double progress(double start, double duration) const;
    static double ease(double x);

    double cardStart() const;
    AlertLayout layout() const;

    // The island's outline for a notch (or pill) of this size: a chain of spring keyframes per
    // style, integrated from the alert's start on every call. Integration stops at the style's
    // duration, by which every outline has settled, so any elapsed time costs a bounded amount.
    // With `kept` (the same for every frame of one alert) the steps integrated for earlier frames
    // are taken again, not integrated anew; the pose is the same to the bit.
    IslandPose pose(double notchWidth, double notchHeight, PoseSteps* kept = nullptr) const;

    // The order card.
    double cardOpacity() const;
    double cardOffset() const;
    double cardScale() const;
    double cardBlur() const;
    double stackSpring() const;
    double deckOffset(int i) const;

    // Flood, glow and sheen behind or over the card. Only an alert of a style that shows the flood
    // (or the glow) ever gives it an opacity above 0.
    static bool showsFlood(OrderStyle style) { return style == OrderStyle::flood; }
    static bool showsGlow(OrderStyle style) { return style == OrderStyle::glow; }
    double floodOpacity() const;
    double floodScale() const;
    double glowOpacity() const;
    double glowScale() const;
    SheenBand sheen(int i) const;
    double sheenOpacity() const;

    // The amount counting up, and the moments the count and total take their new values.
    double countStart() const;
    double amount() const;
    double countTickAt() const;
    double tickAt() const;
    bool showsPreviousCount() const;
    bool showsPreviousTotal() const;
    double countScale() const;

    // The coin hopping into the count.
    double coinFlight() const;
    double coinOpacity() const;
    double coinScale() const;

    // The two pills of split.
    double pillOpacity(int i) const;
    double pillEntrance(int i) const;
    double pillExit() const;
    double pillsOpacity() const;
    double pillsTravel() const;

    // The receipt slip: printing out takes printDuration, a printRamp share of it accelerating and
    // as much decelerating; feed maps time to paper length at a constant speed between the ramps.
    static constexpr double printDuration = 0.62;
    static constexpr double printRamp = 0.15;
    static double feed(double x);
    double receiptReveal() const;
    double receiptOpacity() const;

    // The tally chip.
    double chipEnter() const;
    double chipMerge() const;
    double chipOpacity() const;
    double chipOffset() const;
    double chipScale() const;

    // The swipe band.
    SwipeSpan swipeSpan() const;
    double swipeOpacity() const;

    // The web styles: solid island, marquee and lit edge.
    double solidOpacity() const;
    double solidTextOpacity() const;
    double marqueeTravel() const;
    double marqueeOpacity() const;
    double edgeOpacity() const;
    double edgeGlow() const;

    // Confetti: when the burst starts and how wide the island is it leaves from.
    double burstAt() const;
    double burstWidth() const;

private:
    bool is(OrderStyle style) const { return m_alert.style == style; }
    bool isWideBar() const;
    double collapse() const;
    double outFade() const;
    double reducedFade() const;
    double webShown() const;

    const OrderAlert& m_alert;
    double m_elapsed;
    bool m_reduced;
    std::optional<IslandPose> m_initialPose;
};

} // namespace trelbo
