/*
 * Makes the pieces an arrival scene is drawn from: fonts, text layers, tinted symbols, blended
 * colours and radial gradients. Canvases are rendered at two pixels per point and carry that
 * ratio, so callers can lay out in points. glyphSize() and symbol() both treat the brand mark's
 * name apart, since it comes from a passed image and not from a glyph path. The glow and flood
 * images are kept per palette name in static tables without a lock, so they are to be used from
 * one thread.
 */
#include "arrival/surface/arrival_drawing.h"

#include "platform/drawing/symbols.h"
#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"
#include "visual/brand_mark.h"
#include "visual/money_palette.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace trelbo::arrival {

namespace {

constexpr double pixelsPerPoint = 2;

QString generalFamily()
{
    // QFontInfo gives the family actually matched, not the one requested. It is resolved once, so
    // a later change of the system font has no effect here.
    static const QString family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    return family;
}

// A transparent canvas of `size` points at two pixels per point.
QImage canvas(QSizeF size)
{
    // Rounded up so that no fraction of a point is cut: 10.2 points need 20.4 pixels and get 21.
    // The minimum of 1 keeps an empty size from giving a null image, which cannot be painted on.
    QImage image(QSize(std::max(1, int(std::ceil(size.width() * pixelsPerPoint))),
                       std::max(1, int(std::ceil(size.height() * pixelsPerPoint)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelsPerPoint);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

FontSpec uiFont(double size, InterWeight weight)
{
    if (FontKit::interAvailable())
        return inter(size, weight);
    return FontSpec(generalFamily(), weight == InterWeight::semibold ? QFont::DemiBold : QFont::Normal, size);
}

FontSpec systemFont(double size)
{
    return FontSpec(generalFamily(), QFont::Normal, size);
}

double textWidth(QStringView text, const FontSpec& font)
{
    return std::ceil(font.advance(text));
}

// Blends 0xRRGGBB colours channel by channel, ignoring the top byte; the result is opaque. Halfway
// from 0x000000 to 0xFF8000, red is 127.5 / 255 = 0.5 and green 64 / 255, about 0.25. A `t`
// outside 0 to 1 extrapolates, and the clamp then holds each channel in range.
QColor mix(quint32 a, quint32 b, double t)
{
    const auto channel = [&](int shift) {
        const double from = double((a >> shift) & 0xFF);
        const double to = double((b >> shift) & 0xFF);
        return std::clamp((from + (to - from) * t) / 255, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(16)), float(channel(8)), float(channel(0)));
}

QSizeF glyphSize(QStringView name, double pointSize, const std::optional<QImage>& brandImage)
{
    if (name == BrandMark::name)
        return BrandMark::size(pointSize, brandImage ? std::optional(brandImage->deviceIndependentSize()) : std::nullopt);
    // An unknown symbol still gets a square of its point size, so layout has something to work
    // with.
    return Symbols::size(name, pointSize).value_or(QSizeF(pointSize, pointSize));
}

// With `natural` the image is as large as the glyph; without it, a square of `size` points.
// Returns nothing for the brand mark without its image or for an unknown symbol. `weight` has no
// effect on the brand mark.
std::optional<QImage> symbol(QStringView name, double size, quint32 tint, int weight, bool natural,
                             const std::optional<QImage>& brandImage)
{
    const QColor color = colorFromHex(tint);
    if (name == BrandMark::name) {
        if (!brandImage)
            return std::nullopt;
        // In a square, the brand mark is asked for at a smaller point size and then centred: for
        // `size` 22 it is 20.
        const QSizeF glyph = glyphSize(name, natural ? size : size / 1.1, brandImage);
        const QSizeF area = natural ? glyph : QSizeF(size, size);
        QImage image = canvas(area);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF origin((area.width() - glyph.width()) / 2, (area.height() - glyph.height()) / 2);
        painter.drawImage(QRectF(origin, glyph), BrandMark::tinted(*brandImage, glyph, color, pixelsPerPoint));
        return image;
    }
    const std::optional<Symbols::Glyph> glyph = Symbols::glyph(name, size, weight);
    if (!glyph)
        return std::nullopt;
    const QSizeF area = natural ? glyph->size : QSizeF(size, size);
    QImage image = canvas(area);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With `natural` both factors are 1; otherwise each axis is scaled on its own, so that the
    // glyph's box fills the square.
    painter.scale(area.width() / glyph->size.width(), area.height() / glyph->size.height());
    painter.fillPath(glyph->path, color);
    return image;
}

std::shared_ptr<TextLayer> textLayer(const QString& text, const FontSpec& font, const QColor& color,
                                     const QRectF& rect)
{
    auto layer = std::make_shared<TextLayer>();
    layer->setFont(font);
    layer->setForegroundColor(color);
    layer->setContentsScale(pixelsPerPoint);
    layer->setString(text);
    layer->setFrame(rect);
    return layer;
}

void setScale(double scale, Layer* layer)
{
    if (!layer)
        return;
    layer->setContentsScale(scale);
    // The walk covers masks as well as sublayers, at every depth; a layer without a mask ends it
    // at the null check.
    setScale(scale, layer->mask());
    for (const auto& sublayer : layer->sublayers())
        setScale(scale, sublayer.get());
}

QString countryFlag(QStringView place)
{
    const QList<QStringView> words = place.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QStringView last = words.last();
    // Regional indicators lie outside the 16-bit range, so each is two QChars and must be joined
    // before the range test. "Paris 🇫🇷" gives the flag; "Paris" alone gives an empty string.
    const QList<uint> scalars = last.toUcs4();
    const bool indicators = std::all_of(scalars.begin(), scalars.end(),
                                        [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; });
    return indicators ? last.toString() : QString();
}

QImage radialImage(QSize pixels, const QList<std::pair<double, QColor>>& stops, double devicePixelRatio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation ends here, before a painter is opened on a null image.
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Maps the image to a square from -1 to 1 around its centre, so the unit circle becomes an
    // ellipse touching all four edges: 1280 by 660 pixels gives radii of 640 and 330. The corners
    // lie beyond the circle and take the last stop's colour through the pad spread.
    painter.scale(pixels.width() / 2.0, pixels.height() / 2.0);
    painter.translate(1, 1);
    QRadialGradient gradient(QPointF(0, 0), 1);
    gradient.setSpread(QGradient::PadSpread);
    for (const auto& [at, color] : stops)
        gradient.setColorAt(at, color);
    painter.fillRect(QRectF(-1, -1, 2, 2), gradient);
    painter.end();
    // Set only after painting: a painter opened with the ratio in place would apply it on top of
    // the scale above, which already counts in pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

// The palette's name is the whole key, so palettes with equal names share one image. Adding
// another palette may move the table's entries, so copy the QImage, which is cheap, and do not
// hold the reference across calls.
const QImage& glowImage(const MoneyPalette& palette)
{
    static QHash<QString, QImage> made;
    auto it = made.find(palette.name);
    if (it == made.end()) {
        // 640 by 330 points. The last stop has zero alpha, so the glow has faded out fully at the
        // edges and in the corners.
        it = made.insert(palette.name, radialImage(QSize(1280, 660),
                                                   {{0, colorFromHex(palette.bright, 0.95)},
                                                    {0.5, colorFromHex(palette.mid, 0.6)},
                                                    {1, colorFromHex(palette.base, 0)}},
                                                   pixelsPerPoint));
    }
    return *it;
}

const QImage& floodImage(const MoneyPalette& palette)
{
    static QHash<QString, QImage> made;
    auto it = made.find(palette.name);
    if (it == made.end()) {
        // 720 points square; the corners outside the circle are filled with the fourth flood
        // colour.
        it = made.insert(palette.name, radialImage(QSize(1440, 1440),
                                                   {{0, colorFromHex(palette.flood[0])},
                                                    {0.4, colorFromHex(palette.flood[1])},
                                                    {0.7, colorFromHex(palette.flood[2])},
                                                    {1, colorFromHex(palette.flood[3])}},
                                                   pixelsPerPoint));
    }
    return *it;
}

} // namespace trelbo::arrival
