#include "platform/layers/layer_renderer.h"

#include "platform/drawing/box_blur.h"
#include "platform/drawing/image_pool.h"
#include "platform/drawing/serial_painting.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_tree.h"
#include "platform/layers/shadow_cache.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

// Cache generations of every renderer of the process, so that two renderers (or one after a
// change of pixel ratio) never take each other's rasters.
quint64 s_epochs = 0;

constexpr QPainter::RenderHints renderHints =
    QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing;

// A painter being drawn into, and the part of it (painter coordinates) that may change.
struct Target {
    QPainter* painter;
    QRectF clip;
    double pixelRatio;  // device pixels per painter unit
};

// Starts drawing into the `used` pixels of a pooled image at a pixel ratio, cleared. The pixel
// ring around them is cleared too: drawing the used part filtered, at a fractional position, reads
// it, and an earlier lease may have left anything there.
void beginOffscreen(QPainter& painter, QImage& image, const QRect& used, double pixelRatio)
{
    image.setDevicePixelRatio(pixelRatio);
    painter.begin(&image);
    const QRect ring = used.adjusted(-1, -1, 1, 1).intersected(image.rect());
    const auto logical = [pixelRatio](const QRect& r) {
        return QRectF(r.x() / pixelRatio, r.y() / pixelRatio, r.width() / pixelRatio, r.height() / pixelRatio);
    };
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(logical(ring), Qt::transparent);
    painter.setClipRect(logical(used));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(renderHints);
}

// Draws the `used` pixels of an offscreen image 1:1 onto `target` (painter coordinates).
void drawOffscreen(QPainter& painter, QImage& image, const QRect& used, const QRectF& target)
{
    image.setDevicePixelRatio(1);
    painter.drawImage(target, image, QRectF(used));
}

} // namespace

struct LayerRenderer::Impl {
    // The outlines with antialiased edges that clip a layer, in its own coordinates: a mask other
    // than a rectangle, and rounded bounds that clip. A rectangle clips on whole pixels.
    //
    // Qt 6.4 cannot clip to such an outline inside a repaint area: when every row of the clip that
    // results has one run of one extent (a strip a pixel or two wide, or a rectangle across a
    // horizontal edge), it takes the clip for a plain rectangle and drops the edge's coverage, so
    // repainted pixels come out opaque where a whole paint leaves them faint. These outlines never
    // become clips: the layer is drawn as a group, then cut to them (cutToShapes).
    static bool isBox(const QPainterPath& shape)
    {
        QPainterPath box;
        box.addRect(shape.boundingRect());
        return shape == box;
    }

    static QList<QPainterPath> clipShapes(const Layer& layer)
    {
        QList<QPainterPath> shapes;
        if (layer.masksToBounds() && layer.cornerRadius() > 0) {
            QPainterPath rounded;
            rounded.addRoundedRect(layer.bounds(), layer.cornerRadius(), layer.cornerRadius());
            shapes.append(rounded);
        }
        if (const Layer* mask = layer.mask()) {
            const QPainterPath shape = mask->maskShape();
            if (!isBox(shape))
                shapes.append(mask->toSuperlayer().map(shape));
        }
        return shapes;
    }

    Counters counters;
    int allocationsBefore = 0;
    quint64 epoch = ++s_epochs;
    double pixelRatio = 0;
    ImagePool pool;
    ShadowCache shadows;

    void dropCaches()
    {
        epoch = ++s_epochs;
        shadows.clear();
        ++counters.cacheDrops;
    }

    // A layer as its superlayer composites it: shadow, then blurred, grouped or plain.
    void composite(const Target& target, const Layer& layer, const QTransform& parentWorld)
    {
        if (!LayerTree::isVisible(layer))
            return;
        const QTransform world = layer.toSuperlayer() * parentWorld;
        if (!world.mapRect(LayerTree::compositeRect(layer)).intersects(target.clip))
            return;
        if (LayerTree::hasShadow(layer))
            drawShadow(target, layer, world);
        if (LayerTree::isBlurred(layer))
            drawBlurred(target, layer, world);
        else if ((layer.opacity() < 1 && LayerTree::drawsSeveralParts(layer)) || !clipShapes(layer).isEmpty())
            drawGroup(target, layer, world);
        else
            drawLayer(target, layer, world, layer.opacity());
    }

