/*
 * Wraps and draws plain text with adjustable space between lines. Size hints, height for width and
 * painting all run the text through layOut, so the height reported for a width matches the lines
 * drawn at that width. Nothing is cached: each query builds a fresh layout from the current text
 * and font.
 */
#include "app/controls/text_block.h"

#include "app/controls/control_accessibility.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <cmath>

namespace trelbo {

namespace {

// Widest the block asks to be before a layout gives it a width.
constexpr double widestHintWidth = 420;
constexpr double narrowestWidth = 60;

// Works on its own copy, so text() and the accessible name keep the original newlines.
QString layoutText(QString text)
{
    // QTextLayout breaks lines only at the Unicode line separator.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

} // namespace

TextBlock::TextBlock(const QString& text, const FontSpec& font, const QColor& color, double lineSpacing, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color), m_lineSpacing(lineSpacing)
{
    installControlsAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

TextBlock::~TextBlock() = default;

void TextBlock::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // New text can change both width and height, unlike a new colour, which needs only a repaint.
    updateGeometry();
    update();
}

void TextBlock::setColor(const QColor& color)
{
    m_color = color;
    update();
}

double TextBlock::layOut(QTextLayout& layout, double width) const
{
    layout.setText(layoutText(m_text));
    layout.setFont(m_font.font());
    QTextOption option;
    // Breaks inside a word when the word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Spacing goes between lines, not before the first or after the last: three lines of 16
        // with a spacing of 3 give 54.
        if (!first)
            y += m_lineSpacing;
        first = false;
        // Keeps the line width positive even while the widget has no width.
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

double TextBlock::naturalWidth() const
{
    QTextLayout layout;
    // A width this large leaves only the text's own line breaks to end lines, so the widest line
    // gives the unwrapped width.
    layOut(layout, 1e6);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return width;
}

int TextBlock::heightForWidth(int width) const
{
    // A layout of empty text still yields one line, which would reserve a blank line's height.
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout;
    return int(std::ceil(layOut(layout, width)));
}

QSize TextBlock::sizeHint() const
{
    // Text 600 wide asks for 420 and the height it wraps to there; text 200 wide asks for just
    // 200.
    const int width = int(std::ceil(std::min(naturalWidth(), widestHintWidth)));
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    // As a wrapping QLabel: narrow, and as high as the text unwrapped; layouts ask for the height
    // at the width they give.
    const double natural = naturalWidth();
    return {int(std::ceil(std::min(natural, narrowestWidth))), heightForWidth(int(std::ceil(natural)))};
}

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    QTextLayout layout;
    layOut(layout, width());
    // The lines already carry their positions from layOut, so they are drawn from the origin.
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace trelbo
