/*
 * Rolls one line of text into another with a list of pieces, each a grapheme with a state to start
 * from, a state to end in and a start time. set() replaces the list at once, while roll() builds a
 * new one from what the old pieces show at that moment. Frames and widths are computed from the
 * list without changing it, so the times passed in must all come from one clock. Pieces that have
 * faded out stay in the list until settle() or the next change removes them.
 */
#include "island/rolling_text.h"

#include "island/animated_value.h"
#include "visual/island_tokens.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>

namespace trelbo {

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The graphemes of a text with their left edges in a font.
struct Layout {
    QStringList graphemes;
    std::vector<double> x;
    double width = 0;
};

Layout layout(const QString& text, const FontSpec& font)
{
    Layout result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        result.graphemes.append(text.mid(from, at - from));
        // Each edge is the advance of the whole text before the grapheme, not a sum of single
        // advances, in keeping with how the total width is measured.
        result.x.push_back(font.advance(QStringView(text).left(from)));
        from = at;
    }
    result.width = font.advance(text);
    return result;
}

bool numeric(const QString& grapheme)
{
    // Read as code points, because a numeric character outside the basic plane takes two QChars.
    // The first code point decides for the whole grapheme.
    const QList<uint> scalars = grapheme.toUcs4();
    return !scalars.isEmpty() && QChar::isNumber(char32_t(scalars.front()));
}

} // namespace

TimingCurve RollingText::curve(bool reduced)
{
    return reduced ? reducedEaseOut : Motion::ease(0.26);
}

RollingText::State RollingText::Piece::at(double time) const
{
    // Returns the exact end state, so a piece that leaves really reaches an opacity of 0 and
    // frameAt() drops it.
    if (finishedAt(time))
        return to;
    const double t = curve.valueAt(time - start);
    return {lerp(from.x, to.x, t), lerp(from.dy, to.dy, t), lerp(from.alpha, to.alpha, t)};
}

void RollingText::set(const QString& text, const FontSpec& font)
{
    m_text = text;
    m_font = font;
    const Layout now = layout(text, font);
    m_pieces.clear();
    for (qsizetype i = 0; i < now.graphemes.size(); ++i) {
        const State still{now.x[std::size_t(i)], 0, 1};
        m_pieces.push_back({now.graphemes[i], int(i), still, still, 0, {}});
    }
    m_widthFrom = m_widthTo = now.width;
    m_widthCurve = {};
}

// The first pass decides which old pieces stay and which leave; the second brings in a piece for
// each slot not kept. From "$99" to "$100" the "$" stays, both nines leave upwards, and "1", "0"
// and "0" come in from below, the last in a slot that had no predecessor.
void RollingText::roll(const QString& text, const FontSpec& font, double time, bool reduced)
{
    if (text == m_text && font == m_font)
        return;
    const TimingCurve along = curve(reduced);
    const Layout now = layout(text, font);
    const qsizetype count = now.graphemes.size();
    std::vector<Piece> next;
    std::vector<bool> kept(std::size_t(count), false);
    std::vector<std::optional<double>> oldX(static_cast<std::size_t>(count));
    for (const Piece& piece : m_pieces) {
        const State shown = piece.at(time);
        if (piece.leaving()) {
            // Already on its way out: it goes on as it was.
            if (!piece.finishedAt(time))
                next.push_back(piece);
            continue;
        }
        const bool inNew = piece.slot < count;
        // Remembers where the slot shows now, so the new grapheme starts there and slides along
        // with the one it replaces.
        if (inNew)
            oldX[std::size_t(piece.slot)] = shown.x;
        if (inNew && now.graphemes[piece.slot] == piece.text) {
            // Starts from the state shown, not the old end state, so a piece caught halfway in
            // goes on without a jump.
            next.push_back({piece.text, piece.slot, shown, {now.x[std::size_t(piece.slot)], 0, 1}, time, along});
            kept[std::size_t(piece.slot)] = true;
            continue;
        }
        const bool rolls = !reduced && numeric(piece.text);
        // A leaving piece moves to its slot's new place, or stays where it is if the new text has
        // no such slot.
        const State gone{inNew ? now.x[std::size_t(piece.slot)] : shown.x, rolls ? -rise : shown.dy, 0};
        next.push_back({piece.text, piece.slot, shown, gone, time, along});
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (kept[std::size_t(i)])
            continue;
        const QString& grapheme = now.graphemes[i];
        const bool rolls = !reduced && numeric(grapheme);
        const double x = now.x[std::size_t(i)];
        const State from{oldX[std::size_t(i)].value_or(x), rolls ? rise : 0, 0};
        next.push_back({grapheme, int(i), from, {x, 0, 1}, time, along});
    }
    // In slot order, so that a frame lists the graphemes from left to right.
    std::stable_sort(next.begin(), next.end(), [](const Piece& a, const Piece& b) { return a.slot < b.slot; });
    // Has to be read before the fields below are overwritten, since widthAt() still works from the
    // old width and curve.
    m_widthFrom = widthAt(time);
    m_widthTo = now.width;
    m_widthStart = time;
    m_widthCurve = along;
    m_pieces = std::move(next);
    m_text = text;
    m_font = font;
}

std::vector<RollingText::Glyph> RollingText::frameAt(double time) const
{
    std::vector<Glyph> glyphs;
    glyphs.reserve(m_pieces.size());
    for (const Piece& piece : m_pieces) {
        const State shown = piece.at(time);
        if (shown.alpha > 0)
            glyphs.push_back({piece.text, shown.x, shown.dy, shown.alpha});
    }
    return glyphs;
}

double RollingText::widthAt(double time) const
{
    if (widthFinishedAt(time))
        return m_widthTo;
    return lerp(m_widthFrom, m_widthTo, m_widthCurve.valueAt(time - m_widthStart));
}

bool RollingText::moving(double time) const
{
    if (!widthFinishedAt(time))
        return true;
    return std::any_of(m_pieces.cbegin(), m_pieces.cend(), [&](const Piece& p) { return !p.finishedAt(time); });
}

void RollingText::settle(double time)
{
    std::erase_if(m_pieces, [&](const Piece& p) { return p.leaving() && p.finishedAt(time); });
}

} // namespace trelbo
