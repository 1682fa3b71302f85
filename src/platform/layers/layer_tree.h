#pragma once

// Internal to the layer library: what the renderer and the transaction share about a layer tree.

#include "platform/layers/layer.h"

#include <QImage>
#include <QRectF>
#include <vector>

namespace trelbo {

// Exact comparisons: Qt's operators on points and rectangles are fuzzy, and a change that is
// stored must also be recorded.
inline bool sameValue(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}

inline bool sameValue(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

template <class T>
bool sameValue(const T& a, const T& b)
{
    return a == b;
}

// Stores a property's new value; true when it differs from the old one.
template <class T>
bool replaced(T& field, const T& value)
{
    if (sameValue(field, value))
        return false;
    field = value;
    return true;
}

// A blurred or plain raster of a layer's subtree, placed in the layer's own coordinates.
struct PlacedImage {
    QImage image;
    QRectF rect;  // own coordinates covered by the whole image
    bool isNull() const { return image.isNull(); }
};

// What the renderer keeps on a layer between frames; dropped with the layer.
struct LayerCache {
    // The extent of the subtree in own coordinates, for the tree revision it was measured at.
    quint64 extentRevision = 0;
    QRectF extent;

    // The subtree drawn at contentsScale, and its blurred levels σ = 0.5 · 2^k points, kept while
    // the subtree draws the same raster.
    quint64 rasterRevision = 0;
    quint64 rasterEpoch = 0;
    double rasterScale = 0;
    PlacedImage raster;
    std::vector<PlacedImage> levels;

    // The blurred silhouette for a shadow without a shape of its own, with its tinted copy.
    quint64 silhouetteRevision = 0;
    quint64 silhouetteEpoch = 0;
    double silhouetteSigma = -1;
    double silhouetteScale = 0;
    PlacedImage silhouette;        // Alpha8
    PlacedImage silhouetteSource;  // the alpha it was blurred from
    QImage tinted;
    QRgb tint = 0;
};

// Measurements of layers, shared by LayerRenderer and LayerTransaction.
struct LayerTree {
    static LayerCache& cache(const Layer& layer);

    static bool isVisible(const Layer& layer) { return !layer.m_hidden && layer.m_opacity > 0; }
    static bool hasShadow(const Layer& layer);
    static bool isBlurred(const Layer& layer) { return layer.m_blurRadius > 0; }
    // Whether the layer and its sublayers draw more than one thing, which a fractional opacity
    // must then blend as one group.
    static bool drawsSeveralParts(const Layer& layer);

    // Where the contents image is drawn, in own coordinates.
    static QRectF contentsRect(const Layer& layer);
    // What the layer and its sublayers may touch in its own coordinates, before its own shadow and
    // blur (which its superlayer adds when compositing).
    static QRectF subtreeRect(const Layer& layer);
    // subtreeRect grown by the layer's blur and shadow.
    static QRectF compositeRect(const Layer& layer);

    // The shadow's σ as drawn: non-negative and rounded (to a quarter point below 4 points, to
    // whole points above) so that a slowly tuned radius reuses its blurred images.
    static double shadowSigma(const Layer& layer);
    // The shape the shadow follows: the shadow path, else the layer's own filled shape.
    static std::optional<QPainterPath> shadowShape(const Layer& layer);

    // How far a blur of σ points made at `scale` pixels per point reaches beyond what it blurs
    // (`reducedSigma` as gaussianBlur takes it).
    static double blurReach(double sigma, double scale, double reducedSigma = 2);
    // The finer and coarser ladder levels for σ (−1 stands for the sharp raster) and the weight of
    // the coarser one.
    struct Ladder {
        int lower;
        int upper;
        double weight;
    };
    static Ladder ladder(double sigma);
    static double levelSigma(int level);
};

} // namespace trelbo
