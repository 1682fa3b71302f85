#pragma once

#include "model/order_style.h"
#include "platform/launch_arguments.h"

#include <QList>
#include <set>

namespace trelbo {

// The feature set of a release: the alert styles offered beyond the three base styles, and two
// switches for whole features. This release ships with both switches off.
struct ReleaseFeatures {
    std::set<OrderStyle> additionalStyles;
    bool expandedDashboard = false; // full order presentation, images, traffic, full statistics
    bool milestones = false;        // big-order celebration and the day's standing

    bool operator==(const ReleaseFeatures&) const = default;

    static constexpr std::array<OrderStyle, 3> base = {
        OrderStyle::floodRich, OrderStyle::tickerRich, OrderStyle::glowRich};

    // What this release ships: receipt and tally beyond the base styles.
    static const ReleaseFeatures& v1();

    // v1, plus seven more styles when the launch arguments hold "--preview-styles".
    static ReleaseFeatures launch(const QStringList& arguments = LaunchArguments::current());

    // The offered styles: the base three, then the others of allCases that the set holds.
    QList<OrderStyle> styles() const;

    // The style actually used for a requested one.
    OrderStyle resolve(OrderStyle style) const;
};

} // namespace trelbo