    // The layer and its sublayers, straight into the target. `shapesCut`: its clip outlines are
    // left to the caller, which cuts the group to them.
    void drawLayer(const Target& target, const Layer& layer, const QTransform& world, double opacity,
                   bool shapesCut = false)
    {
        QPainter& painter = *target.painter;
        const Layer* mask = layer.mask();
        const bool clips = layer.masksToBounds() || mask;
        painter.setWorldTransform(world);
        if (clips) {
            if (mask && !LayerTree::isVisible(*mask))
                return;
            painter.save();
            if (layer.masksToBounds()) {
                if (layer.cornerRadius() > 0) {
                    if (!shapesCut) {
                        QPainterPath rounded;
                        rounded.addRoundedRect(layer.bounds(), layer.cornerRadius(), layer.cornerRadius());
                        painter.setClipPath(rounded, Qt::IntersectClip);
                    }
                } else {
                    painter.setClipRect(layer.bounds(), Qt::IntersectClip);
                }
            }
            if (mask) {
                const QPainterPath shape = mask->maskShape();
                if (!shapesCut || isBox(shape))
                    painter.setClipPath(mask->toSuperlayer().map(shape), Qt::IntersectClip);
            }
        }
        painter.setOpacity(opacity);
        const QColor& background = layer.backgroundColor();
        if (background.isValid() && background.alpha() > 0) {
            if (layer.cornerRadius() > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(background);
                painter.drawRoundedRect(layer.bounds(), layer.cornerRadius(), layer.cornerRadius());
            } else {
                painter.fillRect(layer.bounds(), background);
            }
        }
        if (!layer.contents().isNull())
            painter.drawImage(LayerTree::contentsRect(layer), layer.contents());
        layer.paintContent(painter);
        for (const auto& sublayer : layer.sublayers())
            composite(target, *sublayer, world);
        if (clips)
            painter.restore();
    }

    // Device pixels of `rect` (painter coordinates) that the target may change.
    static QRect devicePixels(const Target& target, const QRectF& rect)
    {
        const QRectF area = rect.intersected(target.clip);
        if (area.isEmpty())
            return {};
        const double r = target.pixelRatio;
        return QRectF(area.x() * r, area.y() * r, area.width() * r, area.height() * r).toAlignedRect();
    }

    // A fractional opacity over sublayers, or outlines to cut to: the group drawn offscreen, cut,
    // then blended as one.
    //
    // The offscreen's origin is where the whole group starts, also when only a part of it is
    // drawn: Qt 6.4 places a text that starts left of an image's edge a pixel off (it rounds its
    // position towards zero), so a repaint whose offscreen started inside a text drew that text
    // otherwise than a whole paint. Only the part drawn is cleared and drawn into.
    void drawGroup(const Target& target, const Layer& layer, const QTransform& world)
    {
        const QRectF extent = world.mapRect(LayerTree::subtreeRect(layer));
        const QRect pixels = devicePixels(target, extent);
        if (pixels.isEmpty())
            return;
        const double r = target.pixelRatio;
        const QPoint corner = QRectF(extent.x() * r, extent.y() * r, extent.width() * r, extent.height() * r)
                                  .toAlignedRect().topLeft();
        const QRect used = pixels.translated(-corner);
        const QPointF origin(corner.x() / r, corner.y() / r);
        const ImagePool::Lease lease = pool.acquire(QSize(used.right() + 1, used.bottom() + 1));
        QImage& image = lease.image();
        QPainter painter;
        beginOffscreen(painter, image, used, r);
        const Target offscreen{&painter, QRectF(target.clip).translated(-origin), r};
        const QTransform shifted = world * QTransform::fromTranslate(-origin.x(), -origin.y());
        drawLayer(offscreen, layer, shifted, 1, true);
        cutToShapes(painter, layer, shifted, QSizeF((used.right() + 1) / r, (used.bottom() + 1) / r));
        painter.end();
        target.painter->setWorldTransform(QTransform());
        target.painter->setOpacity(layer.opacity());
        drawOffscreen(*target.painter, image, used,
                      QRectF(pixels.x() / r, pixels.y() / r, pixels.width() / r, pixels.height() / r));
    }

    // Clears what lies outside the layer's clip outlines from a group drawn at `world` into an
    // offscreen of `size` (painter units): a fill of everything but the outline, antialiased like
    // any fill, takes the place of the clip.
    static void cutToShapes(QPainter& painter, const Layer& layer, const QTransform& world, QSizeF size)
    {
        const QList<QPainterPath> shapes = clipShapes(layer);
        if (shapes.isEmpty())
            return;
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setOpacity(1);
        painter.setPen(Qt::NoPen);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        for (const QPainterPath& shape : shapes) {
            // The outlines are simple closed curves: inside the rectangle and the outline is even.
            QPainterPath outside = world.map(shape);
            outside.addRect(QRectF(QPointF(-1, -1), size + QSizeF(2, 2)));
            outside.setFillRule(Qt::OddEvenFill);
            painter.fillPath(outside, Qt::black);
        }
        painter.restore();
    }

