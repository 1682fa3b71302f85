/*
 * Paints one sidebar entry and turns focus and keys into signals. The button neither selects
 * itself nor knows its neighbours: it emits focused() and stepped(), and its owner answers with
 * setSelected(), which changes the look, the Tab stop and the spoken description together.
 */
#include "app/settings/sidebar_button.h"

#include "app/controls/control_paint.h"
#include "model/texts.h"
#include "platform/drawing/symbols.h"
#include "visual/design_tokens.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <cmath>

namespace trelbo {

SidebarButton::SidebarButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    // An "&" in a title is a character, not a mnemonic: no shortcut, and read as shown.
    setShortcut(QKeySequence());
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the focus policy for an unselected entry from the start, which the member's default
    // value alone would not do.
    setSelected(false);
}

void SidebarButton::setSelected(bool selected)
{
    m_selected = selected;
    // Only the selected entry is a Tab stop; the arrow keys reach the others.
    setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    setAccessibleDescription(selected ? texts::settingsSelected.toString() : QString());
    update();
}

QSize SidebarButton::sizeHint() const
{
    // The fixed parts take 2 * 10 + 18 + 10 = 48. A title 50.3 wide makes 98.3, rounded up to 99
    // so that it is not elided for a fraction.
    const double width = 2 * padding + symbolSlot + spacing + DS::label().advance(text());
    return {int(std::ceil(width)), height};
}

void SidebarButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    Q_EMIT focused();
}

void SidebarButton::keyPressEvent(QKeyEvent* event)
{
    // The arrow keys are not passed on, because QAbstractButton would move the focus among sibling
    // buttons by itself. Space still reaches it and clicks.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        Q_EMIT stepped(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        Q_EMIT stepped(1);
        break;
    case Qt::Key_Home:
        Q_EMIT stepped(-2);
        break;
    case Qt::Key_End:
        Q_EMIT stepped(2);
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        // Returns before accept(), so a key the base class ignored can still travel on to the
        // parent.
        return;
    }
    event->accept();
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_selected)
        fillCapsule(painter, bounds, DS::surface2());

    const double middle = bounds.height() / 2;
    // In a height of 34 the slot spans 8 to 26 down and 10 to 28 across, so the title starts at
    // 38.
    const QRectF slot(padding, middle - symbolSlot / 2, symbolSlot, symbolSlot);
    Symbols::paint(painter, m_symbol, symbolSize, QFont::Normal, slot, m_selected ? DS::green() : DS::text2());

    const FontSpec font = DS::label();
    const double left = slot.right() + spacing;
    painter.setPen(m_selected ? DS::text() : DS::text2());
    font.draw(painter, QPointF(left, middle - font.height() / 2 + font.ascent()),
              font.elided(text(), bounds.width() - left - padding));
}

} // namespace trelbo
