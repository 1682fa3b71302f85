#pragma once

namespace trelbo {

// The easing functions and pre-sampled springs of the arrival animation. Every function is pure
// and evaluated by a fixed procedure (plain bisection, fixed Euler steps), so results are the same
// bit for bit on every machine; the build keeps floating point strict for that reason.
class OrderCurve {
public:
    OrderCurve() = delete;

    // (t − start) / duration clamped to [0, 1]; a negative or NaN quotient gives 0.
    static double progress(double t, double start, double duration);

    // The cubic Bézier easing through (0, 0), (x1, y1), (x2, y2), (1, 1) at abscissa x: exactly 0 for
    // x ≤ 0 and 1 for x ≥ 1, else 16 bisection steps on the abscissa and the interval's midpoint.
    static double bezier(double x, double x1, double y1, double x2, double y2);

    // Fast start, soft landing: bezier(x, 0.23, 1, 0.32, 1).
    static double out(double x);
    // Slow start and end: bezier(x, 0.77, 0, 0.175, 1).
    static double inOut(double x);
    // 1 − (1 − x)⁴, not clamped.
    static double count(double x);

    // The normalised displacement 0 → 1 of a spring at time t, read from one of five sampled
    // curves chosen by response and bounce; `duration` maps t onto the samples. Exactly 0 for
    // t ≤ 0 and for a NaN time or duration, exactly 1 from t ≥ duration on.
    static double spring(double t, double response, double bounce, double duration);

    // The sampled curve for (response, bounce): 0 or 1 for response 0.42 (bounce above 0.3),
    // 2 or 3 for 0.46 (bounce above 0.25), 4 for any other response.
    static int springCurveIndex(double response, double bounce);
    // Sample j (0 … 48) of curve `index`.
    static double springSample(int index, int j);

    static constexpr int springSampleCount = 49;
};

} // namespace trelbo
