#pragma once

#include "motion/timing_curve.h"
#include "platform/drawing/font_face.h"

#include <QString>
#include <vector>

namespace trelbo {

// A line of text whose characters roll when it changes: the island's total.
//
// Each grapheme has a slot, identified by its position. Where a new text has the same grapheme in
// a slot, it stays and only slides to its new place; where it differs, the old one leaves and the
// new one comes in (slots beyond the shorter text only come in or only leave). A digit (or any
// numeric character) comes in rising from 7 points below with its opacity going 0 → 1 and leaves
// rising 7 points up with 1 → 0; other characters, and every character with reduced motion, only
// fade. Everything, the slots' places and the line's width included, runs on Motion::ease(0.26),
// or on a 0.2 s ease-out with reduced motion. A change in the middle of a roll starts from what
// shows at that moment. The owner clips the line to its box.
class RollingText {
public:
    // One grapheme as drawn: its text, its left edge from the line's start, its vertical offset
    // (points, down positive) and its opacity.
    struct Glyph {
        QString text;
        double x = 0;
        double dy = 0;
        double alpha = 1;

        bool operator==(const Glyph&) const = default;
    };

    static constexpr double rise = 7;

    // The curve a roll runs on.
    static TimingCurve curve(bool reduced);

    const QString& text() const { return m_text; }
    const FontSpec& font() const { return m_font; }

    // Shows `text` at once.
    void set(const QString& text, const FontSpec& font);
    // Rolls to `text` from what shows at `time`; the same text and font change nothing.
    void roll(const QString& text, const FontSpec& font, double time, bool reduced);

    // The graphemes shown at `time`, those that have faded out left out.
    std::vector<Glyph> frameAt(double time) const;
    // The line's width at `time`.
    double widthAt(double time) const;
    bool moving(double time) const;
    // Forgets what has finished leaving by `time`.
    void settle(double time);

private:
    struct State {
        double x = 0;
        double dy = 0;
        double alpha = 0;
    };
    struct Piece {
        QString text;
        int slot = 0;
        State from;
        State to;
        double start = 0;
        TimingCurve curve;

        bool leaving() const { return to.alpha == 0; }
        State at(double time) const;
        bool finishedAt(double time) const { return time - start >= curve.duration - 1e-9; }
    };

    bool widthFinishedAt(double time) const { return time - m_widthStart >= m_widthCurve.duration - 1e-9; }

    QString m_text;
    FontSpec m_font;
    std::vector<Piece> m_pieces;
    double m_widthFrom = 0;
    double m_widthTo = 0;
    double m_widthStart = 0;
    TimingCurve m_widthCurve;
};

} // namespace trelbo
