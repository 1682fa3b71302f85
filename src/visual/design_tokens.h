#pragma once

#include "platform/drawing/font_face.h"

#include <QColor>
#include <QPalette>

namespace trelbo {

// The design tokens of the windows (settings, setup guide, preview): a near-black background,
// light text in three strengths, translucent hairlines and the run's accent green. Colours are
// made once, at their first read; fonts anew at each read.
class DS {
public:
    DS() = delete;

    static const QColor& bg();
    static const QColor& sidebar();
    static const QColor& surface();
    static const QColor& surface2();
    static const QColor& line();
    static const QColor& lineStrong();
    static const QColor& text();
    static const QColor& text2();
    static const QColor& text3();
    static const QColor& onGreen();
    // The money palette's bright colour, the same as Tok::greenBright().
    static const QColor& green();
    static const QColor& amber();
    static const QColor& red();

    static constexpr double radiusControl = 12;
    static constexpr double radiusCard = 18;
    static constexpr double pagePadding = 32;
    static constexpr double sectionGap = 24;
    static constexpr double controlWidth = 220;

    static FontSpec title();
    static FontSpec section();
    static FontSpec body();
    static FontSpec label();
    static FontSpec caption();
    static FontSpec eyebrow();

    // A dark palette for the windows' widgets, made from the tokens.
    static QPalette palette();
};

} // namespace trelbo
