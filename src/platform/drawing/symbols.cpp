/*
 * Looks up a glyph name in a fixed table that pairs it with an aspect and a builder function, and
 * turns it into a fillable outline or an image. Builders draw centre lines and polygons in a space
 * 1000 units high, widen lines into areas and add or subtract areas with boolean path operations.
 * The result is kept per table entry and weight, then scaled to the point size on each request.
 * Rendered images are kept in a second cache. Both caches are shared by all callers and take no
 * lock, so calls that reach them must not overlap.
 */
#include "platform/drawing/symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>

namespace trelbo {

namespace {

// Glyphs are designed 1000 units high (y down): boolean path operations flatten curves at a fixed
// tolerance, so they work at this scale and the result is scaled down to the point size.
constexpr double D = 1000;

// Takes fractions of the glyph's height on both axes, so x passes 1 in glyphs wider than high:
// pt(1.04, 0.5) is (1040, 500).
QPointF pt(double x, double y)
{
    return {x * D, y * D};
}

// Centre and radius are fractions too; (0.5, 0.5, 0.14) gives the square at (360, 360) with side
// 280.
QRectF circleRect(double cx, double cy, double r)
{
    return {(cx - r) * D, (cy - r) * D, 2 * r * D, 2 * r * D};
}

// `width` is in design units, unlike the fractions given to pt(). simplified() merges the places
// where strokes cross or overlap, which the boolean operations and the final fill then see as one
// area.
QPainterPath stroked(const QPainterPath& path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    for (const QPointF& p : points) {
        // The first point has to be a moveTo: a lineTo on an empty path would draw from the
        // origin.
        if (path.elementCount() == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    // Closing gives the first point a join like the other corners instead of two line caps.
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath disc(double cx, double cy, double r)
{
    QPainterPath path;
    path.addEllipse(circleRect(cx, cy, r));
    return path;
}

QPainterPath ring(double sw)
{
    QPainterPath circle;
    // Half the stroke lies outside the circle's line, so the radius gives that up: at sw 85 it is
    // 0.4575 and the outer edge just touches the box at 0.5.
    const double r = 0.5 - sw / D / 2;
    circle.addEllipse(circleRect(0.5, 0.5, r));
    return stroked(circle, sw);
}

// A filled polygon with its corners rounded by `round`, the outline standing `round / 2` outside
// the given points.
QPainterPath roundedPolygon(std::initializer_list<QPointF> points, double round)
{
    QPainterPath polygon = polyline(points, true);
    return polygon.united(stroked(polygon, round));
}

// The isometric cube of the parcel glyphs: outline points and the centre where the faces meet.
struct Cube {
    // The hexagon is symmetric about x = 0.48, half the 0.96 aspect of the cube glyphs in the
    // table.
    QPointF top{pt(0.48, 0.05)}, upperRight{pt(0.90, 0.27)}, lowerRight{pt(0.90, 0.73)},
        bottom{pt(0.48, 0.95)}, lowerLeft{pt(0.06, 0.73)}, upperLeft{pt(0.06, 0.27)},
        centre{pt(0.48, 0.49)};

    // The cube shrunk about its middle so that an outline of width `sw` stays inside the box.
    static Cube inset(double sw)
    {
        Cube cube;
        // At sw 85 the factor is 0.915: the top point moves from y 0.05 to about 0.088, and its
        // outline, reaching 0.0425 further out, still stays inside the box.
        const double k = 1 - sw / D;
        const QPointF middle = pt(0.48, 0.5);
        // Each point is moved in place through its pointer; a point added to the struct has to
        // join this list or it would keep its unshrunk position.
        for (QPointF* p : {&cube.top, &cube.upperRight, &cube.lowerRight, &cube.bottom,
                           &cube.lowerLeft, &cube.upperLeft, &cube.centre})
            *p = middle + (*p - middle) * k;
        return cube;
    }

    QPainterPath outline() const
    {
        return polyline({top, upperRight, lowerRight, bottom, lowerLeft, upperLeft}, true);
    }
    // Three edges meeting at the centre like a Y. The vertical one is added as a subpath of its
    // own, so no line runs to it from the upper right corner.
    QPainterPath seams() const
    {
        QPainterPath path = polyline({upperLeft, centre, upperRight});
        path.addPath(polyline({centre, bottom}));
        return path;
    }
    // The packing tape across the lid and down the right face.
    QPainterPath tape() const
    {
        // With the uninset points the tape starts mid-edge at (0.27, 0.16), turns at (0.69, 0.38)
        // and drops 0.42 of the front edge's length, to y of about 0.57.
        const QPointF from = (upperLeft + top) / 2;
        const QPointF turn = (centre + upperRight) / 2;
        return polyline({from, turn, turn + (bottom - centre) * 0.42});
    }
};

// The path scaled about its middle and moved so that it fills a glyph box of this aspect, less a
// margin (in units of the height), keeping its proportions.
QPainterPath fitted(const QPainterPath& path, double aspect, double margin)
{
    const QRectF bounds = path.boundingRect();
    const QRectF box(margin * D, margin * D, (aspect - 2 * margin) * D, (1 - 2 * margin) * D);
    // The smaller ratio makes both directions fit. The bounds must have a width and a height,
    // since both are divisors.
    const double k = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    // QTransform applies the last call first: a point is moved so that the bounds' middle is the
    // origin, then scaled, then moved to the middle of the box.
    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(k, k);
    place.translate(-bounds.center().x(), -bounds.center().y());
    return place.map(path);
}

// The first part is taken as it is; the others are merged into it, so overlaps fill once.
QPainterPath unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath result;
    for (const QPainterPath& part : parts)
        result = result.isEmpty() ? part : result.united(part);
    return result;
}

// All lines go into one path before stroking, so the joints between outline, seams and tape merge
// in a single pass.
QPainterPath shippingbox(double sw, double)
{
    const Cube cube = Cube::inset(sw);
    QPainterPath lines = cube.outline();
    lines.addPath(cube.seams());
    lines.addPath(cube.tape());
    return stroked(lines, sw);
}

// The cube is not inset here: the 80 unit rounding adds 40 outside the points, which puts the top
// at y 10 and the left edge at x 20. Seams and tape are cut out as transparent lines of width
// `gap`, so faces are told apart without a second colour.
QPainterPath filledCube(double gap, bool tape)
{
    const Cube cube;
    QPainterPath body = roundedPolygon({cube.top, cube.upperRight, cube.lowerRight, cube.bottom,
                                        cube.lowerLeft, cube.upperLeft}, 0.08 * D);
    QPainterPath cuts = cube.seams();
    if (tape)
        cuts.addPath(cube.tape());
    return body.subtracted(stroked(cuts, gap));
}

QPainterPath shippingboxFill(double, double gap)
{
    return filledCube(gap, true);
}

QPainterPath cubeBoxFill(double, double gap)
{
    return filledCube(gap, false);
}

// `inset` is a fraction of the height. The apex moves down and the sides move in by all of it, the
// base up by half, about the middle x = 0.55 of a glyph of aspect 1.1.
QPainterPath triangleOutline(double inset)
{
    return polyline({pt(0.55, 0.06 + inset), pt(1.04 - inset, 0.93 - inset / 2),
                     pt(0.06 + inset, 0.93 - inset / 2)}, true);
}

QPainterPath exclamationTriangle(double sw, double)
{
    QPainterPath lines = triangleOutline(sw / D / 2);
    lines.addPath(polyline({pt(0.55, 0.40), pt(0.55, 0.62)}));
    // The dot is 1.4 strokes across, 119 units beside a bar of 85, so it does not look smaller
    // than the bar.
    return stroked(lines, sw).united(disc(0.55, 0.76, sw / D * 0.7));
}

QPainterPath exclamationTriangleFill(double sw, double)
{
    const double round = 0.12 * D;
    QPainterPath body = triangleOutline(0.06);
    // The stroke grows the triangle by 60 units, which the inset of 0.06 makes room for: the apex
    // point at y 120 ends up with its rounded tip at 60.
    body = body.united(stroked(body, round));
    // The mark is a hole, but its width follows the stroke and not the gap, so it widens with
    // weight: 93.5 units at 400, 143 at 700.
    QPainterPath mark = stroked(polyline({pt(0.55, 0.38), pt(0.55, 0.62)}), sw * 1.1);
    mark = mark.united(disc(0.55, 0.77, sw * 1.1 / D * 0.62));
    return body.subtracted(mark);
}

// Runs from the tip down the right side, round the bottom and up the left. The shape does not
// depend on weight.
QPainterPath flameOutline()
{
    QPainterPath path;
    path.moveTo(pt(0.42, 0.03));
    path.cubicTo(pt(0.46, 0.20), pt(0.74, 0.34), pt(0.74, 0.63));
    path.cubicTo(pt(0.74, 0.84), pt(0.59, 0.98), pt(0.40, 0.98));
    path.cubicTo(pt(0.21, 0.98), pt(0.06, 0.84), pt(0.06, 0.63));
    path.cubicTo(pt(0.06, 0.47), pt(0.14, 0.38), pt(0.21, 0.30));
    // From the small left tongue at (0.21, 0.30) the curve dips into a notch at (0.32, 0.49)
    // before the last one climbs back to the starting tip.
    path.cubicTo(pt(0.22, 0.40), pt(0.26, 0.46), pt(0.32, 0.49));
    path.cubicTo(pt(0.30, 0.31), pt(0.34, 0.14), pt(0.42, 0.03));
    path.closeSubpath();
    return path;
}

QPainterPath flameFill(double, double gap)
{
    QPainterPath inner;
    inner.moveTo(pt(0.40, 0.55));
    inner.cubicTo(pt(0.46, 0.64), pt(0.54, 0.70), pt(0.54, 0.79));
    inner.cubicTo(pt(0.54, 0.86), pt(0.48, 0.90), pt(0.40, 0.90));
    inner.cubicTo(pt(0.32, 0.90), pt(0.26, 0.86), pt(0.26, 0.79));
    inner.cubicTo(pt(0.26, 0.70), pt(0.34, 0.64), pt(0.40, 0.55));
    inner.closeSubpath();
    // Only the stroked edge of the inner flame is removed, not its area, so the inner flame stays
    // filled inside a transparent line of 60 units at weight 400.
    return flameOutline().subtracted(stroked(inner, gap * 0.8));
}

// An almond leaf with its base at the origin, pointing along +x.
QPainterPath leaf(double length, double width)
{
    // A quadratic curve reaches half as far as its control point, so controls at ±width make a
    // leaf `width` across: for 80 each side bulges by 40.
    QPainterPath path;
    path.moveTo(0, 0);
    path.quadTo(length * 0.45, -width, length, 0);
    path.quadTo(length * 0.45, width, 0, 0);
    path.closeSubpath();
    return path;
}

// A laurel branch on the left of what it frames, curving like "(", leaves pointing up its stem.
QPainterPath laurelLeading(double sw, double)
{
    const QPointF p0 = pt(0.44, 0.97), p1 = pt(0.08, 0.86), p2 = pt(0.00, 0.46), p3 = pt(0.26, 0.08);
    QPainterPath stem;
    stem.moveTo(p0);
    stem.cubicTo(p1, p2, p3);
    QPainterPath result = stroked(stem, sw * 0.75);
    // The same cubic as the stem's, evaluated by hand so that leaf bases lie exactly on it; t runs
    // from the foot (0) to the top (1).
    const auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    // The cubic's derivative: only its direction matters here, as the way the stem is heading at
    // t.
    const auto tangent = [&](double t) {
        const double u = 1 - t;
        return 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
    };
    const auto addLeaf = [&](double t, double turn, double length, double width) {
        const QPointF d = tangent(t);
        const double angle = std::atan2(d.y(), d.x()) * 180 / std::numbers::pi + turn;
        // The leaf is rotated about its base at the origin first and moved to the stem after that;
        // in the other order it would swing around the glyph's origin.
        QTransform place;
        place.translate(at(t).x(), at(t).y());
        place.rotate(angle);
        result = result.united(place.map(leaf(length * D, width * D)));
    };
    // With y down and the stem heading up, a negative turn leans left, to the outside of the
    // curve. These are the longer leaves.
    for (double t : {0.12, 0.33, 0.54, 0.75})
        addLeaf(t, -36, 0.28, 0.08);
    // The shorter inner leaves sit at values of t between the outer ones, so they alternate along
    // the stem.
    for (double t : {0.22, 0.43, 0.64})
        addLeaf(t, 38, 0.2, 0.06);
    addLeaf(0.96, -8, 0.22, 0.07);
    // Leaves reach beyond the stem's points, so the finished branch is fitted to its box. The 0.5
    // has to equal the aspect in the table.
    return fitted(result, 0.5, 0.02);
}

// x becomes 500 - x, so a point at 20 lands on 480; the 0.5 is again the table's aspect.
QPainterPath laurelTrailing(double sw, double gap)
{
    // The mirror image of the leading branch about the glyph's vertical middle.
    return QTransform(-1, 0, 0, 1, 0.5 * D, 0).map(laurelLeading(sw, gap));
}

QPainterPath gearshape(double sw, double)
{
    const double tip = 0.5 - sw / D / 2;
    const double root = tip - 0.1;
    QPainterPath outline;
    // Zero degrees points straight up and angles grow clockwise, so tooth 0 stands at the top.
    const auto polar = [](double r, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return pt(0.5 + r * std::sin(a), 0.5 - r * std::cos(a));
    };
    // Eight teeth, 45 degrees apart, each rising from the root at -16 to the tip at -9 and back at
    // +16. The fifth point, at +22.5, lies midway to the next tooth's start at 29, so the valley
    // follows the root circle instead of cutting straight across.
    for (int i = 0; i < 8; ++i) {
        const double centre = i * 45.0;
        const std::array<QPointF, 5> points{polar(root, centre - 16), polar(tip, centre - 9),
                                            polar(tip, centre + 9), polar(root, centre + 16),
                                            polar(root, centre + 22.5)};
        for (const QPointF& p : points) {
            if (outline.elementCount() == 0)
                outline.moveTo(p);
            else
                outline.lineTo(p);
        }
    }
    outline.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(circleRect(0.5, 0.5, 0.14));
    outline.addPath(hole);
    // Stroking turns both the toothed edge and the hole's circle into lines, leaving the body
    // between them open.
    return stroked(outline, sw);
}

QPainterPath arrowRight(double sw, double)
{
    QPainterPath lines = polyline({pt(0.10, 0.5), pt(0.88, 0.5)});
    lines.addPath(polyline({pt(0.56, 0.17), pt(0.89, 0.5), pt(0.56, 0.83)}));
    return stroked(lines, sw);
}

QPainterPath arrowUpRight(double sw, double)
{
    QPainterPath lines = polyline({pt(0.16, 0.84), pt(0.83, 0.17)});
    lines.addPath(polyline({pt(0.36, 0.16), pt(0.84, 0.16), pt(0.84, 0.64)}));
    return stroked(lines, sw);
}

// Mirrored top to bottom: y becomes 1000 - y, so the arrow's tip moves from (840, 160) to (840,
// 840).
QPainterPath arrowDownRight(double sw, double gap)
{
    return QTransform(1, 0, 0, -1, 0, D).map(arrowUpRight(sw, gap));
}

QPainterPath arrowClockwise(double sw, double)
{
    const QRectF circle = circleRect(0.45, 0.56, 0.35);
    QPainterPath lines;
    // Qt counts arc angles anticlockwise from three o'clock: the arc starts at the top (90),
    // sweeps 290 degrees and ends at 20, leaving a gap of 70 at the upper right. The chevron's tip
    // lies at the start of the arc and points into that gap.
    lines.arcMoveTo(circle, 90);
    lines.arcTo(circle, 90, 290);
    lines.addPath(polyline({pt(0.31, 0.07), pt(0.47, 0.21), pt(0.31, 0.35)}));
    return stroked(lines, sw);
}

QPainterPath bell(double sw, double)
{
    // The axis is half the table's aspect of 0.92, and the other x values are offsets from it.
    const double c = 0.46;
    QPainterPath body;
    body.moveTo(pt(c, 0.15));
    body.cubicTo(pt(c - 0.2, 0.15), pt(c - 0.26, 0.3), pt(c - 0.26, 0.46));
    body.lineTo(pt(c - 0.26, 0.6));
    body.lineTo(pt(c - 0.37, 0.74));
    body.lineTo(pt(c + 0.37, 0.74));
    body.lineTo(pt(c + 0.26, 0.6));
    body.lineTo(pt(c + 0.26, 0.46));
    body.cubicTo(pt(c + 0.26, 0.3), pt(c + 0.2, 0.15), pt(c, 0.15));
    body.closeSubpath();
    body.addPath(polyline({pt(c, 0.06), pt(c, 0.15)}));
    const QRectF clapper = circleRect(c, 0.80, 0.1);
    // Begins a new subpath at the clapper's left; arcTo alone would draw a line there from the
    // stem. The 180 degree sweep passes through the bottom, giving the lower half circle.
    body.arcMoveTo(clapper, 180);
    body.arcTo(clapper, 180, 180);
    return stroked(body, sw);
}

QPainterPath display(double sw, double)
{
    QPainterPath lines;
    const double inset = sw / D / 2;
    // Only the sides are inset by half a stroke, since top and bottom keep clear of the box
    // anyway. The corner radii are design units, not fractions.
    lines.addRoundedRect(QRectF(pt(0.02 + inset, 0.1), pt(1.18 - inset, 0.7)), 0.07 * D, 0.07 * D);
    lines.addPath(polyline({pt(0.6, 0.7), pt(0.6, 0.86)}));
    lines.addPath(polyline({pt(0.36, 0.88), pt(0.84, 0.88)}));
    return stroked(lines, sw);
}

QPainterPath personCropCircle(double sw, double)
{
    QPainterPath lines;
    lines.addEllipse(circleRect(0.5, 0.4, 0.15));
    // The shoulders end about 0.41 from the centre, right at the ring's inner edge of 0.415 at sw
    // 85, so their caps run into the ring.
    lines.moveTo(pt(0.23, 0.81));
    lines.quadTo(pt(0.5, 0.52), pt(0.77, 0.81));
    return ring(sw).united(stroked(lines, sw));
}

QPainterPath infoCircle(double sw, double)
{
    return unite({ring(sw), stroked(polyline({pt(0.5, 0.46), pt(0.5, 0.72)}), sw),
                  disc(0.5, 0.3, sw / D * 0.8)});
}

QPainterPath checkmarkCircle(double sw, double)
{
    return ring(sw).united(stroked(polyline({pt(0.3, 0.52), pt(0.44, 0.66), pt(0.70, 0.36)}), sw));
}

QPainterPath xmarkCircle(double sw, double)
{
    QPainterPath cross = polyline({pt(0.35, 0.35), pt(0.65, 0.65)});
    cross.addPath(polyline({pt(0.65, 0.35), pt(0.35, 0.65)}));
    return ring(sw).united(stroked(cross, sw));
}

QPainterPath checkmark(double sw, double)
{
    // Slightly heavier than the strokes of the circled glyphs, about 98 units at weight 400.
    return stroked(polyline({pt(0.13, 0.54), pt(0.40, 0.81), pt(0.88, 0.2)}), sw * 1.15);
}

QPainterPath speakerWave1Fill(double sw, double)
{
    QPainterPath speaker = roundedPolygon({pt(0.08, 0.37), pt(0.24, 0.37), pt(0.49, 0.14),
                                           pt(0.49, 0.86), pt(0.24, 0.63), pt(0.08, 0.63)}, 0.06 * D);
    const QRectF wave = circleRect(0.56, 0.5, 0.25);
    QPainterPath arc;
    // From 48 degrees below three o'clock to 48 above it, so the wave opens evenly to the right of
    // the speaker.
    arc.arcMoveTo(wave, -48);
    arc.arcTo(wave, -48, 96);
    return speaker.united(stroked(arc, sw));
}

// Builders share one signature so that the table can hold them; each ignores the width it has no
// use for. The aspect must match the box the builder draws in, as nothing measures the finished
// path.
struct Definition {
    QStringView name;
    double aspect;  // width / height
    QPainterPath (*build)(double sw, double gap);
};

// The count has to follow the list: a missing entry would be filled with an empty name and a null
// builder. Entries never move, so their addresses serve as cache keys.
constexpr std::array<Definition, 21> definitions{{
    {u"shippingbox.fill", 0.96, shippingboxFill},
    {u"shippingbox", 0.96, shippingbox},
    {u"cube.box.fill", 0.96, cubeBoxFill},
    {u"exclamationmark.triangle.fill", 1.1, exclamationTriangleFill},
    {u"exclamationmark.triangle", 1.1, exclamationTriangle},
    {u"flame.fill", 0.8, flameFill},
    {u"laurel.leading", 0.5, laurelLeading},
    {u"laurel.trailing", 0.5, laurelTrailing},
    {u"gearshape", 1.0, gearshape},
    {u"arrow.right", 1.0, arrowRight},
    {u"arrow.up.right", 1.0, arrowUpRight},
    {u"arrow.down.right", 1.0, arrowDownRight},
    {u"arrow.clockwise", 0.9, arrowClockwise},
    {u"bell", 0.92, bell},
    {u"display", 1.2, display},
    {u"person.crop.circle", 1.0, personCropCircle},
    {u"info.circle", 1.0, infoCircle},
    {u"checkmark.circle", 1.0, checkmarkCircle},
    {u"xmark.circle", 1.0, xmarkCircle},
    {u"checkmark", 1.0, checkmark},
    {u"speaker.wave.1.fill", 1.0, speakerWave1Fill},
}};

// An exact, case-sensitive match; the pointer stays valid for the life of the program.
const Definition* find(QStringView name)
{
    for (const Definition& d : definitions) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

// The doubles are compared exactly, so sizes that differ by the smallest step get images of their
// own.
struct ImageKey {
    const Definition* definition;
    double pointSize;
    int weight;
    QRgb tint;
    double devicePixelRatio;
    bool operator==(const ImageKey&) const = default;
};

// Has to hash no field that operator== leaves out, so that equal keys hash alike.
size_t qHash(const ImageKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.definition, key.pointSize, key.weight, key.tint, key.devicePixelRatio);
}

// Applied before a weight becomes part of a key, so 900 and 700 share one entry and the widths
// stay in their designed range.
int clampedWeight(int weight)
{
    return std::clamp(weight, int(QFont::Normal), int(QFont::Bold));
}

// The outline in design units for a weight, made once.
const QPainterPath& designPath(const Definition& d, int weight)
{
    static QHash<std::pair<const Definition*, int>, QPainterPath> cache;
    const std::pair<const Definition*, int> key{&d, weight};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // 0 at weight 400 and 1 at 700. Weight 500 gives w = 1/3, a stroke of 100 units and a gap
        // of about 68.
        const double w = (weight - 400) / 300.0;
        const double sw = (0.085 + 0.045 * w) * D;
        const double gap = (0.075 - 0.02 * w) * D;
        it = cache.insert(key, d.build(sw, gap));
    }
    // Refers into the hash, where a later insertion may move it; use it before asking for another
    // outline.
    return *it;
}

} // namespace

QStringList Symbols::names()
{
    QStringList list;
    for (const Definition& d : definitions)
        list.append(d.name.toString());
    return list;
}

bool Symbols::contains(QStringView name)
{
    return find(name) != nullptr;
}

std::optional<QSizeF> Symbols::size(QStringView name, double pointSize)
{
    const Definition* d = find(name);
    if (!d)
        return std::nullopt;
    return QSizeF(d->aspect * pointSize, pointSize);
}

std::optional<Symbols::Glyph> Symbols::glyph(QStringView name, double pointSize, int weight)
{
    const Definition* d = find(name);
    if (!d)
        return std::nullopt;
    // At 20 points the factor is 0.02, so an 85 unit stroke comes out 1.7 points wide.
    const double k = pointSize / D;
    return Glyph{QTransform::fromScale(k, k).map(designPath(*d, clampedWeight(weight))),
                 QSizeF(d->aspect * pointSize, pointSize)};
}

bool Symbols::paint(QPainter& painter, QStringView name, double pointSize, int weight,
                    const QRectF& frame, const QColor& tint)
{
    const std::optional<Glyph> g = glyph(name, pointSize, weight);
    if (!g)
        return false;
    // `frame` only positions the glyph, it neither scales nor clips: a "bell" of 20 points (18.4
    // wide) in a 40 by 40 frame starts at (10.8, 10), and a larger one overhangs evenly.
    const QPointF origin = frame.center() - QPointF(g->size.width() / 2, g->size.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    painter.fillPath(g->path, tint);
    painter.restore();
    return true;
}

std::optional<QImage> Symbols::image(QStringView name, double pointSize, int weight,
                                     const QColor& tint, double devicePixelRatio)
{
    const Definition* d = find(name);
    if (!d)
        return std::nullopt;
    static QHash<ImageKey, QImage> cache;
    const ImageKey key{d, pointSize, clampedWeight(weight), tint.rgba(), devicePixelRatio};
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QSizeF natural(d->aspect * pointSize, pointSize);
        // Rounded up so that no part of a pixel is lost: "bell" at 13 points and ratio 1.5 needs
        // 17.94 by 19.5 and gets 18 by 20. At least one pixel each way, because an image of size
        // zero cannot be painted on.
        QImage image(QSize(std::max(1, int(std::ceil(natural.width() * devicePixelRatio))),
                           std::max(1, int(std::ceil(natural.height() * devicePixelRatio)))),
                     QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is made, so that paint() works in points and the ratio scales
        // them to pixels.
        image.setDevicePixelRatio(devicePixelRatio);
        // A new QImage has undefined pixels, and the glyph covers only some of them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter, name, pointSize, weight, QRectF(QPointF(0, 0), natural), tint);
        painter.end();
        it = cache.insert(key, image);
    }
    return *it;
}

} // namespace trelbo
