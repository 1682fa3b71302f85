#pragma once

#include <QPainterPath>
#include <QRectF>

namespace trelbo {

// A rounded rectangle whose corners blend into the sides with continuous curvature (the corners of
// the island's pill and of the larger cards). Each corner runs 1.52866483 × radius along both
// sides; when that is more than half the shorter side, the corners are circular arcs of the radius
// limited to half the shorter side, so a radius of half the height gives an exact capsule. A
// radius ≤ 0 or NaN gives the plain rectangle; an empty rectangle gives an empty path.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

} // namespace trelbo
