#include "platform/drawing/font_face.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace trelbo {

namespace {

constexpr QChar ellipsis(0x2026);

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// The font actually handed to Qt and what it measures, in its own (possibly doubled) pixels.
struct FontSpec::Resolved {
    QFont font;
    QFontMetricsF metrics;
    double scale;      // drawing pixels per device-independent pixel: 1 or 2
    double digitCell;  // widest digit advance, in drawing pixels

    explicit Resolved(QFont f, double scale)
        : font(std::move(f)), metrics(font), scale(scale), digitCell(0)
    {
        for (char16_t d = u'0'; d <= u'9'; ++d)
            digitCell = std::max(digitCell, metrics.horizontalAdvance(QChar(d)));
    }

    // Advance in drawing pixels, digits in their cells when tabular.
    double advance(QStringView text, bool tabular) const
    {
        if (!tabular)
            return metrics.horizontalAdvance(text.toString());
        double width = 0;
        qsizetype runStart = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isAsciiDigit(text[i]))
                continue;
            if (i > runStart)
                width += metrics.horizontalAdvance(text.mid(runStart, i - runStart).toString());
            if (i < text.size())
                width += digitCell;
            runStart = i + 1;
        }
        return width;
    }
};

FontSpec::FontSpec(QString family, int weight, double size, bool tabular, double tracking)
    : m_family(std::move(family)), m_weight(weight), m_size(size), m_tabular(tabular),
      m_tracking(tracking)
{
}

bool FontSpec::operator==(const FontSpec& other) const
{
    return m_family == other.m_family && m_weight == other.m_weight && m_size == other.m_size
        && m_tabular == other.m_tabular && m_tracking == other.m_tracking;
}

const FontSpec::Resolved& FontSpec::resolved() const
{
    if (!m_resolved) {
        // Whole sizes draw as they are; anything else at twice the nearest half size.
        const double halves = std::isfinite(m_size) ? std::max(1.0, std::round(m_size * 2)) : 26.0;
        const bool whole = std::fmod(halves, 2) == 0;
        const double scale = whole ? 1 : 2;
        QFont font(m_family);
        font.setPixelSize(static_cast<int>(whole ? halves / 2 : halves));
        font.setWeight(static_cast<QFont::Weight>(std::clamp(m_weight, 100, 900)));
        font.setStyleStrategy(QFont::PreferAntialias);
        if (m_tracking != 0 && std::isfinite(m_tracking))
            font.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking * scale);
        m_resolved = std::make_shared<const Resolved>(font, scale);
    }
    return *m_resolved;
}

double FontSpec::ascent() const
{
    const Resolved& r = resolved();
    return r.metrics.ascent() / r.scale;
}

double FontSpec::descent() const
{
    const Resolved& r = resolved();
    return r.metrics.descent() / r.scale;
}

double FontSpec::advance(QStringView text) const
{
    const Resolved& r = resolved();
    return r.advance(text, m_tabular) / r.scale;
}

QString FontSpec::elided(const QString& text, double width) const
{
    if (advance(text) <= width)
        return text;
    // Grapheme boundaries, so that no cluster or surrogate pair is cut in half.
    QList<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts.append(at);
    // The longest prefix that fits with the ellipsis (the width grows with the prefix).
    qsizetype lo = 0;
    qsizetype hi = cuts.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (advance(QString(text.left(cuts[mid - 1]) + ellipsis)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return (lo == 0 ? QString() : text.left(cuts[lo - 1])) + ellipsis;
}

void FontSpec::draw(QPainter& painter, QPointF origin, QStringView text) const
{
    if (text.isEmpty())
        return;
    const Resolved& r = resolved();
    painter.setFont(r.font);
    const QTransform saved = painter.worldTransform();
    QPointF at = origin;
    if (r.scale != 1) {
        painter.setWorldTransform(QTransform(1 / r.scale, 0, 0, 1 / r.scale, origin.x(), origin.y()) * saved);
        at = QPointF(0, 0);
    }
    if (!m_tabular) {
        painter.drawText(at, text.toString());
    } else {
        qsizetype runStart = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isAsciiDigit(text[i]))
                continue;
            if (i > runStart) {
                const QString run = text.mid(runStart, i - runStart).toString();
                painter.drawText(at, run);
                at.rx() += r.metrics.horizontalAdvance(run);
            }
            if (i < text.size()) {
                const QString digit(text[i]);
                const double w = r.metrics.horizontalAdvance(digit);
                painter.drawText(QPointF(at.x() + (r.digitCell - w) / 2, at.y()), digit);
                at.rx() += r.digitCell;
            }
            runStart = i + 1;
        }
    }
    if (r.scale != 1)
        painter.setWorldTransform(saved);
}

QFont FontSpec::font() const
{
    QFont font = resolved().font;
    font.setPixelSize(std::max(1, static_cast<int>(std::round(m_size))));
    if (m_tracking != 0 && std::isfinite(m_tracking))
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking);
    return font;
}

} // namespace trelbo
