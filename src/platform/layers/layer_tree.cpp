/*
 * Works out where a layer and its sublayers can draw, along with the shadow and blur values those
 * areas depend on. subtreeRect() and compositeRect() call each other down the tree: the first
 * unites a layer's content with its visible sublayers and clips the result, the second widens that
 * by the layer's own blur and shadow. Both answer in the layer's own coordinates. The subtree's
 * result is cached by tree revision, which must therefore change with anything inside that affects
 * it.
 */
#include "platform/layers/layer_tree.h"

#include "platform/layers/shadow_cache.h"

#include "platform/drawing/box_blur.h"

#include <cmath>

namespace trelbo {

namespace {

void unite(QRectF& into, const QRectF& rect)
{
    // An empty rectangle with one non-zero side would still make united() stretch to its position.
    if (rect.isEmpty())
        return;
    into = into.isEmpty() ? rect : into.united(rect);
}

} // namespace

LayerCache& LayerTree::cache(const Layer& layer)
{
    if (!layer.m_cache)
        layer.m_cache = std::make_unique<LayerCache>();
    return *layer.m_cache;
}

bool LayerTree::hasShadow(const Layer& layer)
{
    return layer.m_shadowOpacity > 0 && layer.m_shadowColor.isValid() && layer.m_shadowColor.alpha() > 0;
}

bool LayerTree::drawsSeveralParts(const Layer& layer)
{
    if (!layer.m_sublayers.empty())
        return true;
    const bool background = layer.m_backgroundColor.isValid() && layer.m_backgroundColor.alpha() > 0;
    return int(background) + int(!layer.m_contents.isNull()) + layer.contentParts() > 1;
}

QRectF LayerTree::contentsRect(const Layer& layer)
{
    const QImage& image = layer.m_contents;
    const QRectF& b = layer.m_bounds;
    if (image.isNull() || layer.m_gravity == Layer::ContentsGravity::Resize || image.width() == 0
        || image.height() == 0)
        return b;
    // The larger ratio covers the bounds: a 200×100 image in 100×100 gets k = 1 and overhangs by
    // 50 on the left and right.
    const double k = std::max(b.width() / image.width(), b.height() / image.height());
    const QSizeF size(image.width() * k, image.height() * k);
    return QRectF(b.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF LayerTree::subtreeRect(const Layer& layer)
{
    LayerCache& c = cache(layer);
    if (c.extentRevision == layer.m_treeRevision)
        return c.extent;
    QRectF rect;
    if (layer.m_backgroundColor.isValid() && layer.m_backgroundColor.alpha() > 0)
        unite(rect, layer.m_bounds);
    if (!layer.m_contents.isNull())
        unite(rect, contentsRect(layer));
    unite(rect, layer.contentRect());
    for (const auto& sublayer : layer.m_sublayers) {
        if (isVisible(*sublayer))
            unite(rect, sublayer->toSuperlayer().mapRect(compositeRect(*sublayer)));
    }
    if (layer.m_masksToBounds)
        rect = rect.intersected(layer.m_bounds);
    if (const Layer* mask = layer.m_mask.get()) {
        // A hidden mask lets nothing through. The control point rectangle encloses the curves, so
        // it can be larger than the shape but does not cut into it.
        rect = isVisible(*mask) ? rect.intersected(mask->toSuperlayer().mapRect(mask->maskShape().controlPointRect()))
                                : QRectF();
    }
    if (rect.isEmpty())
        rect = QRectF();
    c.extentRevision = layer.m_treeRevision;
    c.extent = rect;
    return rect;
}

QRectF LayerTree::compositeRect(const Layer& layer)
{
    if (!isVisible(layer))
        return {};
    const double scale = layer.m_contentsScale;
    QRectF rect = subtreeRect(layer);
    if (isBlurred(layer) && !rect.isEmpty()) {
        // A frame between two levels of the ladder shows the coarser one too.
        const Ladder steps = ladder(layer.m_blurRadius);
        const double reach = blurReach(levelSigma(steps.weight > 0 ? steps.upper : steps.lower), scale);
        rect.adjust(-reach, -reach, reach, reach);
    }
    // The shadow is added after the clipping in subtreeRect(), so it may extend past the layer's
    // bounds and mask.
    if (hasShadow(layer)) {
        const std::optional<QPainterPath> shape = shadowShape(layer);
        QRectF shadow = shape ? shape->controlPointRect() : subtreeRect(layer);
        if (!shadow.isEmpty()) {
            // Shapes are rounded to at most a point before blurring.
            const double reach = blurReach(shadowSigma(layer), scale, ShadowCache::reducedSigma) + 1;
            shadow.translate(layer.m_shadowOffset);
            unite(rect, shadow.adjusted(-reach, -reach, reach, reach));
        }
    }
    return rect;
}

double LayerTree::shadowSigma(const Layer& layer)
{
    const double r = layer.m_shadowRadius;
    // Written as a negation so that NaN gives 0 too.
    if (!(r > 0))
        return 0;
    // Nearby radii share one σ: 2.3 becomes 2.25 here, and 4.6 becomes 5 below.
    if (r < 4)
        return std::round(r * 4) / 4;
    return std::min(std::round(r), 1000.0);
}

std::optional<QPainterPath> LayerTree::shadowShape(const Layer& layer)
{
    if (layer.m_shadowPath)
        return layer.m_shadowPath;
    return layer.ownShape();
}

double LayerTree::blurReach(double sigma, double scale, double reducedSigma)
{
    // The blur's own reach, the rounding of its reduced copy and of the raster to whole pixels.
    const BlurExtent extent = blurExtent(sigma * scale, reducedSigma);
    // With margin 6, factor 4 and scale 2 this is (24 + 4 + 1) / 2 = 14.5 points.
    return (extent.margin * extent.factor + extent.factor + 1) / scale;
}

LayerTree::Ladder LayerTree::ladder(double sigma)
{
    if (sigma < 0.5)
        return {-1, 0, sigma / 0.5};
    int level = 0;
    // A σ of 3 stops at level 2, giving levels 2 and 3 (σ 2 and 4) with weight 0.5; a σ of exactly
    // 2 gives weight 0. The cap ends the loop for an infinite σ.
    while (levelSigma(level + 1) <= sigma && level < 30)
        ++level;
    const double low = levelSigma(level);
    return {level, level + 1, (sigma - low) / low};
}

double LayerTree::levelSigma(int level)
{
    // Level -1 stands for no blur, the lower end of the fade for a σ under 0.5.
    return level < 0 ? 0.0 : std::ldexp(0.5, level);
}

} // namespace trelbo
