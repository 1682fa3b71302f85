/*
 * Holds the state of a tree of layers and records when it changes; drawing the tree is left to the
 * renderer. Setters compare first, then stamp the affected revisions from one shared clock, so
 * cached rasters can tell whether they still hold. Content and tree changes climb from the layer
 * through its superlayers, while placement changes start climbing one level higher. Tree edits
 * keep the raw superlayer pointers in step with the owning sublayer lists and the mask. The shape
 * and gradient subclasses add their own drawing and describe its extent and parts to match.
 */
#include "platform/layers/layer.h"

#include "platform/layers/layer_tree.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace trelbo {

namespace {

// One clock for every layer of the process: later changes read higher.
quint64 s_clock = 0;

quint64 tick()
{
    return ++s_clock;
}

double unitInterval(double value)
{
    return value >= 0 ? std::min(value, 1.0) : 0.0;  // NaN gives 0
}

} // namespace

// All three start from one reading; m_ownRevision is declared first, so it is set before the
// others copy it.
Layer::Layer()
    : m_ownRevision(tick()), m_treeRevision(m_ownRevision), m_placementRevision(m_ownRevision)
{
}

// Sublayers and mask are shared and may outlive this layer, so their raw back pointers are cleared
// here.
Layer::~Layer()
{
    for (const auto& layer : m_sublayers)
        layer->m_superlayer = nullptr;
    if (m_mask) {
        m_mask->m_superlayer = nullptr;
        m_mask->m_isMask = false;
    }
}

// Stamps one reading on the whole chain up to the root. A mask climbs into its owner the same way,
// because m_superlayer points there too.
void Layer::contentChanged()
{
    const quint64 now = tick();
    m_ownRevision = now;
    for (Layer* layer = this; layer; layer = layer->m_superlayer)
        layer->m_treeRevision = now;
}

void Layer::treeChanged()
{
    const quint64 now = tick();
    for (Layer* layer = this; layer; layer = layer->m_superlayer)
        layer->m_treeRevision = now;
}

// Skips this layer's own tree revision: its raster is kept in its own coordinates and stays valid
// when it moves or fades, while every superlayer now shows something different.
void Layer::placementChanged()
{
    const quint64 now = tick();
    m_placementRevision = now;
    for (Layer* layer = m_superlayer; layer; layer = layer->m_superlayer)
        layer->m_treeRevision = now;
}

void Layer::setBounds(const QRectF& bounds)
{
    // The size affects both the drawing and, through the anchor offset, the place in the
    // superlayer, so both are recorded.
    if (replaced(m_bounds, bounds)) {
        contentChanged();
        placementChanged();
    }
}

void Layer::setPosition(QPointF position)
{
    if (replaced(m_position, position))
        placementChanged();
}

void Layer::setAnchorPoint(QPointF anchorPoint)
{
    if (replaced(m_anchorPoint, anchorPoint))
        placementChanged();
}

void Layer::setTransform(const QTransform& transform)
{
    if (replaced(m_transform, transform))
        placementChanged();
}

// Under a rotation this is the bounding box of the turned bounds, so passing it back to setFrame()
// would change the size.
QRectF Layer::frame() const
{
    return toSuperlayer().mapRect(m_bounds);
}

void Layer::setFrame(const QRectF& frame)
{
    setBounds(QRectF(m_bounds.topLeft(), frame.size()));
    // With anchor (0.5, 0.5) and frame (10, 20, 100 × 40) the position becomes (60, 40).
    setPosition(frame.topLeft() + QPointF(m_anchorPoint.x() * frame.width(), m_anchorPoint.y() * frame.height()));
}

