#pragma once

#include "motion/timing_curve.h"

namespace trelbo {

// A value moving from one number to another along a timing curve that starts at a given time.
struct TimedValue {
    double from = 0;
    double to = 0;
    double start = 0;   // seconds, on the caller's clock
    TimingCurve curve;  // a duration of 0 is there at once

    // Resting on `value`.
    static TimedValue at(double value) { return {value, value, 0, {}}; }

    // The value shown at `time`.
    double valueAt(double time) const;
    // Whether the curve has run its course by `time` (to the nanosecond: times are sums of steps).
    bool finishedAt(double time) const { return time - start >= curve.duration - 1e-9; }
    // Heads for `target` along `curve` from the value shown at `time`.
    void retarget(double target, double time, const TimingCurve& curve);
};

} // namespace trelbo
