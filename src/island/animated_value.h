#pragma once

#include "island/spring_value.h"
#include "island/timed_value.h"
#include "motion/timing_curve.h"

namespace trelbo {

// What stands in for the island's motion when the desktop asks to reduce it: a plain 0.2 s
// ease-out.
inline constexpr TimingCurve reducedEaseOut{0.2, 0, 0, 0.58, 1};

// How a value reaches a new target: at once, along a spring, or along a timing curve.
struct Transition {
    enum class Kind { immediate, spring, curve };
    Kind kind = Kind::immediate;
    double response = 0;  // spring, seconds
    double bounce = 0;    // spring
    TimingCurve curve;    // curve

    static Transition immediate() { return {}; }
    static Transition spring(double response, double bounce) { return {Kind::spring, response, bounce, {}}; }
    static Transition along(const TimingCurve& curve) { return {Kind::curve, 0, 0, curve}; }
};

// A number the island animates: it rests, follows a spring (stepped frame by frame) or follows a
// timing curve (read at any time). Whichever way it last moved, a new target starts from the value
// shown at that moment; a spring also keeps its velocity.
class AnimatedValue {
public:
    // `epsilon`: how close to its target, in offset and velocity, a spring lands.
    explicit AnimatedValue(double value = 0, double epsilon = 0.01);

    double target() const;
    // The value shown at `time`.
    double value(double time) const;
    bool moving(double time) const;

    // Heads for `target` from `time` on.
    void moveTo(double target, double time, const Transition& transition);
    // Rests on `value` at once, without velocity.
    void set(double value);
    // Steps a spring `step` seconds on; curves need no steps. True while still moving at `time`.
    bool advance(double step, double time);

private:
    enum class Mode { resting, spring, curve };
    Mode m_mode = Mode::resting;
    SpringValue m_spring;
    Transition m_transition;
    TimedValue m_timed;
    double m_epsilon;
};

} // namespace trelbo
