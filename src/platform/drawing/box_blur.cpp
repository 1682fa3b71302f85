#include "platform/drawing/box_blur.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace trelbo {

namespace {

// Radii of three boxes whose combined variance is closest to sigma².
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass over a line of `count` pixels of `channels` bytes, zero outside the line.
void boxPass(const uchar* in, uchar* out, int count, int channels, int radius)
{
    if (radius == 0) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
        return;
    }
    const int width = 2 * radius + 1;
    const int half = width / 2;
    for (int c = 0; c < channels; ++c) {
        const auto at = [&](int x) { return x < 0 || x >= count ? 0 : int(in[x * channels + c]); };
        int sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += at(x);
        for (int x = 0; x < count; ++x) {
            out[x * channels + c] = static_cast<uchar>((sum + half) / width);
            sum += at(x + radius + 1) - at(x - radius);
        }
    }
}

void blurRows(QImage& image, int channels, const std::array<int, 3>& radii)
{
    const int count = image.width();
    std::vector<uchar> a(static_cast<std::size_t>(count * channels));
    std::vector<uchar> b(a.size());
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        boxPass(row, a.data(), count, channels, radii[0]);
        boxPass(a.data(), b.data(), count, channels, radii[1]);
        boxPass(b.data(), row, count, channels, radii[2]);
    }
}

QImage transposed(const QImage& image, int channels)
{
    QImage out(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(out.scanLine(x) + y * channels, row + x * channels, static_cast<std::size_t>(channels));
    }
    return out;
}

// Copies the source into `out` at (margin, margin), averaging factor × factor blocks.
void reduceInto(const QImage& source, QImage& out, int factor, int margin, int channels)
{
    const int width = (source.width() + factor - 1) / factor;
    const int height = (source.height() + factor - 1) / factor;
    const int area = factor * factor;
    std::vector<int> sums(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = y * factor; sy < std::min(source.height(), (y + 1) * factor); ++sy) {
            const uchar* row = source.constScanLine(sy);
            for (int sx = 0; sx < source.width(); ++sx) {
                int* sum = &sums[static_cast<std::size_t>((sx / factor) * channels)];
                for (int c = 0; c < channels; ++c)
                    sum[c] += row[sx * channels + c];
            }
        }
        uchar* target = out.scanLine(y + margin) + margin * channels;
        for (std::size_t i = 0; i < sums.size(); ++i)
            target[i] = static_cast<uchar>((sums[i] + area / 2) / area);
    }
}

} // namespace

BlurExtent blurExtent(double sigma, double reducedSigma)
{
    BlurExtent extent;
    if (!(sigma > 0))
        return extent;
    while (sigma / extent.factor > reducedSigma)
        extent.factor *= 2;
    const std::array<int, 3> radii = boxRadii(sigma / extent.factor);
    extent.margin = radii[0] + radii[1] + radii[2];
    return extent;
}

BlurredImage gaussianBlur(const QImage& source, double sigma, double reducedSigma)
{
    const int channels = source.format() == QImage::Format_Alpha8 ? 1 : 4;
    const QImage input = channels == 4 && source.format() != QImage::Format_ARGB32_Premultiplied
        ? source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        : source;
    BlurredImage result;
    if (!(sigma > 0))
        sigma = 0;
    const BlurExtent extent = blurExtent(sigma, reducedSigma);
    result.factor = extent.factor;
    result.margin = extent.margin;
    const std::array<int, 3> radii = boxRadii(sigma / result.factor);
    const int width = (input.width() + result.factor - 1) / result.factor;
    const int height = (input.height() + result.factor - 1) / result.factor;
    result.image = QImage(width + 2 * result.margin, height + 2 * result.margin, input.format());
    result.image.fill(0);
    reduceInto(input, result.image, result.factor, result.margin, channels);
    if (result.margin > 0) {
        blurRows(result.image, channels, radii);
        QImage columns = transposed(result.image, channels);
        blurRows(columns, channels, radii);
        result.image = transposed(columns, channels);
    }
    return result;
}

QImage tintedAlpha(const QImage& alpha, QRgb color)
{
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* in = alpha.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            out[x] = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), in[x]));
    }
    return tinted;
}

} // namespace trelbo
