/*
 * Works out the island's outline inside a rectangle, and the height of its hover body from what it
 * shows. path() asks effectiveEar() and then cornerRadius(), which limits the corner by the same
 * ear, so both sizes fit before a point is placed. A pill hands its inset body to
 * continuousRoundedRect(); the other shape is traced here.
 */
#include "visual/island_geometry.h"

#include "model/order.h"
#include "platform/drawing/continuous_corners.h"

#include <cmath>

namespace trelbo {

namespace {

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Only NaN becomes 0. Infinity passes through and ends as the largest corner that fits, since
// cornerRadius() takes a minimum.
double wanted(double radius)
{
    return std::isnan(radius) ? 0.0 : radius;
}

// The pill's body: the rectangle inset horizontally by the ear.
QRectF pillBody(const QRectF& rect, double ear)
{
    return rect.adjusted(ear, 0, -ear, 0);
}

} // namespace

double NotchShape::effectiveEar(const QRectF& rect) const
{
    const double e = std::isnan(ear) ? 0.0 : ear;
    if (isPill)
        return std::clamp(e, 0.0, std::max(0.0, rect.width() / 2));
    // The outer max keeps the upper bound at 0 or more: std::clamp needs its low bound no higher
    // than its high one.
    return std::clamp(e, 0.0, std::max(0.0, std::min(rect.height(), rect.width() / 2)));
}

double NotchShape::cornerRadius(const QRectF& rect) const
{
    const double e = effectiveEar(rect);
    double c;
    if (isPill) {
        const QRectF body = pillBody(rect, e);
        c = std::min({body.height() / 2, wanted(radius), body.width() / 2});
    } else {
        // For 200 by 40, ear 10 and radius 30, the limits are 90, 20, 30 and 30, so the corner is
        // 20.
        c = std::min({(rect.width() - 2 * e) / 2, rect.height() / 2, rect.height() - e, wanted(radius)});
    }
    return std::max(0.0, c);
}

QPainterPath NotchShape::path(const QRectF& rect) const
{
    QPainterPath path;
    if (!finite(rect) || !(rect.width() > 0 && rect.height() > 0) || !std::isfinite(ear))
        return path;
    const double e = effectiveEar(rect);
    const double c = cornerRadius(rect);
    if (isPill) {
        const QRectF body = pillBody(rect, e);
        if (body.width() > 0 && body.height() > 0)
            path = continuousRoundedRect(body, c);
        return path;
    }
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    // Down the left side, along the bottom and up the right; closing the subpath draws the top
    // edge.
    path.moveTo(minX, minY);
    path.quadTo(minX + e, minY, minX + e, minY + e);
    path.lineTo(minX + e, maxY - c);
    path.quadTo(minX + e, maxY, minX + e + c, maxY);
    path.lineTo(maxX - e - c, maxY);
    path.quadTo(maxX - e, maxY, maxX - e, maxY - c);
    path.lineTo(maxX - e, minY + e);
    path.quadTo(maxX - e, minY, maxX, minY);
    path.closeSubpath();
    return path;
}

double hoverBodyHeight(int rows, bool error, bool expanded, bool cityHidden)
{
    const double list = rows > 0 ? rows * rowHeight : emptyHeight;
    const double top = error ? 68 + errorHeight : 68;
    const double stats = expanded ? statGridHeight : todaySalesHeight;
    const double note = expanded && cityHidden ? footHeight : 0;
    return list + top + stats + 10 + captionHeight + 27 + note + 12;
}

double hoverBodyHeight(const QList<Order>& lastFive, bool error, bool expanded, bool cityHidden)
{
    // Capped before the narrowing to int, so a longer list counts as five rows.
    return hoverBodyHeight(int(std::min<qsizetype>(lastFive.size(), 5)), error, expanded, cityHidden);
}

} // namespace trelbo
