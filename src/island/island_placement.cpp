/*
 * Fits the island's canvas onto a display and answers questions about points on it. The
 * constructor settles `scale` and `frame` once; hit tests, the whole-pixel window and the canvas
 * offset are all derived from those two, so they agree only while both are left as computed
 * together.
 */
#include "island/island_placement.h"

#include <algorithm>
#include <cmath>

namespace trelbo {

namespace {
// Pill: the gap under the top panel, and the margin kept to the sides and the bottom.
constexpr double pillGap = 8;
constexpr double pillMargin = 8;
} // namespace

IslandPlacement::IslandPlacement(const IslandDisplay& on) : display(on)
{
    const QRectF& geometry = on.frame;
    const QRectF& available = on.visibleFrame;
    QPointF anchor;
    if (!on.notch.isPill) {
        anchor = QPointF(geometry.x() + geometry.width() / 2, geometry.y());
        scale = 1;
    } else {
        const double top = std::max(available.y(), geometry.y()) + pillGap;
        // The floor of 1 keeps the scale above zero on a tiny or empty area, since canvasPoint()
        // divides by it. An area 316 wide leaves 300 for the canvas.
        const double horizontalFit = std::max(available.width() - 2 * pillMargin, 1.0) / canvasSize.width();
        const double verticalFit =
            std::max(available.y() + available.height() - top - pillMargin, 1.0) / canvasSize.height();
        scale = std::min({verticalFit, horizontalFit, 1.0});
        anchor = QPointF(available.x() + available.width() / 2, top);
    }
    const double width = canvasSize.width() * scale;
    const double height = canvasSize.height() * scale;
    // Only the origin is snapped, not the size. With a backing scale of 2, a left edge of 100.3
    // becomes 200.6, rounds to 201 and gives 100.5.
    const double b = std::max(on.backingScale, 1.0);
    // std::round takes halves away from zero.
    frame = QRectF(std::round((anchor.x() - width / 2) * b) / b, std::round(anchor.y() * b) / b, width, height);
}

bool IslandPlacement::operator==(const IslandPlacement& other) const
{
    return display == other.display && exactlyEqual(frame, other.frame) && scale == other.scale;
}

bool IslandPlacement::contains(QPointF point, const QRectF& hit) const
{
    const bool inFrame = frame.x() <= point.x() && point.x() < frame.x() + frame.width()
                         && frame.y() <= point.y() && point.y() <= frame.y() + frame.height();
    if (!inFrame || hit.isEmpty())
        return false;
    // QRectF::contains takes the right and bottom edges in; this test leaves them out.
    const QPointF canvas = canvasPoint(point);
    // The margin is in canvas points, so on screen it shrinks with the island: at scale 0.5 it is
    // one logical pixel.
    const double margin = hitMargin;
    return hit.x() - margin <= canvas.x() && canvas.x() < hit.x() + hit.width() + margin
           && hit.y() - margin <= canvas.y() && canvas.y() < hit.y() + hit.height() + margin;
}

QPointF IslandPlacement::canvasPoint(QPointF point) const
{
    return QPointF((point.x() - frame.x()) / scale, (point.y() - frame.y()) / scale);
}

QRect IslandPlacement::window() const
{
    // Rounds outwards: a frame from 100.5 to 400.5 gives a window from 100 to 401, and
    // canvasOffset() then returns the 0.5 left over.
    return frame.toAlignedRect();
}

QPointF IslandPlacement::canvasOffset() const
{
    return frame.topLeft() - QPointF(window().topLeft());
}

} // namespace trelbo
