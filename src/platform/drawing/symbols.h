#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QStringList>
#include <QStringView>
#include <optional>

class QPainter;

namespace trelbo {

// Our own symbol glyphs, drawn in code as outlines and filled in a tint at drawing time. A glyph at
// point size p has the natural size (a·p, p) for its own aspect a; weights run from regular (400)
// to bold (700), thickening strokes and narrowing cuts. An unknown name draws nothing.
class Symbols {
public:
    Symbols() = delete;

    struct Glyph {
        QPainterPath path;  // to fill, within (0, 0, size)
        QSizeF size;
    };

    static QStringList names();
    static bool contains(QStringView name);

    static std::optional<Glyph> glyph(QStringView name, double pointSize, int weight = QFont::Normal);
    // The natural size, or none for an unknown name.
    static std::optional<QSizeF> size(QStringView name, double pointSize);

    // Fills the glyph in `tint`, centred in `frame`; false (and nothing drawn) for an unknown name.
    static bool paint(QPainter& painter, QStringView name, double pointSize, int weight,
                      const QRectF& frame, const QColor& tint);

    // The glyph in `tint` at its natural size, rendered for a device pixel ratio (set on the image);
    // made once per (name, size, weight, tint, ratio). None for an unknown name.
    static std::optional<QImage> image(QStringView name, double pointSize, int weight,
                                       const QColor& tint, double devicePixelRatio);
};

} // namespace trelbo
