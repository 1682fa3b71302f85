#pragma once

#include "model/order_alert.h"
#include "model/order_style.h"
#include "model/texts.h"
#include "motion/island_pose.h"
#include "store/day_standing.h"
#include "visual/island_geometry.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace trelbo {

// Everything the island hands the arrival surface on each of its updates.
struct ArrivalInputs {
    std::optional<OrderAlert> session;  // the alert to play; none while no alert is active
    // The style alerts play in as the user chose it now: what it needs is made ahead of them.
    OrderStyle style = OrderStyle::floodRich;
    NotchGeometry notch = NotchGeometry::pill();
    QSizeF sceneSize = canvasSize;      // the island canvas, in points
    QString count = QStringLiteral("0");  // the day's order count as the idle wing shows it
    double total = 0;                   // the day's total, major units
    QString currency;                   // of the day's total
    QString icon = symbol(OrderIcon::parcel).toString();  // symbol name, or the brand mark's name
    DayStanding standing;
    bool reduced = false;               // reduce motion
    IslandPose idlePose{313, 32, 10};   // the island's idle (or hovered) outline
    QString actionLabel = texts::openOrder.toString();  // first part of the accessibility label
    std::function<void(const QRectF&)> onGeometry;  // the clickable rectangle, canvas points
    std::function<void()> onOpen;                   // the alert was clicked or pressed
    // How much larger than the canvas the host draws the island (a scaled preview); 1 at the notch.
    double scale = 1;
};

} // namespace trelbo
