/*
 * Paints an on/off switch on top of QAbstractButton, which handles the clicks and holds the
 * checked state. The focus events record how focus arrived, and painting reads that along with the
 * enabled, checked and pressed states.
 */
#include "app/controls/switch_toggle.h"

#include "app/controls/control_paint.h"
#include "visual/design_tokens.h"

#include <QFocusEvent>
#include <QPainter>

namespace trelbo {

namespace {

constexpr double knobInset = 2;
constexpr double disabledOpacity = 0.4;
constexpr double offTrackOpacity = 0.2;

} // namespace

SwitchToggle::SwitchToggle(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchToggle::focusInEvent(QFocusEvent* event)
{
    // The reason is known only during this event, so it is kept for later repaints.
    m_keyboardFocus = byKeyboard(event->reason());
    QAbstractButton::focusInEvent(event);
}

void SwitchToggle::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so track and knob dim together.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    // The track at its own size, centred in whatever the layout gave.
    const QRectF track(QPointF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0),
                       QSizeF(trackWidth, trackHeight));
    fillCapsule(painter, track, isChecked() ? DS::green() : faded(DS::text(), offTrackOpacity));
    if (m_keyboardFocus && hasFocus())
        strokeFocusRing(painter, track);
    // The knob is 18 across. In a widget of exactly the track's size its left edge sits at 2 when
    // off and at 38 - 2 - 18 = 18 when on.
    const double knob = trackHeight - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? QColor(0xE6, 0xE6, 0xE6) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
}

} // namespace trelbo
