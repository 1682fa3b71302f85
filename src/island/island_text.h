#pragma once

#include "platform/drawing/font_face.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace trelbo {

// One line of plain text laid out in its box once, when the island's content changes; frames then
// only draw it. Lines never wrap: a text too wide for its box is shrunk (by painter scale about its
// anchor, never by a smaller font, which Qt would round to whole pixels) down to its minimum
// factor, then cut at the end with "…".
struct TextRun {
    QString text;     // as drawn
    FontSpec font;
    QColor color;
    QRectF frame;     // the box; the line is centred in it vertically
    Qt::Alignment alignment = Qt::AlignLeft;  // AlignLeft, AlignHCenter or AlignRight
    double scale = 1; // about the anchor: the aligned edge (or centre) at the box's middle height
    bool strike = false;

    // The width as drawn.
    double width() const;
    // Where the drawn line lies: its width as drawn, the font's line height, both scaled.
    QRectF drawnRect() const;
};

// A piece of a line in its own font and colour.
struct Span {
    QString text;
    FontSpec font;
    QColor color;
};

// The font's line height: ascent and descent.
double lineHeight(const FontSpec& font);
// The same font with `tracking` points after every character.
FontSpec withTracking(const FontSpec& font, double tracking);

// `text` on one line in `frame`, shrunk by no more than `minimumScale` and then cut when it does
// not fit.
TextRun fitLine(const QString& text, const FontSpec& font, const QColor& color, const QRectF& frame,
                Qt::Alignment alignment = Qt::AlignLeft, double minimumScale = 1);
// At most `lines` lines broken between words, centred together in `frame` vertically and aligned
// left; the last one cut when the text goes on.
QList<TextRun> fitLines(const QString& text, const FontSpec& font, const QColor& color, const QRectF& frame,
                        int lines);
// Spans one after another from the left of `frame`; when they are too wide together, the span that
// crosses the edge is cut and those after it are left out.
QList<TextRun> fitSpans(const QList<Span>& spans, const QRectF& frame);

void paintText(QPainter& painter, const TextRun& run);

// A symbol, or the brand mark, drawn centred in a frame (orderGlyphSize tells the size it takes).
struct GlyphRun {
    QString name;
    double pointSize = 0;
    int weight = QFont::Normal;
    QRectF frame;
    QColor color;
};

void paintGlyph(QPainter& painter, const GlyphRun& glyph);

// Plain text as a tool tip must get it: shown as written, never read as markup.
QString plainToolTip(const QString& text);

} // namespace trelbo
