#pragma once

#include "platform/drawing/font_face.h"
#include "visual/fonts.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace trelbo {

class Layer;
class TextLayer;
struct MoneyPalette;

// The small drawing vocabulary of the arrival surface: its fonts, tinted glyph images, text layers,
// gradient images and colour arithmetic.
namespace arrival {

// Inter at `size` (half sizes included) while Inter is available; otherwise the general system
// font, semibold for the semibold weight and regular for every other weight.
FontSpec uiFont(double size, InterWeight weight);
// The general system font, regular.
FontSpec systemFont(double size);
// The width of a text in a font, rounded up to a whole point.
double textWidth(QStringView text, const FontSpec& font);

// The opaque colour a share t of the way from 0xRRGGBB a to b (t not clamped), channels kept
// fractional.
QColor mix(quint32 a, quint32 b, double t);

// A glyph image tinted with 0xRRGGBB, two pixels per point; none for a name without a glyph, and
// for the brand mark's name without a brand image. Natural: the glyph's own size; otherwise a
// size × size canvas that a symbol fills and the brand mark (drawn at size / 1.1) sits centred in.
std::optional<QImage> symbol(QStringView name, double size, quint32 tint, int weight, bool natural,
                             const std::optional<QImage>& brandImage);
// The frame a glyph of that name takes at a point size: the brand mark's size for its name (from
// the brand image's aspect, or the fallback aspect without one), a symbol's natural size, else
// size × size.
QSizeF glyphSize(QStringView name, double pointSize, const std::optional<QImage>& brandImage);

// A new text layer: font, colour, two pixels per point for its cached rasters, string, frame.
std::shared_ptr<TextLayer> textLayer(const QString& text, const FontSpec& font, const QColor& color,
                                     const QRectF& rect);

// Sets the contents scale of a layer, its mask and everything below it.
void setScale(double scale, Layer* layer);

// The flag ending a place text ("Berlin 🇩🇪"): its last blank-separated word when that word is
// made of regional indicator symbols only; else empty.
QString countryFlag(QStringView place);

// A radial gradient image of `pixels`, its unit circle stretched to the edges (an ellipse from the
// first colour in the centre to the last at the edges, padded beyond), at a device pixel ratio.
QImage radialImage(QSize pixels, const QList<std::pair<double, QColor>>& stops, double devicePixelRatio);
// The glow behind the card and the flood over the island, from the palette; each made once per
// process on first use and shared.
const QImage& glowImage(const MoneyPalette& palette);
const QImage& floodImage(const MoneyPalette& palette);

} // namespace arrival
} // namespace trelbo
