/*
 * Gives order styles and icons their titles, details and symbols. Style texts sit in arrays
 * indexed by the enumerator's value, so their order must follow OrderStyle; titles left empty
 * there are built from the identifier instead.
 */
#include "model/order_style.h"

#include "model/texts.h"

namespace trelbo {

namespace {
// Titles that are not just the capitalised identifier; an empty entry derives it.
constexpr std::array<QStringView, 17> styleTitles = {
    texts::styleFloodOriginal, texts::styleGlowOriginal, {}, texts::styleTickerOriginal, {}, {},
    {}, {}, {}, {}, {}, texts::styleFloodWeb, texts::styleTickerWeb, texts::styleGlowWeb,
    texts::styleFlood, texts::styleTicker, texts::styleGlow,
};

// A new style inserted mid-enumeration shifts every later row, so its entry belongs at the same
// position here, in styleTitles, in the identifiers and in the timings.
constexpr std::array<QStringView, 17> styleDetails = {
    texts::styleFloodDetail, texts::styleGlowDetail, texts::styleRippleDetail,
    texts::styleTickerDetail, texts::styleCoinDetail, texts::styleStackDetail,
    texts::styleSplitDetail, texts::styleSpotlightDetail, texts::styleReceiptDetail,
    texts::styleTallyDetail, texts::styleSwipeDetail, texts::styleFloodWebDetail,
    texts::styleTickerWebDetail, texts::styleGlowWebDetail, texts::styleFloodRichDetail,
    texts::styleTickerRichDetail, texts::styleGlowRichDetail,
};
} // namespace

QString capitalisedId(QStringView id)
{
    if (id.isEmpty())
        return {};
    // Only the first character changes, so inner capitals survive: "floodWeb" would give
    // "FloodWeb". The empty check above matters because first(1) needs at least one character.
    return id.first(1).toString().toUpper() + id.sliced(1).toString();
}

QString title(OrderStyle style)
{
    // Ripple has index 2, an empty entry, and so becomes "Ripple".
    const QStringView stored = styleTitles[static_cast<std::size_t>(style)];
    return stored.isEmpty() ? capitalisedId(id(style)) : stored.toString();
}

QString detail(OrderStyle style)
{
    return styleDetails[static_cast<std::size_t>(style)].toString();
}

QString title(OrderIcon icon)
{
    return icon == OrderIcon::mark ? texts::orderIconMark.toString() : capitalisedId(id(icon));
}

QStringView symbol(OrderIcon icon)
{
    switch (icon) {
    case OrderIcon::parcel:
        return u"shippingbox.fill";
    case OrderIcon::box:
        return u"cube.box.fill";
    case OrderIcon::mark:
        break;
    }
    return brandMarkName;
}

} // namespace trelbo
