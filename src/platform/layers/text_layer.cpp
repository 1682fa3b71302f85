/*
 * Draws one line of text and keeps its measured form in a cache. Setters whose value affects the
 * measurement drop the cache and then report a content change, while colour and alignment only
 * report the change. Painting and displayedString() both go through shown(), which measures again
 * after a drop or when the bounds have another width.
 */
#include "platform/layers/text_layer.h"

#include "platform/layers/layer_tree.h"

#include <QPainter>

namespace trelbo {

void TextLayer::setString(const QString& string)
{
    if (replaced(m_string, string))
        textChanged();
}

void TextLayer::setFont(const FontSpec& font)
{
    if (replaced(m_font, font))
        textChanged();
}

void TextLayer::setForegroundColor(const QColor& color)
{
    if (replaced(m_color, color))
        contentChanged();
}

void TextLayer::setAlignment(Qt::Alignment alignment)
{
    if (replaced(m_alignment, alignment))
        contentChanged();
}

void TextLayer::setTruncatesEnd(bool truncates)
{
    if (replaced(m_truncatesEnd, truncates))
        textChanged();
}

void TextLayer::textChanged()
{
    // With no width recorded, the next shown() measures again even if the bounds have not changed.
    m_shown.width = -1;
    contentChanged();
}

const TextLayer::Shown& TextLayer::shown() const
{
    const double width = bounds().width();
    if (m_shown.width != width) {
        m_shown.text = m_truncatesEnd ? m_font.elided(m_string, width) : m_string;
        m_shown.advance = m_font.advance(m_shown.text);
        m_shown.width = width;
    }
    return m_shown;
}

QString TextLayer::displayedString() const
{
    return shown().text;
}

void TextLayer::paintContent(QPainter& painter) const
{
    if (m_string.isEmpty() || !m_color.isValid() || m_color.alpha() == 0 || bounds().isEmpty())
        return;
    const Shown& text = shown();
    const QRectF b = bounds();
    double x = b.left();
    // With bounds 100 wide and an advance of 60, centring shifts x by 20 and right alignment by
    // 40. A wider text gets a negative shift, and the clip cuts it.
    if (m_alignment & Qt::AlignHCenter)
        x += (b.width() - text.advance) / 2;
    else if (m_alignment & Qt::AlignRight)
        x += b.width() - text.advance;
    painter.save();
    painter.setClipRect(b, Qt::IntersectClip);
    painter.setPen(m_color);
    m_font.draw(painter, QPointF(x, b.top() + m_font.ascent()), text.text);
    painter.restore();
}

QRectF TextLayer::contentRect() const
{
    return m_string.isEmpty() ? QRectF() : bounds();
}

int TextLayer::contentParts() const
{
    return m_string.isEmpty() ? 0 : 1;
}

} // namespace trelbo
