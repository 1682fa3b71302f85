/*
 * Draws a capsule button holding either a title, with an arrow for some kinds, or a lone symbol.
 * The kind is the single source of style: styleFor supplies colours, padding, weight and arrow to
 * both measuring and painting. contentSize feeds the size hint and also the centring in
 * paintEvent, so the two must agree on what the content is. Clicks, focus and the pressed state
 * come from QAbstractButton.
 */
#include "app/controls/trelbo_button.h"

#include "app/controls/control_paint.h"
#include "platform/drawing/symbols.h"
#include "visual/design_tokens.h"

#include <QFocusEvent>
#include <QKeySequence>
#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr double titleSize = 13;
// The next kind's arrow: 12 points, bold.
constexpr double arrowSize = 12;

} // namespace

TrelboButtonStyle styleFor(TrelboButtonStyle::Kind kind)
{
    using Kind = TrelboButtonStyle::Kind;
    switch (kind) {
    case Kind::primary: return {DS::onGreen(), DS::green(), 16, InterWeight::bold, {}};
    case Kind::next: return {DS::onGreen(), DS::green(), 16, InterWeight::bold, u"arrow.right"};
    case Kind::secondary: return {DS::text(), DS::surface2(), 16, InterWeight::semibold, {}};
    case Kind::destructive: return {DS::red(), faded(DS::red(), 0.14), 16, InterWeight::semibold, {}};
    case Kind::quiet: return {DS::text2(), Qt::transparent, 4, InterWeight::semibold, {}};
    case Kind::chip: return {DS::text(), DS::surface2(), 16, InterWeight::semibold, {}};
    }
    // A value outside the enumeration gets the secondary style; the recursion ends there because
    // that kind has its own case.
    return styleFor(Kind::secondary);
}

TrelboButtonStyle::Kind chip(bool selected)
{
    // A selected chip takes the whole primary style, so its title turns from semibold to bold and
    // the button may grow wider.
    return selected ? TrelboButtonStyle::Kind::primary : TrelboButtonStyle::Kind::chip;
}

TrelboButton::TrelboButton(const QString& title, Kind kind, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(title);
}

// Leaves the text empty, which is how contentSize and paintEvent recognise a button that shows its
// symbol alone.
TrelboButton::TrelboButton(Kind kind, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TrelboButton::setKind(Kind kind)
{
    m_kind = kind;
    // Kinds differ in padding, weight and arrow, so the size can change along with the colours.
    updateGeometry();
    update();
}

// The base method is not virtual, so this one only hides it: a call through a QAbstractButton
// pointer would skip the steps below and keep the shortcut.
void TrelboButton::setText(const QString& title)
{
    QAbstractButton::setText(title);
    // QAbstractButton makes a shortcut of the character after an "&".
    setShortcut(QKeySequence());
    updateGeometry();
}

FontSpec TrelboButton::titleFont() const
{
    return inter(titleSize, styleFor(m_kind).weight);
}

QSizeF TrelboButton::contentSize() const
{
    const TrelboButtonStyle style = styleFor(m_kind);
    const FontSpec face = titleFont();
    if (text().isEmpty() && !m_symbol.isEmpty()) {
        // A symbol without a size counts as zero wide. The height still comes from the title font,
        // so symbol buttons stand as high as titled ones of the same weight.
        const QSizeF symbol = Symbols::size(m_symbol, titleSize).value_or(QSizeF());
        return {symbol.width(), face.height()};
    }
    double width = face.advance(text());
    if (!style.trailingSymbol.isEmpty())
        width += symbolSpacing + Symbols::size(style.trailingSymbol, arrowSize).value_or(QSizeF()).width();
    return {width, face.height()};
}

QSize TrelboButton::sizeHint() const
{
    const QSizeF content = contentSize();
    const double padding = styleFor(m_kind).horizontalPadding;
    // A title 40 wide with a padding of 16 asks for 72.
    return {int(std::ceil(content.width() + 2 * padding)), int(std::ceil(content.height() + 2 * verticalPadding))};
}

bool TrelboButton::hitButton(const QPoint& position) const
{
    const QRectF bounds(rect());
    // Limits clicks to the rounded shape, so the corners of the rectangle do not respond. Adding
    // half a unit tests the pixel's centre: pixel (0, 0) is tested at (0.5, 0.5).
    return continuousRoundedRect(bounds, bounds.height() / 2).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void TrelboButton::focusInEvent(QFocusEvent* event)
{
    // Remembers whether the keyboard brought the focus, since the ring is drawn only in that case.
    m_keyboardFocus = byKeyboard(event->reason());
    QAbstractButton::focusInEvent(event);
}

void TrelboButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void TrelboButton::paintEvent(QPaintEvent*)
{
    const TrelboButtonStyle style = styleFor(m_kind);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity);
    } else if (isDown()) {
        painter.setOpacity(pressedOpacity);
        // Moves the origin to the centre, scales, and moves it back; scaling alone would pull the
        // button towards its top left corner. hitButton uses the unscaled rectangle, so the
        // clickable area does not shrink with the drawing.
        painter.translate(bounds.center());
        painter.scale(pressedScale, pressedScale);
        painter.translate(-bounds.center());
    }
    fillCapsule(painter, bounds, style.fill);
    if (m_keyboardFocus && hasFocus())
        strokeFocusRing(painter, bounds);

    const FontSpec face = titleFont();
    const QSizeF content = contentSize();
    const double padding = style.horizontalPadding;
    // Centred; a button squeezed below its size keeps its padding and cuts its title.
    double left = std::max(padding, (bounds.width() - content.width()) / 2);
    const double middle = bounds.height() / 2;
    if (text().isEmpty() && !m_symbol.isEmpty()) {
        Symbols::paint(painter, m_symbol, titleSize, system(style.weight),
                       QRectF(left, 0, content.width(), bounds.height()), style.text);
        // With no title there is nothing left to draw.
        return;
    }
    double arrowWidth = 0;
    if (!style.trailingSymbol.isEmpty())
        arrowWidth = symbolSpacing + Symbols::size(style.trailingSymbol, arrowSize).value_or(QSizeF()).width();
    // The arrow's share comes off first, so a tight button shortens the title and keeps the arrow:
    // 100 wide with a padding of 16 and an arrow share of 20 leaves 48 for the title.
    const double room = bounds.width() - 2 * padding - arrowWidth;
    const QString title = face.elided(text(), room);
    painter.setPen(style.text);
    face.draw(painter, QPointF(left, middle - face.height() / 2 + face.ascent()), title);
    if (!style.trailingSymbol.isEmpty()) {
        // Measures the title as cut, not the full text, so the arrow follows directly after what
        // was drawn.
        left += face.advance(title) + symbolSpacing;
        const QSizeF arrow = Symbols::size(style.trailingSymbol, arrowSize).value_or(QSizeF());
        Symbols::paint(painter, style.trailingSymbol, arrowSize, QFont::Bold,
                       QRectF(left, middle - arrow.height() / 2, arrow.width(), arrow.height()), style.text);
    }
}

} // namespace trelbo
