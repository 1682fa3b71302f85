/*
 * Interpolates a value along a curve, so that a retarget midway continues from the value showing
 * then.
 */
#include "island/timed_value.h"

namespace trelbo {

double TimedValue::valueAt(double time) const
{
    if (finishedAt(time))
        return to;
    return from + (to - from) * curve.valueAt(time - start);
}

void TimedValue::retarget(double target, double time, const TimingCurve& next)
{
    // Must come first: valueAt() still needs the old from, to, start and curve.
    from = valueAt(time);
    to = target;
    start = time;
    curve = next;
}

} // namespace trelbo