QTransform Layer::toSuperlayer() const
{
    // Moves the anchor point to the origin, so that m_transform turns and scales about it.
    const double dx = -m_anchorPoint.x() * m_bounds.width() - m_bounds.x();
    const double dy = -m_anchorPoint.y() * m_bounds.height() - m_bounds.y();
    if (m_transform.isIdentity())
        return QTransform::fromTranslate(dx + m_position.x(), dy + m_position.y());
    // QTransform applies the left factor first: anchor to origin, transform, then shift to the
    // position.
    return QTransform::fromTranslate(dx, dy) * m_transform
        * QTransform::fromTranslate(m_position.x(), m_position.y());
}

void Layer::setOpacity(double opacity)
{
    // Clamped before comparing, so 1.5 on an opaque layer records no change.
    opacity = unitInterval(opacity);
    if (replaced(m_opacity, opacity))
        placementChanged();
}

void Layer::setHidden(bool hidden)
{
    if (replaced(m_hidden, hidden))
        placementChanged();
}

void Layer::setBackgroundColor(const QColor& color)
{
    if (replaced(m_backgroundColor, color))
        contentChanged();
}

void Layer::setCornerRadius(double radius)
{
    if (replaced(m_cornerRadius, radius))
        contentChanged();
}

void Layer::setMasksToBounds(bool masks)
{
    if (replaced(m_masksToBounds, masks))
        contentChanged();
}

void Layer::setContents(const QImage& image)
{
    // Images are compared by identity: comparing pixels would cost more than a repaint.
    if (image.cacheKey() == m_contents.cacheKey() && image.isNull() == m_contents.isNull())
        return;
    m_contents = image;
    contentChanged();
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    if (replaced(m_gravity, gravity))
        contentChanged();
}

void Layer::setContentsScale(double scale)
{
    // The negated test also rejects NaN; a refused value keeps the old scale, which the renderer
    // divides by.
    if (!(scale > 0) || scale == m_contentsScale)
        return;
    m_contentsScale = scale;
    contentChanged();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    insertSublayer(std::move(layer), nullptr);
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, const Layer* sibling)
{
    if (!layer || layer.get() == this)
        return;
    // Must come before the search below: when the layer is already a sublayer here, erasing it
    // would invalidate the iterator. A layer named as its own sibling is therefore not found and
    // lands on top.
    if (layer->m_superlayer)
        layer->removeFromSuperlayer();
    // A null sibling matches nothing, giving end(), which is the top.
    const auto at = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                                 [&](const auto& s) { return sibling && s.get() == sibling; });
    // Set before the move, which leaves `layer` null.
    layer->m_superlayer = this;
    m_sublayers.insert(at, std::move(layer));
    treeChanged();
}

void Layer::detach(Layer* child)
{
    const auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                                 [&](const auto& s) { return s.get() == child; });
    if (it == m_sublayers.end())
        return;
    const std::shared_ptr<Layer> keep = *it;  // alive until it is unlinked
    m_sublayers.erase(it);
    child->m_superlayer = nullptr;
    treeChanged();
}

void Layer::removeFromSuperlayer()
{
    if (!m_superlayer)
        return;
    if (m_isMask) {
        m_superlayer->setMask(nullptr);
        return;
    }
    // This layer may be destroyed in here if the superlayer held the last reference, so nothing
    // may touch it afterwards.
    m_superlayer->detach(this);
}

void Layer::setMask(std::shared_ptr<Layer> mask)
{
    if (mask == m_mask || mask.get() == this)
        return;
    // Leaves its former place, as sublayer or as mask, so that no layer is linked in two places.
    if (mask && mask->m_superlayer)
        mask->removeFromSuperlayer();
    // The old mask may live on elsewhere; it is unlinked while m_mask still points to it.
    if (m_mask) {
        m_mask->m_superlayer = nullptr;
        m_mask->m_isMask = false;
    }
    m_mask = std::move(mask);
    if (m_mask) {
        m_mask->m_superlayer = this;
        m_mask->m_isMask = true;
    }
    contentChanged();
}

