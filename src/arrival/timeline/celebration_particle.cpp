/*
 * Makes a burst of confetti and works out where each piece is at a given time. burst() draws the
 * start values from a generator with a constant seed, and sample() computes position, angle, flip
 * and opacity from those values and the time alone. No state passes from one sample to the next,
 * so frames may be skipped or evaluated in any order. toJson() and fromJson() carry the same start
 * values, with the colour range checked on the way in.
 */
#include "arrival/timeline/celebration_particle.h"

#include "service/strict_json.h"
#include "visual/money_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// The minimal standard multiplicative generator modulo 2³¹ − 1; the product stays below 2⁴⁵.
class Random {
public:
    double next()
    {
        // The modulus is prime and the seed is not a multiple of it, so the state never reaches 0
        // and the result lies strictly between 0 and 1. The first state is 7 · 16807 = 117649,
        // which gives about 0.000055.
        m_state = m_state * 16807 % modulus;
        return double(m_state) / double(modulus);
    }

private:
    static constexpr qint64 modulus = 2147483647;
    qint64 m_state = 7;
};

} // namespace

QJsonObject CelebrationParticle::toJson() const
{
    return {
        {"x"_L1, x},
        {"y"_L1, y},
        {"vx"_L1, vx},
        {"vy"_L1, vy},
        {"rotation"_L1, rotation},
        {"spin"_L1, spin},
        {"flip"_L1, flip},
        {"flipSpeed"_L1, flipSpeed},
        {"width"_L1, width},
        {"height"_L1, height},
        {"dot"_L1, dot},
        {"color"_L1, qint64(color)},
        {"delay"_L1, delay},
        {"life"_L1, life},
    };
}

CelebrationParticle CelebrationParticle::fromJson(const QJsonObject& object)
{
    const auto number = [&object](QLatin1StringView key) { return json::required<double>(object, key); };
    const qint64 color = json::required<qint64>(object, "color"_L1);
    // Checked while still 64 bits wide: the cast to quint32 below would wrap a value out of range
    // into some other colour.
    if (color < 0 || color > 0xFFFFFFFF) {
        DecodeError error(QStringLiteral("not a 0xRRGGBB colour"));
        error.prependKey("color"_L1);
        throw error;
    }
    CelebrationParticle piece;
    piece.x = number("x"_L1);
    piece.y = number("y"_L1);
    piece.vx = number("vx"_L1);
    piece.vy = number("vy"_L1);
    piece.rotation = number("rotation"_L1);
    piece.spin = number("spin"_L1);
    piece.flip = number("flip"_L1);
    piece.flipSpeed = number("flipSpeed"_L1);
    piece.width = number("width"_L1);
    piece.height = number("height"_L1);
    piece.dot = json::required<bool>(object, "dot"_L1);
    piece.color = quint32(color);
    piece.delay = number("delay"_L1);
    piece.life = number("life"_L1);
    return piece;
}

std::vector<CelebrationParticle> CelebrationParticle::burst(double width)
{
    return burst(width, MoneyPalette::current());
}

std::vector<CelebrationParticle> CelebrationParticle::burst(double width,
                                                            const MoneyPalette& palette)
{
    // Bright and white are listed twice, so each entry pair colours 16 of the 48 pieces, while mid
    // and confetti colour 8 each.
    const std::array<quint32, 6> colors{palette.bright, palette.mid,    0xFFFFFF,
                                        palette.confetti, palette.bright, 0xFFFFFF};
    // A 400 point island gives 176; a 300 point one would give 126 and is raised to 160.
    const double h = std::max(width * 0.5 - 24, 160.0);
    constexpr double turn = 2 * std::numbers::pi;
    Random random;
    std::vector<CelebrationParticle> pieces;
    pieces.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each piece uses up 14 draws whatever it needs, so adding, dropping or reordering draws
        // changes this piece and those after it.
        std::array<double, 15> u{};  // u[1] … u[14], drawn in order
        for (std::size_t j = 1; j < u.size(); ++j)
            u[j] = random.next();
        const double s = i % 2 == 0 ? -1 : 1;
        CelebrationParticle p;
        p.x = s * (h + 30 * u[3]);
        p.y = 24 + 10 * u[4];
        // The speed away from the centre lies between 200 · 0.55 = 110 and 520 points per second.
        p.vx = s * (200 + 320 * u[1]) * (0.55 + 0.45 * u[5]);
        p.vy = -60 - 200 * u[2] + 120 * u[6];
        p.rotation = turn * u[7];
        p.spin = 14 * (u[8] - 0.5);
        p.flip = turn * u[9];
        p.flipSpeed = 6 + 8 * u[10];
        p.width = 4 + 3 * u[11];
        p.height = 6 + 4 * u[12];
        p.dot = i % 4 == 0;
        p.color = colors[static_cast<std::size_t>(i % 6)];
        p.delay = 0.06 * u[13];
        p.life = 1.05 + 0.5 * u[14];
        pieces.push_back(p);
    }
    return pieces;
}

ParticleSample CelebrationParticle::sample(double t) const
{
    // A time that is not finite would carry infinities or NaN into the piece's transform.
    const bool finite = std::isfinite(t);
    const double d = finite ? t - delay : -1;
    const double a = std::max(d, 0.0);
    // This tends to 1 / 1.6 = 0.625, so a piece starting at 520 points per second drifts at most
    // 325 points sideways.
    const double k = (1 - std::exp(-1.6 * a)) / 1.6;  // distance factor under a drag of 1.6/s

    ParticleSample at;
    at.x = x + vx * k;
    at.y = y + vy * k + 350 * (a - k);  // gravity 560 pt/s² under the same drag: 560 / 1.6
    at.rotation = rotation + spin * a;
    // The floor of 0.15 keeps a strip visible as a sliver when it is edge-on.
    at.flip = std::max(std::fabs(std::cos(flip + flipSpeed * a)), 0.15);
    // Tests d, not a: the clamped a reads 0 during the delay, as if the piece had just started.
    if (d < 0 || d > life) {
        at.opacity = 0;
    } else {
        // Opacity rises over the first 6 % of the life and falls over the last 38 %: at p = 0.81
        // it is 0.19 / 0.38 = 0.5.
        const double p = a / life;
        if (p < 0.06)
            at.opacity = p / 0.06;
        else if (p > 0.62)
            at.opacity = std::max((1 - p) / 0.38, 0.0);
        else
            at.opacity = 1;
    }
    return at;
}

} // namespace trelbo
