#include "platform/drawing/continuous_corners.h"

#include <array>
#include <cmath>

namespace trelbo {

namespace {

// One corner's profile in units of the radius, measured from the corner point: the first
// coordinate along the side the outline arrives on, the second along the side it leaves on.
constexpr double reach = 1.52866483;
constexpr std::array<QPointF, 9> profile{{
    {1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100},
    {0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399},
    {0, 0.86840689}, {0, 1.08849323}, {0, reach},
}};

// Appends a corner at `corner`, arriving along `a` (pointing away from the corner) and leaving
// along `b`; the path must already stand at corner + reach·r·a.
void addCorner(QPainterPath& path, QPointF corner, QPointF a, QPointF b, double r)
{
    const auto at = [&](QPointF p) { return corner + r * (p.x() * a + p.y() * b); };
    for (std::size_t i = 0; i < profile.size(); i += 3)
        path.cubicTo(at(profile[i]), at(profile[i + 1]), at(profile[i + 2]));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (!(rect.width() > 0 && rect.height() > 0))
        return path;
    if (!(radius > 0)) {
        path.addRect(rect);
        return path;
    }
    const double half = std::min(rect.width(), rect.height()) / 2;
    if (reach * radius > half) {
        const double r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double k = reach * radius;
    // Clockwise on screen (y down), starting on the top side.
    path.moveTo(rect.left() + k, rect.top());
    path.lineTo(rect.right() - k, rect.top());
    addCorner(path, rect.topRight(), {-1, 0}, {0, 1}, radius);
    path.lineTo(rect.right(), rect.bottom() - k);
    addCorner(path, rect.bottomRight(), {0, -1}, {-1, 0}, radius);
    path.lineTo(rect.left() + k, rect.bottom());
    addCorner(path, rect.bottomLeft(), {1, 0}, {0, -1}, radius);
    path.lineTo(rect.left(), rect.top() + k);
    addCorner(path, rect.topLeft(), {0, 1}, {1, 0}, radius);
    path.closeSubpath();
    return path;
}

} // namespace trelbo
