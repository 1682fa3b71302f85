#pragma once

#include "motion/timing_curve.h"

#include <QColor>

namespace trelbo {

// The island's and dashboard's colours and metrics. Colours are made once, at their first read;
// the greens follow this run's money palette.
class Tok {
public:
    Tok() = delete;

    static const QColor& green();
    static const QColor& greenBright();
    static const QColor& greenMid();
    static const QColor& greenDeep();
    static const QColor& red();
    static const QColor& redBright();
    static const QColor& text();
    static const QColor& textSecondary();
    static const QColor& textTertiary();
    static const QColor& surface();
    static const QColor& surfaceHover();
    static const QColor& divider();
    static const QColor& rowDivider();

    static constexpr double s1 = 4;
    static constexpr double s2 = 8;
    static constexpr double s3 = 12;
    static constexpr double s4 = 16;
    static constexpr double statsRadius = 18;
    static constexpr double panelInset = 24;
};

// The island's motion presets: a fast start that settles softly.
class Motion {
public:
    Motion() = delete;

    // The curve (0.23, 1), (0.32, 1) over `duration` seconds.
    static TimingCurve ease(double duration) { return {duration, 0.23, 1, 0.32, 1}; }
    // ease(0.12).
    static const TimingCurve& fast();
};

} // namespace trelbo
