#pragma once

#include "model/order_style.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <QStringView>
#include <optional>

class QPainter;
class QRectF;

namespace trelbo {

// A brand image file looked up in candidate places, in order; the first that loads as an image is
// kept for the object's life. Loaded on first use, at most once.
class BrandImage {
public:
    explicit BrandImage(QStringList candidates);

    // The bundled resource ":/<path>", then "Resources/<path>" under the current directory.
    static QStringList candidatesFor(QStringView path);

    const std::optional<QImage>& image() const;
    const QStringList& candidates() const { return m_candidates; }

private:
    QStringList m_candidates;
    mutable bool m_loaded = false;
    mutable std::optional<QImage> m_image;
};

// An image with the size in points it is to be drawn at.
struct SizedImage {
    QImage image;
    QSizeF size;
};

// The brand mark users may pick as their order icon in place of a symbol.
class BrandMark {
public:
    BrandMark() = delete;

    // The icon name that stands for the brand mark.
    static constexpr QStringView name = brandMarkName;

    // "Brand/mark.png", loaded once; none when no candidate loads.
    static const std::optional<QImage>& image();

    // The mark's size for a point size p: (a × 1.1p, 1.1p), each rounded to a whole point (halves
    // away from zero), a being the image's width over max(height, 1), or 0.69 without an image.
    static QSizeF size(double pointSize);
    // The same for an image of the given size (in points), or none.
    static QSizeF size(double pointSize, std::optional<QSizeF> imageSize);

    // The image to be drawn at `size`; the pixels are not resampled.
    static SizedImage resized(const QImage& image, QSizeF size);

    // The image as a template: drawn at size × ratio with smooth scaling, its shape filled with
    // `tint`; the ratio is set on the result.
    static QImage tinted(const QImage& image, QSizeF size, const QColor& tint, double devicePixelRatio);
    // tinted() of the brand image, made once per (size, tint, ratio); none without the image.
    static std::optional<QImage> templateImage(QSizeF size, const QColor& tint, double devicePixelRatio);
};

// Order icons: the brand mark (when its image loads) or a symbol, at a point size.
// The frame an order icon takes: the brand mark's size for its name, else the symbol's natural
// size, or p × p for a name without a symbol.
QSizeF orderGlyphSize(QStringView name, double pointSize);
// Draws the icon centred in `frame` in `color` (the brand mark as a template, a symbol at regular
// weight); an unknown name draws nothing.
void paintOrderGlyph(QPainter& painter, QStringView name, double pointSize, const QRectF& frame,
                     const QColor& color);
// The icon at ratios 1 and 2, for menus and buttons.
QIcon orderGlyphIcon(QStringView name, double pointSize, const QColor& color);

} // namespace trelbo
