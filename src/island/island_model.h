#pragma once

#include "island/hot_region.h"
#include "island/hover_panel.h"
#include "island/island_accessibility.h"
#include "island/island_inputs.h"
#include "island/island_text.h"
#include "motion/island_pose.h"
#include "visual/island_geometry.h"

#include <optional>
#include <vector>

namespace trelbo {

// Where the wings' parts go for an island of a given width (the body without its padding), the
// left wing's content of a given width and the total of a given width; canvas points.
struct WingLayout {
    QRectF glyph;
    QRectF count;  // the count's box, its drawn width
    QPointF unit;  // the unit's left edge at the count's middle height
    QRectF lead;
    QRectF total;  // the total's line box: the rolling text is clipped to it
    QRectF trail;
};

// What the island shows for one reading of the store, on a notch in a scene: its target sizes and
// colours, its texts laid out, the dashboard, the clickable rectangle and the places that take the
// pointer. Everything the frames draw comes from here; frames only move, scale and fade it.
struct IslandModel {
    NotchGeometry notch;
    QSizeF sceneSize;
    bool hovered = false;      // mode hover (never during an alert)
    bool alertActive = false;  // the idle layer is invisible and takes nothing
    bool warning = false;      // an error, not hovered: the warning glyph in the left wing

    QSizeF idleSize;           // the body without its 10-point padding on each side
    double radius = 0;         // of the body's corners
    double shadowOpacity = 0;
    double wingWidth = 0;
    double gap = 0;            // kept free over the camera
    QRectF bodyFrame;          // the padded body in canvas points
    QRectF hitRect;            // its clickable part

    // The left wing: the glyph, the count and, hovered, the unit; texts at x 0, the notch high.
    GlyphRun glyph;
    TextRun count;
    std::optional<TextRun> unit;
    double leftContentWidth = 0;
    // The right wing: the standing's symbols around the total, in gold or green.
    std::optional<GlyphRun> lead;
    std::optional<GlyphRun> trail;
    QString total;
    FontSpec totalFont;
    QColor totalColor;
    double totalScale = 1;  // below 1 when the wing is too narrow

    std::optional<DashboardModel> dashboard;
    std::vector<HotRegion> hotRegions;  // hovered only; the first that holds a point takes it

    // Handed to the arrival surface.
    IslandPose idlePose;
    QString actionLabel;
    // The island as assistive technologies read it: "<count> <unit>, <total>", and its parts.
    QString accessibleName;
    std::vector<IslandElement> elements;

    double centreX() const { return sceneSize.width() / 2; }
    const HotRegion* hotRegionAt(QPointF point) const;
    // The wings' parts for the given widths (the model's own targets give the settled layout).
    // With `pixels` (device pixels per point), each wing's content starts on a whole device pixel,
    // so that its text stays crisp and stands still while the island moves by less than a pixel.
    WingLayout wingsAt(double idleWidth, double leftContentWidth, double totalWidth, double pixels = 0) const;
    // The body's padded outline rectangle for a width and height of the body.
    QRectF outlineAt(double idleWidth, double idleHeight) const;
    // What of that outline the body fills: all of it at a notch (its ears fill the padding), a
    // pill inside the padding.
    QRectF bodyAt(double idleWidth, double idleHeight, bool pill) const;
};

IslandModel islandModel(const IslandInputs& in, const NotchGeometry& notch, QSizeF sceneSize = canvasSize);

} // namespace trelbo
