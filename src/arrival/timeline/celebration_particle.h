#pragma once

#include <QJsonObject>
#include <QtGlobal>
#include <vector>

namespace trelbo {

struct MoneyPalette;

// Where a piece of confetti is at one instant: position, angle, flip (the share of its width
// facing the viewer) and opacity.
struct ParticleSample {
    double x = 0;
    double y = 0;
    double rotation = 0;
    double flip = 0;
    double opacity = 0;
    bool operator==(const ParticleSample&) const = default;
};

// One piece of confetti thrown out of the island's sides. Lengths in points, angles in radians,
// times in seconds; x from the island's vertical centre line, y from the top of the canvas, down.
struct CelebrationParticle {
    double x = 0;          // start position
    double y = 0;
    double vx = 0;         // start velocity (vy < 0 is upward)
    double vy = 0;
    double rotation = 0;   // start angle
    double spin = 0;       // angular speed
    double flip = 0;       // start phase of the flip
    double flipSpeed = 0;  // its speed
    double width = 0;      // size of a strip
    double height = 0;
    bool dot = false;      // a small circle, never flipped; otherwise a width × height strip
    quint32 color = 0;     // 0xRRGGBB
    double delay = 0;      // when the piece starts, after the burst's start
    double life = 0;       // how long it lives after its delay

    bool operator==(const CelebrationParticle&) const = default;

    // The piece as a JSON object keyed by the field names ("x", "vx", "flipSpeed", "dot", "color"
    // …), and back. Reading is strict: every key is required, numbers stay numbers, `dot` is a
    // boolean and `color` a whole number from 0 to 0xFFFFFFFF; anything else throws DecodeError.
    QJsonObject toJson() const;
    static CelebrationParticle fromJson(const QJsonObject& object);

    static constexpr int count = 48;

    // The pieces for an island `width` points wide, coloured from this run's palette. A fixed
    // seed makes every burst of one width the same.
    static std::vector<CelebrationParticle> burst(double width);
    static std::vector<CelebrationParticle> burst(double width, const MoneyPalette& palette);

    // The piece `t` seconds after the burst started, in closed form (drag, gravity, spin, flip,
    // fade). Before its delay, and for a time that is not finite, the piece rests at its start,
    // unseen.
    ParticleSample sample(double t) const;
};

} // namespace trelbo
