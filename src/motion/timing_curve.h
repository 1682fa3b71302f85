#pragma once

#include "motion/order_curve.h"

namespace trelbo {

// An animation that follows a cubic Bézier timing curve over a duration in seconds.
struct TimingCurve {
    double duration = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    bool operator==(const TimingCurve&) const = default;

    // The eased value for a progress in [0, 1] (exactly 0 and 1 outside it).
    double value(double progress) const { return OrderCurve::bezier(progress, x1, y1, x2, y2); }
    // The eased value `seconds` after the start.
    double valueAt(double seconds) const { return value(OrderCurve::progress(seconds, 0, duration)); }
};

} // namespace trelbo
