/*
 * Fits text into boxes and paints the result. The fit functions measure with the font's advance
 * and store the final text and scale in runs, so painting makes no layout decisions. TextRun's
 * measuring methods repeat the anchor rules of paintText(), and a change to one has to be made in
 * the other or the reported rectangle no longer matches what is drawn.
 */
#include "island/island_text.h"

#include "platform/drawing/symbols.h"
#include "visual/brand_mark.h"

#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace trelbo {

double TextRun::width() const
{
    return font.advance(text) * scale;
}

QRectF TextRun::drawnRect() const
{
    // The width is already scaled here, while paintText() measures unscaled and lets the painter
    // scale. A line wider than its box gives a rectangle that sticks out of it.
    const double w = width();
    const double h = lineHeight(font) * scale;
    double x = frame.left();
    if (alignment & Qt::AlignHCenter)
        x = frame.center().x() - w / 2;
    else if (alignment & Qt::AlignRight)
        x = frame.right() - w;
    return {x, frame.center().y() - h / 2, w, h};
}

double lineHeight(const FontSpec& font)
{
    return font.ascent() + font.descent();
}

FontSpec withTracking(const FontSpec& font, double tracking)
{
    // The new tracking replaces what the font had; it is not added to it.
    return FontSpec(font.family(), font.weight(), font.size(), font.tabular(), tracking);
}

TextRun fitLine(const QString& text, const FontSpec& font, const QColor& color, const QRectF& frame,
                Qt::Alignment alignment, double minimumScale)
{
    TextRun run{text, font, color, frame, alignment, 1, false};
    const double room = std::max(0.0, frame.width());
    const double natural = font.advance(text);
    if (natural <= room)
        return run;
    // The lower bound keeps the scale above zero for the division below.
    const double least = std::clamp(minimumScale, 0.01, 1.0);
    // A text 120 wide in a room of 90 gets scale 0.75. If the minimum is 0.8, it would still take
    // 96, so it is cut to 90 / 0.8 = 112.5 unscaled units, which draw as 90. With the default
    // minimum of 1 nothing shrinks and the text is cut at once.
    run.scale = std::max(least, room / natural);
    if (natural * run.scale > room)
        run.text = font.elided(text, room / run.scale);
    return run;
}

QList<TextRun> fitLines(const QString& text, const FontSpec& font, const QColor& color, const QRectF& frame,
                        int lines)
{
    const double room = frame.width();
    // Runs of spaces collapse to one, and a text of spaces alone yields no runs.
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QStringList broken;
    while (!words.isEmpty() && broken.size() < lines) {
        // The last permitted line takes all remaining words unmeasured; fitLine() cuts it later.
        if (broken.size() == lines - 1) {
            broken.append(words.join(u' '));
            break;
        }
        // The first word is taken without measuring, so each pass uses up a word. One wider than
        // the box stands alone and is cut by fitLine().
        QString line = words.takeFirst();
        while (!words.isEmpty() && font.advance(QString(line + u' ' + words.front())) <= room)
            line += u' ' + words.takeFirst();
        broken.append(line);
    }
    const double height = lineHeight(font);
    // Two lines of height 20 around a centre of 50 start at 30 and 50. Fewer lines than allowed
    // are still centred.
    double y = frame.center().y() - height * double(broken.size()) / 2;
    QList<TextRun> runs;
    for (const QString& line : broken) {
        runs.append(fitLine(line, font, color, QRectF(frame.left(), y, room, height)));
        y += height;
    }
    return runs;
}

QList<TextRun> fitSpans(const QList<Span>& spans, const QRectF& frame)
{
    QList<TextRun> runs;
    double x = frame.left();
    for (const Span& span : spans) {
        const double room = frame.right() - x;
        const double width = span.font.advance(span.text);
        if (width <= room) {
            runs.append({span.text, span.font, span.color, QRectF(x, frame.top(), width, frame.height())});
            x += width;
            continue;
        }
        // Spans are cut, never shrunk, so neighbours keep one size.
        const QString cut = span.font.elided(span.text, std::max(0.0, room));
        runs.append({cut, span.font, span.color, QRectF(x, frame.top(), std::max(0.0, room), frame.height())});
        break;
    }
    return runs;
}

void paintText(QPainter& painter, const TextRun& run)
{
    if (run.text.isEmpty())
        return;
    const double w = run.font.advance(run.text);
    double anchor = run.frame.left();
    double x = 0;
    if (run.alignment & Qt::AlignHCenter) {
        anchor = run.frame.center().x();
        x = -w / 2;
    } else if (run.alignment & Qt::AlignRight) {
        anchor = run.frame.right();
        x = -w;
    }
    const double ascent = run.font.ascent();
    // Centres ascent and descent about the anchor: with 12 and 4 the baseline lies 4 below it, and
    // the line reaches from 8 above to 8 below.
    const double baseline = (ascent - run.font.descent()) / 2;
    const QTransform saved = painter.worldTransform();
    // Moving to the anchor before scaling keeps the aligned edge or centre in place while the text
    // shrinks towards it.
    painter.translate(anchor, run.frame.center().y());
    if (run.scale != 1)
        painter.scale(run.scale, run.scale);
    painter.setPen(run.color);
    run.font.draw(painter, QPointF(x, baseline), run.text);
    if (run.strike) {
        // Through the middle of the lower-case letters, in the text's own colour.
        const double y = baseline - ascent * 0.3;
        painter.fillRect(QRectF(x, y - 0.5, w, 1), run.color);
    }
    // Only the transform is put back; the painter keeps the run's pen.
    painter.setWorldTransform(saved);
}

void paintGlyph(QPainter& painter, const GlyphRun& glyph)
{
    // The brand mark is drawn without the run's weight.
    if (glyph.name == BrandMark::name)
        paintOrderGlyph(painter, glyph.name, glyph.pointSize, glyph.frame, glyph.color);
    else
        Symbols::paint(painter, glyph.name, glyph.pointSize, glyph.weight, glyph.frame, glyph.color);
}

QString plainToolTip(const QString& text)
{
    // Escapes markup characters, so Qt's rich-text detection cannot interpret them, and lets long
    // text wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace trelbo
