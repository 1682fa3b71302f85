#pragma once

// Pixel probes for tests that render into images: points are device-independent, so the same
// probe works at every device pixel ratio.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace trelbo::test {

// The pixel under a point (in points) of an image with a device pixel ratio.
inline QColor pixelAt(const QImage& image, QPointF point)
{
    const double r = image.devicePixelRatio();
    return QColor::fromRgba(image.pixel(int(point.x() * r), int(point.y() * r)));
}

inline int alphaAt(const QImage& image, QPointF point)
{
    return qAlpha(image.pixel(int(point.x() * image.devicePixelRatio()), int(point.y() * image.devicePixelRatio())));
}

// The smallest rectangle (in points) holding every pixel that passes `keep`; empty when none.
inline QRectF inkRect(const QImage& image, const std::function<bool(QRgb)>& keep = [](QRgb p) { return qAlpha(p) > 0; })
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (keep(row[x]))
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    const double r = image.devicePixelRatio();
    return box.isEmpty() ? QRectF() : QRectF(box.x() / r, box.y() / r, box.width() / r, box.height() / r);
}

// Pixels that pass `keep` within `rect` (points).
inline int countPixels(const QImage& image, const QRectF& rect, const std::function<bool(QRgb)>& keep)
{
    const double r = image.devicePixelRatio();
    const QRect pixels = QRectF(rect.x() * r, rect.y() * r, rect.width() * r, rect.height() * r).toAlignedRect()
                             .intersected(image.rect());
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += keep(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// The largest difference of any channel of any pixel between two images of one size.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    if (a == b)
        return 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                              std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return worst;
}

// The first pixel, row by row, where a channel of two images of one size differs by more than
// `tolerance`; (-1, -1) when none does.
inline QPoint firstDifference(const QImage& a, const QImage& b, int tolerance = 0)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))})
                > tolerance)
                return {x, y};
        }
    }
    return {-1, -1};
}

// A small image of one colour, encoded as PNG: what an image server would send.
inline QByteArray pngOf(QColor color = Qt::red, int side = 2)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace trelbo::test
