#pragma once

// Internal to the layer library: blurred shadow shapes, shared between layers and frames.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <memory>

class QPainter;

namespace trelbo {

// Shadows of filled paths. A path is rounded (to a point at most, finer for sharp shadows) and
// placed at its own corner, so equal shapes anywhere share one blurred image. A shape whose
// middle runs straight across (a rounded rectangle, the island's outline) is blurred once at a
// set size and stretched or shortened through its straight middle like a nine-slice image, so
// resizing it never blurs again. Images are alpha only and tinted when drawn.
//
// A large blur is kept at a fraction of the device's resolution (1/8 at σ 22 points on a pixel
// ratio of 2), and scaling it up on every frame takes much of a frame. So once a shape is drawn a
// second time at one device scale and colour, its shadow is kept at the device's resolution,
// tinted, and drawn 1:1 at whole device pixels: its corners as they are, its stretched middle from
// a strip of the middle column (or row) repeated, its shortened middle by leaving whole columns
// out. Stretched pieces meet seamlessly only that way, so a stretched shape is kept from its first
// draw. The copy is made at the sub-pixel phase its corner and far side fall on, so a shape drawn
// again at its size and place is drawn exactly; moved or resized, each side lands within half a
// device pixel. These copies take at most maximumPieceBytes together; the least recently drawn
// give way.
class ShadowCache {
public:
    ShadowCache();
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    static constexpr qint64 maximumPieceBytes = 4 * 1024 * 1024;
    // The largest σ, in pixels, of the reduced copy a shadow is blurred in (see gaussianBlur): a
    // shadow is scaled up from it, and where the cut through its straight middle falls on that
    // copy's pixels must not show.
    static constexpr double reducedSigma = 6;

    // Draws the shadow of `path` (in the painter's current coordinates) with σ in points, blurred
    // at `scale` pixels per point, in `color` (its alpha ignored; the painter's opacity applies).
    // Returns true when a new blur was computed.
    bool draw(QPainter& painter, const QPainterPath& path, double sigma, double scale, const QColor& color);
    // Makes sure the blurred image exists; true when it was computed now.
    bool prepare(const QPainterPath& path, double sigma, double scale);
    void clear()
    {
        m_entries.clear();
        m_pieceBytes = 0;
    }
    // Bytes taken by the shadows kept at device resolution.
    qint64 pieceBytes() const { return m_pieceBytes; }

private:
    struct Shape;
    // The shadow at device resolution: the whole compressed image, tinted, and strips of its
    // straight middle repeated.
    struct Pieces {
        QImage image;
        QImage columns;  // the middle column side by side, when stretched along x
        QImage rows;     // the middle row one under another, when stretched along y
        double density = 0;  // device pixels per unit
        QRgb tint = 0;
        QPointF phase;     // where the image's (0, 0) lay within a device pixel when it was made
        QPointF farPhase;  // the same for the part beyond the straight middle, stretched
        int cutX = 0;    // the middle column and row in the image
        int cutY = 0;
        double sliceX = 0;  // the middle of the straight stretch, in image pixels
        double sliceY = 0;
        qint64 bytes() const;
    };
    struct Entry {
        QImage alpha;       // Alpha8, blurred
        QRectF rect;        // covered by the image, relative to the shape's corner
        double sliceX = 0;  // middle of the compressed straight stretch, relative to the corner
        double sliceY = 0;
        QImage tinted;      // for `tint`, made when needed: while pieces are kept, they hold it
        QRgb tint = 0;
        quint64 used = 0;
        // Draws in a row at one device scale (upright) and tint, and the pieces kept for them.
        double density = 0;
        QRgb drawTint = 0;
        int draws = 0;
        bool oversized = false;  // its pieces alone would take more than the cap
        Pieces pieces;
    };
    Entry& entry(const Shape& shape, double sigma, double scale, bool& made);
    static const QImage& tinted(Entry& entry, QRgb rgb);
    // The entry's `tinted` image at `density` device pixels per unit, its corner falling at `origin`.
    static Pieces makePieces(const Shape& shape, const Entry& entry, double density, QPointF origin,
                             const QImage& tinted);
    // At most what the entry's pieces at `density` take.
    static qint64 piecesBytes(const Shape& shape, const Entry& entry, double density);
    // Drops the least recently drawn entries' pieces until `bytes` more fit under the cap; false
    // when they cannot.
    bool makeRoom(qint64 bytes);
    void dropPieces(Entry& entry);
    // Draws pieces 1:1 in device pixels; `origin` is where the image's corner falls.
    static void drawDevicePieces(QPainter& painter, const Shape& shape, const Pieces& pieces, QPointF origin);
    // Draws the shadow's pieces from the blurred `image`, stretched or shortened to the shape's size.
    static void drawScaledPieces(QPainter& painter, const Shape& shape, const Entry& entry, const QImage& image);

    std::unique_ptr<Shape> m_shape;  // the shape being drawn, set anew for each
    QHash<QByteArray, Entry> m_entries;
    quint64 m_uses = 0;
    qint64 m_pieceBytes = 0;
};

} // namespace trelbo