// Shadow setters count as placement: the shadow is drawn outside the layer's own raster, which can
// be reused.
void Layer::setShadowColor(const QColor& color)
{
    if (replaced(m_shadowColor, color))
        placementChanged();
}

void Layer::setShadowOpacity(double opacity)
{
    opacity = unitInterval(opacity);
    if (replaced(m_shadowOpacity, opacity))
        placementChanged();
}

void Layer::setShadowRadius(double radius)
{
    if (replaced(m_shadowRadius, radius))
        placementChanged();
}

void Layer::setShadowOffset(QPointF offset)
{
    if (replaced(m_shadowOffset, offset))
        placementChanged();
}

void Layer::setShadowPath(const std::optional<QPainterPath>& path)
{
    // Equal when both are absent or both hold equal paths; presence is compared first, so
    // m_shadowPath is read only when set.
    if (path.has_value() == m_shadowPath.has_value() && (!path || *path == *m_shadowPath))
        return;
    m_shadowPath = path;
    placementChanged();
}

void Layer::setBlurRadius(double radius)
{
    // Snapped before comparing, so going from 0 to 0.005 records nothing; the negated test catches
    // NaN.
    if (!(radius >= 0.01))
        radius = 0;
    if (replaced(m_blurRadius, radius))
        placementChanged();
}

// A subclass that draws here must keep contentRect() and contentParts() in step with it.
void Layer::paintContent(QPainter&) const
{
}

QRectF Layer::contentRect() const
{
    return {};
}

int Layer::contentParts() const
{
    return 0;
}

std::optional<QPainterPath> Layer::ownShape() const
{
    // A default QColor is invalid yet reports full alpha, so both tests are needed.
    if (m_backgroundColor.alpha() == 0 || !m_backgroundColor.isValid())
        return std::nullopt;
    QPainterPath path;
    if (m_cornerRadius > 0)
        path.addRoundedRect(m_bounds, m_cornerRadius, m_cornerRadius);
    else
        path.addRect(m_bounds);
    return path;
}

// Unlike ownShape(), this ignores the background: a colourless layer still masks with its bounds.
QPainterPath Layer::maskShape() const
{
    QPainterPath path;
    if (m_cornerRadius > 0)
        path.addRoundedRect(m_bounds, m_cornerRadius, m_cornerRadius);
    else
        path.addRect(m_bounds);
    return path;
}

// ---- ShapeLayer ----------------------------------------------------------------------------------

void ShapeLayer::setPath(const QPainterPath& path)
{
    if (replaced(m_path, path))
        contentChanged();
}

void ShapeLayer::setFillColor(const QColor& color)
{
    if (replaced(m_fillColor, color))
        contentChanged();
}

void ShapeLayer::setStrokeColor(const QColor& color)
{
    if (replaced(m_strokeColor, color))
        contentChanged();
}

void ShapeLayer::setLineWidth(double width)
{
    if (replaced(m_lineWidth, width))
        contentChanged();
}

void ShapeLayer::setLineDashPattern(const QList<double>& pattern)
{
    if (replaced(m_dash, pattern))
        contentChanged();
}

