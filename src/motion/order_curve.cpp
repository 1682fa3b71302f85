/*
 * Evaluates easing curves and spring progress without keeping state between calls, apart from one
 * constant table. The Bézier easings share a bisection solver. Springs are simulated once, on
 * first use, into rows of samples; spring() then picks a row through springCurveIndex() and
 * interpolates between neighbouring samples.
 */
#include "motion/order_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace trelbo {

namespace {

using SpringTable = std::array<std::array<double, OrderCurve::springSampleCount>, 5>;

struct SampledSpring {
    double response;
    double bounce;
    double duration;
};

// Row order is fixed by springCurveIndex(), which returns positions in this list.
constexpr std::array<SampledSpring, 5> sampledSprings{{
    {0.42, 0.22, 0.62},
    {0.42, 0.32, 0.62},
    {0.46, 0.20, 0.65},
    {0.46, 0.30, 0.65},
    {0.32, 0.35, 0.52},
}};

// Simulates each spring at 1 ms steps (velocity first) and keeps 49 samples to four decimals; the
// last sample is exactly 1.
SpringTable buildSpringTable()
{
    SpringTable table{};
    for (std::size_t index = 0; index < sampledSprings.size(); ++index) {
        const SampledSpring& spring = sampledSprings[index];
        const double omega = 2 * std::numbers::pi / spring.response;
        const double k = omega * omega;
        const double c = std::sqrt(k) * 2 * (1 - spring.bounce);
        double x = 0;
        double v = 0;
        double t = 0;
        for (int j = 0; j < OrderCurve::springSampleCount; ++j) {
            const double ts = j * spring.duration / 48;
            // The state carries over between samples, so each is taken at the first step at or
            // after its time. With duration 0.62, sample 1 is due at about 0.01292 s and is read
            // after 13 steps.
            while (ts > t) {
                v = v + ((x - 1) * -k - c * v) * 0.001;
                x = x + v * 0.001;
                t = t + 0.001;
            }
            // Pinning the end to 1 lets spring() meet its constant 1 at the duration without a
            // jump.
            table[index][j] = j == 48 ? 1.0 : std::round(x * 10000) / 10000;
        }
    }
    return table;
}

const SpringTable& springTable()
{
    // A function-local static is built once, even when threads race to the first call.
    static const SpringTable table = buildSpringTable();
    return table;
}

} // namespace

double OrderCurve::progress(double t, double start, double duration)
{
    double q = (t - start) / duration;
    // The negated test also catches NaN, as from 0 / 0 when t equals start and duration is 0.
    if (!(q >= 0))
        q = 0;
    return std::min(q, 1.0);
}

double OrderCurve::bezier(double x, double x1, double y1, double x2, double y2)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    double lo = 0;
    double hi = 1;
    // Halving finds the right parameter only while the abscissa rises with m, which holds for x1
    // and x2 in [0, 1]. Sixteen rounds leave an interval of 1/65536.
    for (int i = 0; i < 16; ++i) {
        const double m = (lo + hi) / 2;
        const double xm = m * m * m + 3 * (1 - m) * (1 - m) * m * x1 + 3 * (1 - m) * m * m * x2;
        if (x > xm)
            lo = m;
        else
            hi = m;
    }
    const double u = (lo + hi) / 2;
    return u * u * u + 3 * (1 - u) * (1 - u) * u * y1 + 3 * (1 - u) * u * u * y2;
}

double OrderCurve::out(double x)
{
    return bezier(x, 0.23, 1, 0.32, 1);
}

double OrderCurve::inOut(double x)
{
    return bezier(x, 0.77, 0, 0.175, 1);
}

double OrderCurve::count(double x)
{
    // For x = 0.5 this gives 0.9375; beyond 1 the result falls again, reaching 0 at x = 2.
    const double r = 1 - x;
    return 1 - r * r * r * r;
}

int OrderCurve::springCurveIndex(double response, double bounce)
{
    // The comparison is exact, so a response that differs in its last bit lands on row 4.
    if (response == 0.42)
        return bounce > 0.3 ? 1 : 0;
    if (response == 0.46)
        return bounce > 0.25 ? 3 : 2;
    return 4;
}

double OrderCurve::springSample(int index, int j)
{
    // Neither index is checked; callers must stay within 0–4 and 0–48.
    return springTable()[static_cast<std::size_t>(index)][static_cast<std::size_t>(j)];
}

double OrderCurve::spring(double t, double response, double bounce, double duration)
{
    if (std::isnan(t) || std::isnan(duration) || t <= 0)
        return 0;
    // A zero or negative duration ends here too, so the division below has a positive divisor.
    if (t >= duration)
        return 1;
    const auto& s = springTable()[static_cast<std::size_t>(springCurveIndex(response, bounce))];
    const double f = t / duration * 48;
    // f lies in [0, 48) here; the clamp keeps the index on the table whatever the input.
    const int i = static_cast<int>(std::clamp(f, 0.0, 47.0));
    // At t = 0.1 of 0.62, f is about 7.74, so the result lies 74% of the way from sample 7 to 8.
    // Capping i at 47 keeps i + 1 on the last sample.
    return s[i] + (f - i) * (s[i + 1] - s[i]);
}

} // namespace trelbo
