#pragma once

#include "platform/drawing/continuous_corners.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

// Small drawing helpers shared by the window controls.
namespace trelbo {

// The colour with its opacity multiplied by `opacity`.
inline QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// A capsule (continuous corners, radius half the height) filled with `fill`.
inline void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    if (fill.alpha() == 0)
        return;
    painter.fillPath(continuousRoundedRect(rect, rect.height() / 2), fill);
}

// Focus moved by the keyboard, the only focus a control shows with a ring.
inline bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// The keyboard focus ring: a light stroke just inside the capsule `rect`.
inline void strokeFocusRing(QPainter& painter, const QRectF& rect)
{
    constexpr double width = 1.5;
    painter.setPen(QPen(faded(Qt::white, 0.6), width));
    painter.setBrush(Qt::NoBrush);
    const QRectF inside = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.drawPath(continuousRoundedRect(inside, inside.height() / 2));
}

} // namespace trelbo
