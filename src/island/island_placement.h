#pragma once

#include "island/island_display.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace trelbo {

// Where the island's panel goes on a display and at what scale, in logical pixels with y
// downwards. The panel hangs from the top centre of the display (a notch) or 8 pixels under the
// top panel (a pill), scaled down where the display is too small for the canvas; its origin lies
// on the display's device-pixel grid.
struct IslandPlacement {
    IslandDisplay display;
    QRectF frame;      // the canvas times the scale
    double scale = 1;  // canvas points to logical pixels: 1 at a notch, at most 1 for a pill

    // Canvas points around the hit rectangle that still count as on the island.
    static constexpr double hitMargin = 2;

    IslandPlacement() = default;
    explicit IslandPlacement(const IslandDisplay& display);

    bool operator==(const IslandPlacement& other) const;

    // Whether a screen point is on the island: inside the frame (the left and top edges and the
    // bottom edge count, the right edge does not), a hit rectangle that is not empty, and the
    // point within the hit rectangle grown by 2 canvas points (left and top edges in, right and
    // bottom out).
    bool contains(QPointF point, const QRectF& hit) const;
    // A screen point in canvas points.
    QPointF canvasPoint(QPointF point) const;

    // The panel window: the frame out to whole logical pixels.
    QRect window() const;
    // Where the canvas starts inside that window.
    QPointF canvasOffset() const;
};

} // namespace trelbo