    // The subtree drawn in the layer's own coordinates at its contentsScale, once per content.
    const PlacedImage& raster(const Layer& layer)
    {
        LayerCache& cache = LayerTree::cache(layer);
        const double scale = layer.contentsScale();
        if (cache.rasterRevision == layer.m_treeRevision && cache.rasterEpoch == epoch
            && cache.rasterScale == scale)
            return cache.raster;
        const QRectF extent = LayerTree::subtreeRect(layer);
        const QRect pixels = QRectF(extent.x() * scale, extent.y() * scale, extent.width() * scale,
                                    extent.height() * scale).toAlignedRect();
        QImage image(pixels.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!pixels.isEmpty()) {
            QPainter painter(&image);
            painter.setRenderHints(renderHints);
            const QTransform world = QTransform::fromTranslate(-pixels.x() / scale, -pixels.y() / scale)
                * QTransform::fromScale(scale, scale);
            const Target offscreen{&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), 1};
            drawLayer(offscreen, layer, world, 1);
        }
        const QRectF placed(pixels.x() / scale, pixels.y() / scale, image.width() / scale, image.height() / scale);
        // The blurred levels are the raster's: a raster that came out as it was (the tree changed
        // in what it does not show) keeps them.
        const bool same = cache.rasterEpoch == epoch && cache.rasterScale == scale && cache.raster.rect == placed
                          && cache.raster.image == image;
        if (!same) {
            cache.raster = {image, placed};
            cache.levels.clear();
        }
        cache.rasterRevision = layer.m_treeRevision;
        cache.rasterEpoch = epoch;
        cache.rasterScale = scale;
        ++counters.rasters;
        return cache.raster;
    }

    static PlacedImage placeBlurred(const BlurredImage& blurred, const QRectF& rect, double scale)
    {
        const double unit = blurred.factor / scale;
        return {blurred.image, QRectF(rect.x() - blurred.margin * unit, rect.y() - blurred.margin * unit,
                                      blurred.image.width() * unit, blurred.image.height() * unit)};
    }

    // Level k of the layer's blur ladder (−1: the sharp raster).
    PlacedImage level(const Layer& layer, int k)
    {
        const PlacedImage& sharp = raster(layer);
        if (k < 0)
            return sharp;
        LayerCache& cache = LayerTree::cache(layer);
        if (cache.levels.size() <= std::size_t(k))
            cache.levels.resize(std::size_t(k) + 1);
        PlacedImage& blurred = cache.levels[std::size_t(k)];
        if (blurred.isNull()) {
            const double scale = layer.contentsScale();
            blurred = placeBlurred(gaussianBlur(sharp.image, LayerTree::levelSigma(k) * scale), sharp.rect, scale);
            ++counters.blurs;
        }
        return blurred;
    }

    void drawBlurred(const Target& target, const Layer& layer, const QTransform& world)
    {
        const LayerTree::Ladder steps = LayerTree::ladder(layer.blurRadius());
        QPainter& painter = *target.painter;
        if (steps.weight <= 0) {
            const PlacedImage only = level(layer, steps.lower);
            painter.setWorldTransform(world);
            painter.setOpacity(layer.opacity());
            painter.drawImage(only.rect, only.image);
            return;
        }
        const PlacedImage fine = level(layer, steps.lower);
        const PlacedImage coarse = level(layer, steps.upper);
        // Blend the two levels in premultiplied space (Source with a constant alpha interpolates)
        // at the finer one's resolution over the coarser one's larger area.
        const double density = fine.image.width() / fine.rect.width();
        const QSize size(int(std::lround(coarse.rect.width() * density)), int(std::lround(coarse.rect.height() * density)));
        const ImagePool::Lease lease = pool.acquire(size);
        QImage& image = lease.image();
        QPainter mix;
        beginOffscreen(mix, image, QRect(QPoint(0, 0), size), 1);
        mix.setCompositionMode(QPainter::CompositionMode_Source);
        mix.scale(density, density);
        mix.translate(-coarse.rect.topLeft());
        mix.drawImage(fine.rect, fine.image);
        mix.setOpacity(steps.weight);
        mix.drawImage(coarse.rect, coarse.image);
        mix.end();
        painter.setWorldTransform(world);
        painter.setOpacity(layer.opacity());
        drawOffscreen(painter, image, QRect(QPoint(0, 0), size), coarse.rect);
    }

    void drawShadow(const Target& target, const Layer& layer, const QTransform& world)
    {
        QPainter& painter = *target.painter;
        const QColor color = layer.shadowColor();
        const double sigma = LayerTree::shadowSigma(layer);
        painter.setWorldTransform(QTransform::fromTranslate(layer.shadowOffset().x(), layer.shadowOffset().y()) * world);
        painter.setOpacity(color.alphaF() * layer.shadowOpacity() * layer.opacity());
        if (const std::optional<QPainterPath> shape = LayerTree::shadowShape(layer)) {
            if (shadows.draw(painter, *shape, sigma, layer.contentsScale(), color))
                ++counters.shadows;
            return;
        }
        const PlacedImage& blurred = silhouette(layer, sigma, color.rgb() | 0xff000000u);
        painter.drawImage(blurred.rect, LayerTree::cache(layer).tinted);
    }

    // The blurred alpha of the rendered subtree, for a shadow without a shape.
    const PlacedImage& silhouette(const Layer& layer, double sigma, QRgb tint)
    {
        LayerCache& cache = LayerTree::cache(layer);
        const double scale = layer.contentsScale();
        if (cache.silhouetteRevision != layer.m_treeRevision || cache.silhouetteEpoch != epoch
            || cache.silhouetteSigma != sigma || cache.silhouetteScale != scale) {
            const PlacedImage& sharp = raster(layer);
            QImage alpha = sharp.image.convertToFormat(QImage::Format_Alpha8);
            // Blurred again only when the outline changed: a text changing on an opaque card
            // leaves its shadow as it was.
            const bool same = cache.silhouetteEpoch == epoch && cache.silhouetteSigma == sigma
                              && cache.silhouetteScale == scale && cache.silhouetteSource.rect == sharp.rect
                              && cache.silhouetteSource.image == alpha;
            if (!same) {
                cache.silhouette = placeBlurred(gaussianBlur(alpha, sigma * scale), sharp.rect, scale);
                cache.silhouetteSource = {std::move(alpha), sharp.rect};
                cache.tinted = QImage();
                ++counters.blurs;
            }
            cache.silhouetteRevision = layer.m_treeRevision;
            cache.silhouetteEpoch = epoch;
            cache.silhouetteSigma = sigma;
            cache.silhouetteScale = scale;
        }
        if (cache.tinted.isNull() || cache.tint != tint) {
            cache.tinted = tintedAlpha(cache.silhouette.image, tint);
            cache.tint = tint;
        }
        return cache.silhouette;
    }

    void prepare(const Layer& layer)
    {
        if (!LayerTree::isVisible(layer))
            return;
        if (LayerTree::hasShadow(layer)) {
            const double sigma = LayerTree::shadowSigma(layer);
            if (const std::optional<QPainterPath> shape = LayerTree::shadowShape(layer)) {
                if (shadows.prepare(*shape, sigma, layer.contentsScale()))
                    ++counters.shadows;
            } else {
                silhouette(layer, sigma, layer.shadowColor().rgb() | 0xff000000u);
            }
        }
        if (LayerTree::isBlurred(layer)) {
            const LayerTree::Ladder steps = LayerTree::ladder(layer.blurRadius());
            for (int k = 0; k <= (steps.weight > 0 ? steps.upper : steps.lower); ++k)
                level(layer, k);
        }
        for (const auto& sublayer : layer.sublayers())
            prepare(*sublayer);
    }
};

