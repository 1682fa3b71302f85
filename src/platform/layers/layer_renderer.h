#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <memory>

class QPainter;

namespace trelbo {

class Layer;

// Draws a layer tree with QPainter.
//
// Vectors, text and images draw at the device's resolution. Blurs work on a raster of the blurred
// subtree at its contentsScale, blurred once per content at σ = 0.5, 1, 2, 4 … points; a frame
// cross-fades the two levels around its radius, so moving, scaling, fading or re-tuning a blurred
// layer never blurs again, nor does a change inside it that leaves its raster as it was (nor its
// outline, for a shadow from its silhouette). Shadows come from ShadowCache. Every cache is dropped when the device
// pixel ratio changes. Offscreen images come from a pool, so steady frames allocate none.
//
// Drawing into an image runs on the painting thread (SerialPainting), so that Qt's raster engine
// keeps its fills on that one thread instead of handing each large fill to its pool. A widget
// therefore paints through SerialPainting::paintWidget(); a painter on the widget itself draws in
// place. Layers' paintContent must only paint.
class LayerRenderer {
public:
    // What the renderer computed since the counters were reset; tests read these.
    struct Counters {
        int rasters = 0;     // subtrees rasterised for a blur or a silhouette
        int blurs = 0;       // blurred levels and silhouettes computed
        int shadows = 0;     // shadow shapes blurred
        int cacheDrops = 0;  // caches dropped for a new device pixel ratio
        int offscreenAllocations = 0;  // scratch images allocated (or grown)
    };

    LayerRenderer();
    ~LayerRenderer();
    LayerRenderer(const LayerRenderer&) = delete;
    LayerRenderer& operator=(const LayerRenderer&) = delete;

    // Clears `region` (painter coordinates) to transparent and draws the tree inside it only, the
    // root placed in the painter's coordinates (its world transform applies to the whole tree).
    void render(QPainter& painter, const Layer& root, const QRegion& region);
    // The whole tree in a new image of `size` points at a device pixel ratio.
    QImage renderToImage(const Layer& root, QSize size, double devicePixelRatio);
    // Computes the blurs and shadows that the tree shows as it stands, and the lower blur levels
    // its blurs pass through as they sharpen, so that the first frames need not.
    void prepare(const Layer& root);

    Counters counters() const;
    void resetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace trelbo
