#pragma once

#include <QRectF>
#include <QString>
#include <Qt>
#include <optional>

namespace trelbo {

// A place on the island that takes the pointer: a button, a clickable row, or a help tag only.
// Buttons act on a release inside the region they were pressed in.
struct HotRegion {
    enum class Action {
        none,         // a help tag only
        openSettings, // the dashboard's gear
        openOrders,   // the store's order list (not offered in this release)
        openOrder,    // one order (`orderId`; not offered in this release)
    };
    // How a pressed button looks; not animated.
    enum class Pressed {
        plain,
        shrink, // a capsule action button: 97 % about its centre
        dim,    // a link-like button: 70 % opacity
    };

    QRectF rect;  // canvas points
    Action action = Action::none;
    QString toolTip;  // plain text; empty for none
    std::optional<Qt::CursorShape> cursor;  // set on every move inside; none keeps the arrow
    Pressed pressed = Pressed::plain;
    QString orderId;

    bool operator==(const HotRegion&) const = default;
};

} // namespace trelbo
