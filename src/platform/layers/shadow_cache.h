#pragma once

// Internal to the layer library: blurred shadow shapes, shared between layers and frames.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace trelbo {

// Shadows of filled paths. A path is rounded (to a point at most, finer for sharp shadows) and
// placed at its own corner, so equal shapes anywhere share one blurred image. A shape whose
// middle runs straight across (a rounded rectangle, the island's outline) is blurred once at a
// set size and stretched or shortened through its straight middle like a nine-slice image, so
// resizing it never blurs again. Images are alpha only and tinted when drawn.
class ShadowCache {
public:
    // Draws the shadow of `path` (in the painter's current coordinates) with σ in points, blurred
    // at `scale` pixels per point, in `color` (its alpha ignored; the painter's opacity applies).
    // Returns true when a new blur was computed.
    bool draw(QPainter& painter, const QPainterPath& path, double sigma, double scale, const QColor& color);
    // Makes sure the blurred image exists; true when it was computed now.
    bool prepare(const QPainterPath& path, double sigma, double scale);
    void clear() { m_entries.clear(); }

private:
    struct Shape;
    struct Entry {
        QImage alpha;       // Alpha8, blurred
        QRectF rect;        // covered by the image, relative to the shape's corner
        double sliceX = 0;  // middle of the compressed straight stretch, relative to the corner
        double sliceY = 0;
        QImage tinted;
        QRgb tint = 0;
        quint64 used = 0;
    };
    Entry& entry(const Shape& shape, double sigma, double scale, bool& made);
    // Draws the shadow's pieces, stretched or shortened to the shape's size.
    void drawPieces(QPainter& painter, const Shape& shape, const Entry& entry);

    QHash<QByteArray, Entry> m_entries;
    quint64 m_uses = 0;
};

} // namespace trelbo
