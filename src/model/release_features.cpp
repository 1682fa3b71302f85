/*
 * Works out which order styles are on offer and replaces a style that is not. styles() merges the
 * base styles with the set's additions, and resolve() tests against that list.
 */
#include "model/release_features.h"

namespace trelbo {

const ReleaseFeatures& ReleaseFeatures::v1()
{
    static const ReleaseFeatures features{{OrderStyle::receipt, OrderStyle::tally}, false, false};
    return features;
}

ReleaseFeatures ReleaseFeatures::launch(const QStringList& arguments)
{
    // A copy, so the shared v1 set stays unchanged.
    ReleaseFeatures features = v1();
    if (LaunchArguments::contains(arguments, u"--preview-styles")) {
        features.additionalStyles.insert({OrderStyle::flood, OrderStyle::ticker, OrderStyle::glow,
                                          OrderStyle::swipe, OrderStyle::floodWeb,
                                          OrderStyle::tickerWeb, OrderStyle::glowWeb});
    }
    return features;
}

QList<OrderStyle> ReleaseFeatures::styles() const
{
    QList<OrderStyle> offered(base.begin(), base.end());
    for (OrderStyle style : allCases<OrderStyle>()) {
        // The second test keeps a base style that is also in the set from appearing twice.
        if (additionalStyles.contains(style) && !offered.contains(style))
            offered.append(style);
    }
    return offered;
}

OrderStyle ReleaseFeatures::resolve(OrderStyle style) const
{
    const QList<OrderStyle> offered = styles();
    if (offered.contains(style))
        return style;
    // Each fallback is a base style, or tally once found on offer, so the result is always
    // offered. Under v1 swipe becomes tally; with an empty set it becomes floodRich.
    switch (style) {
    case OrderStyle::glow:
    case OrderStyle::glowWeb:
        return OrderStyle::glowRich;
    case OrderStyle::ticker:
    case OrderStyle::tickerWeb:
        return OrderStyle::tickerRich;
    case OrderStyle::swipe:
        return offered.contains(OrderStyle::tally) ? OrderStyle::tally : OrderStyle::floodRich;
    default:
        return OrderStyle::floodRich;
    }
}

} // namespace trelbo
