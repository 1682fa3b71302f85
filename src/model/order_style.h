#pragma once

#include "model/enum_table.h"

#include <QString>

namespace trelbo {

// The sentinel icon name that stands for the brand mark: wherever an icon or symbol name equals
// it, the brand-mark image is drawn instead of a symbol.
inline constexpr QStringView brandMarkName = u"trelbo.mark";

// The ways a new order can arrive at the notch, in declaration order.
enum class OrderStyle {
    flood, glow, ripple, ticker, coin, stack, split, spotlight, receipt, tally, swipe,
    floodWeb, tickerWeb, glowWeb, floodRich, tickerRich, glowRich,
};

template <>
struct EnumIds<OrderStyle> {
    static constexpr std::array<QStringView, 17> ids = {
        u"flood", u"glow", u"ripple", u"ticker", u"coin", u"stack", u"split", u"spotlight",
        u"receipt", u"tally", u"swipe", u"floodWeb", u"tickerWeb", u"glowWeb", u"floodRich",
        u"tickerRich", u"glowRich",
    };
};

namespace style_data {
struct StyleTiming {
    double collapseAt;
    double tail;
};
inline constexpr std::array<StyleTiming, 17> timings = {{
    {2.1, 0.95}, {2.22, 0.95}, {2.28, 0.95}, {1.61, 1.35}, {1.62, 1.1}, {1.96, 0.95},
    {1.7, 1.2}, {2.04, 0.95}, {2.9, 0.95}, {2.0, 0.95}, {2.22, 0.95}, {2.1, 0.95},
    {2.2, 0.95}, {2.22, 0.95}, {2.1, 0.95}, {2.2, 0.95}, {2.22, 0.95},
}};
} // namespace style_data

inline constexpr QStringView id(OrderStyle style) { return idOf(style); }
QString title(OrderStyle style);
QString detail(OrderStyle style);

// Seconds from the alert's start at which the island begins to fold back.
constexpr double collapseAt(OrderStyle style)
{
    return style_data::timings[static_cast<std::size_t>(style)].collapseAt;
}

// Seconds from the alert's start at which the alert ends: the collapse time plus the style's
// tail, summed in double precision and not rounded back to two decimals.
constexpr double duration(OrderStyle style)
{
    const auto& t = style_data::timings[static_cast<std::size_t>(style)];
    return t.collapseAt + t.tail;
}

// The glyph beside the order count.
enum class OrderIcon { parcel, box, mark };

template <>
struct EnumIds<OrderIcon> {
    static constexpr std::array<QStringView, 3> ids = {u"parcel", u"box", u"mark"};
};

inline constexpr QStringView id(OrderIcon icon) { return idOf(icon); }
QString title(OrderIcon icon);

// A symbol name, or brandMarkName for the mark.
QStringView symbol(OrderIcon icon);

// Point size of the order glyph in the island's wing and on the arrival surface.
inline constexpr double orderIconPointSize = 14;

// An identifier with its first letter in upper case ("ripple" → "Ripple").
QString capitalisedId(QStringView id);

} // namespace trelbo