LayerRenderer::LayerRenderer() : d(std::make_unique<Impl>()) {}

LayerRenderer::~LayerRenderer() = default;

void LayerRenderer::render(QPainter& painter, const Layer& root, const QRegion& region)
{
    const double ratio = painter.device()->devicePixelRatioF();
    if (d->pixelRatio != 0 && ratio != d->pixelRatio)
        d->dropCaches();
    d->pixelRatio = ratio;
    if (region.isEmpty())
        return;
    // Into an image on the painting thread, so that Qt's fills stay serial; elsewhere in place
    // (painting a widget or a pixmap from another thread is not supported).
    const auto draw = [&] {
        painter.save();
        painter.setClipRegion(region);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : region)
            painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHints(renderHints);
        // The tree is placed by the painter's own transform (a host that draws it scaled).
        const QTransform base = painter.worldTransform();
        const Target target{&painter, base.mapRect(QRectF(region.boundingRect())), ratio};
        d->composite(target, root, base);
        painter.restore();
    };
    if (painter.device()->devType() == QInternal::Image)
        SerialPainting::run(draw);
    else
        draw();
}

QImage LayerRenderer::renderToImage(const Layer& root, QSize size, double devicePixelRatio)
{
    QImage image(QSize(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter, root, QRegion(QRect(QPoint(0, 0), size)));
    return image;
}

void LayerRenderer::prepare(const Layer& root)
{
    SerialPainting::run([&] { d->prepare(root); }); // into images of its own
}

LayerRenderer::Counters LayerRenderer::counters() const
{
    Counters counters = d->counters;
    counters.offscreenAllocations = d->pool.allocations() - d->allocationsBefore;
    return counters;
}

void LayerRenderer::resetCounters()
{
    d->counters = {};
    d->allocationsBefore = d->pool.allocations();
}

} // namespace trelbo