void ShapeLayer::paintContent(QPainter& painter) const
{
    if (m_path.isEmpty())
        return;
    if (m_fillColor.isValid() && m_fillColor.alpha() > 0)
        painter.fillPath(m_path, m_fillColor);
    if (m_strokeColor.isValid() && m_strokeColor.alpha() > 0 && m_lineWidth > 0) {
        // contentRect() pads for these joins, so a change here needs its padding checked.
        QPen pen(m_strokeColor, m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // One zero, negative or non-finite length discards the whole pattern and leaves a solid
        // line.
        const bool usable = !m_dash.isEmpty()
            && std::all_of(m_dash.begin(), m_dash.end(), [](double v) { return v > 0 && std::isfinite(v); });
        if (usable) {
            // QPen counts dashes in pen widths and wants pairs; an odd pattern repeats once more.
            QList<qreal> dashes;
            // At width 2, the pattern 6, 2, 4 becomes 3, 1, 2, 3, 1, 2, with dashes and gaps
            // swapped in the second round.
            for (int round = 0; round < (m_dash.size() % 2 ? 2 : 1); ++round) {
                for (double v : m_dash)
                    dashes.append(v / m_lineWidth);
            }
            pen.setDashPattern(dashes);
        }
        painter.strokePath(m_path, pen);
    }
}

QRectF ShapeLayer::contentRect() const
{
    if (m_path.isEmpty())
        return {};
    // The control points enclose the curves, so this may be larger than the path but not smaller.
    const QRectF shape = m_path.controlPointRect();
    // Miter joins reach up to a line width beyond the path; antialiasing half a point more.
    const bool stroked = m_strokeColor.isValid() && m_strokeColor.alpha() > 0 && m_lineWidth > 0;
    // A stroke of width 4 pads each side by 4.5, a fill alone by 0.5.
    const double pad = (stroked ? m_lineWidth : 0) + 0.5;
    return shape.adjusted(-pad, -pad, pad, pad);
}

// Uses the same conditions as paintContent(). A result of 2 matters for fading: blended
// separately, the fill would show through the stroke.
int ShapeLayer::contentParts() const
{
    if (m_path.isEmpty())
        return 0;
    const bool filled = m_fillColor.isValid() && m_fillColor.alpha() > 0;
    const bool stroked = m_strokeColor.isValid() && m_strokeColor.alpha() > 0 && m_lineWidth > 0;
    return int(filled) + int(stroked);
}

// A path that is only stroked falls back to the background's outline, or to none without a
// background.
std::optional<QPainterPath> ShapeLayer::ownShape() const
{
    if (m_fillColor.isValid() && m_fillColor.alpha() > 0 && !m_path.isEmpty())
        return m_path;
    return Layer::ownShape();
}

// The whole path area lets through, whatever the fill and stroke colours are.
QPainterPath ShapeLayer::maskShape() const
{
    return m_path;
}

// ---- GradientLayer -------------------------------------------------------------------------------

void GradientLayer::setColors(const QList<QColor>& colors)
{
    if (replaced(m_colors, colors))
        contentChanged();
}

void GradientLayer::setLocations(const QList<double>& locations)
{
    if (replaced(m_locations, locations))
        contentChanged();
}

void GradientLayer::setStartPoint(QPointF point)
{
    if (replaced(m_start, point))
        contentChanged();
}

void GradientLayer::setEndPoint(QPointF point)
{
    if (replaced(m_end, point))
        contentChanged();
}

void GradientLayer::paintContent(QPainter& painter) const
{
    if (m_colors.isEmpty() || bounds().isEmpty())
        return;
    const QRectF b = bounds();
    // For bounds (10, 0, 200 × 50) the unit point (0.5, 1) lands on (110, 50).
    const auto at = [&](QPointF unit) { return b.topLeft() + QPointF(unit.x() * b.width(), unit.y() * b.height()); };
    QLinearGradient gradient(at(m_start), at(m_end));
    // A count that differs from the colours drops all locations, so the index below stays in
    // range.
    const bool placed = m_locations.size() == m_colors.size();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        // Three colours land on 0, 0.5 and 1; a single colour takes 0, which avoids dividing by
        // zero.
        const double spread = m_colors.size() > 1 ? double(i) / double(m_colors.size() - 1) : 0.0;
        gradient.setColorAt(std::clamp(placed ? m_locations[i] : spread, 0.0, 1.0), m_colors[i]);
    }
    painter.fillRect(b, gradient);
}

QRectF GradientLayer::contentRect() const
{
    return m_colors.isEmpty() ? QRectF() : bounds();
}

// One fill however many colours there are.
int GradientLayer::contentParts() const
{
    return m_colors.isEmpty() ? 0 : 1;
}

} // namespace trelbo
