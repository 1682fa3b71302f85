/*
 * Turns an icon name and a point size into a measured, painted or ready-made icon. The brand
 * mark's name goes to BrandMark, which loads its image once, derives a size from the image's
 * proportions and keeps recoloured copies by size, tint and pixel ratio; other names go to
 * Symbols. orderGlyphIcon measures with orderGlyphSize and paints through paintOrderGlyph, so a
 * menu icon and one drawn directly share the same geometry. The loaded image and its copies live
 * in function statics until the process ends.
 */
#include "visual/brand_mark.h"

#include "platform/drawing/symbols.h"

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace trelbo {

BrandImage::BrandImage(QStringList candidates) : m_candidates(std::move(candidates)) {}

QStringList BrandImage::candidatesFor(QStringView path)
{
    return {u":/"_s + path.toString(), QDir::current().filePath(u"Resources/"_s + path.toString())};
}

const std::optional<QImage>& BrandImage::image() const
{
    if (!m_loaded) {
        // Set before the search, so a failed lookup is remembered too: a file that appears later
        // is not picked up.
        m_loaded = true;
        for (const QString& candidate : m_candidates) {
            QImageReader reader(candidate);
            QImage image = reader.read();
            if (!image.isNull()) {
                m_image = std::move(image);
                break;
            }
        }
    }
    return m_image;
}

const std::optional<QImage>& BrandMark::image()
{
    static const BrandImage mark(BrandImage::candidatesFor(u"Brand/mark.png"));
    return mark.image();
}

QSizeF BrandMark::size(double pointSize)
{
    const std::optional<QImage>& mark = image();
    return size(pointSize, mark ? std::optional(mark->deviceIndependentSize()) : std::nullopt);
}

QSizeF BrandMark::size(double pointSize, std::optional<QSizeF> imageSize)
{
    const double h = 1.1 * pointSize;
    // The floor of 1 on the height avoids dividing by zero. Without an image, 13 points give h =
    // 14.3 and a width of 0.69 × 14.3 = 9.87, so the size is 10 × 14.
    const double a = imageSize ? imageSize->width() / std::max(imageSize->height(), 1.0) : 0.69;
    return {std::round(a * h), std::round(h)};
}

SizedImage BrandMark::resized(const QImage& image, QSizeF size)
{
    return {image, size};
}

QImage BrandMark::tinted(const QImage& image, QSizeF size, const QColor& tint, double devicePixelRatio)
{
    // At least one pixel each way, because a painter cannot open on an image of zero width or
    // height.
    const QSize pixels(std::max(1, int(std::lround(size.width() * devicePixelRatio))),
                       std::max(1, int(std::lround(size.height() * devicePixelRatio))));
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    // SourceIn keeps the tint only where the image has already left opacity, so the fill takes on
    // the mark's shape and soft edges; the image's own colours are lost.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixels), tint);
    painter.end();
    // Set only after painting: until then the rectangles above count device pixels, not points.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

namespace {

struct TemplateKey {
    double width;
    double height;
    QRgb tint;
    double ratio;
    bool operator==(const TemplateKey&) const = default;
};

size_t qHash(const TemplateKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.tint, key.ratio);
}

} // namespace

std::optional<QImage> BrandMark::templateImage(QSizeF size, const QColor& tint, double devicePixelRatio)
{
    const std::optional<QImage>& source = image();
    if (!source)
        return std::nullopt;
    static QHash<TemplateKey, QImage> cache;
    // Every input that changes the pixels must be in the key. Entries are not evicted, so each new
    // combination stays in memory.
    const TemplateKey key{size.width(), size.height(), tint.rgba(), devicePixelRatio};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, tinted(*source, size, tint, devicePixelRatio));
    return *it;
}

QSizeF orderGlyphSize(QStringView name, double pointSize)
{
    if (name == BrandMark::name)
        return BrandMark::size(pointSize);
    return Symbols::size(name, pointSize).value_or(QSizeF(pointSize, pointSize));
}

void paintOrderGlyph(QPainter& painter, QStringView name, double pointSize, const QRectF& frame,
                     const QColor& color)
{
    if (name == BrandMark::name) {
        const QSizeF size = BrandMark::size(pointSize);
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        if (const std::optional<QImage> mark = BrandMark::templateImage(size, color, ratio)) {
            const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.drawImage(target, *mark);
        }
        // The brand mark's name ends here even when its image did not load: nothing is drawn, and
        // Symbols is not asked.
        return;
    }
    Symbols::paint(painter, name, pointSize, QFont::Normal, frame, color);
}

QIcon orderGlyphIcon(QStringView name, double pointSize, const QColor& color)
{
    QIcon icon;
    const QSizeF size = orderGlyphSize(name, pointSize);
    for (const double ratio : {1.0, 2.0}) {
        // Rounded up so that a fractional size is not cut off: 10.5 points at ratio 1 take 11
        // pixels.
        QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        // Has to precede the painter, which then works in points; paintOrderGlyph also reads this
        // ratio to choose the sharpness of the mark.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintOrderGlyph(painter, name, pointSize, QRectF(QPointF(0, 0), size), color);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace trelbo
