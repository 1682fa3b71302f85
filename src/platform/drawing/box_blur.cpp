#include "platform/drawing/box_blur.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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

// n / d rounded down, as a multiply and a shift: exact for every n < 2³² / d, which holds for a
// box's sums (at most 256 · d) while d ≤ 4096; wider boxes divide.
class Divider {
public:
    explicit Divider(int d)
        : m_d(std::uint32_t(d))
        , m_m(d <= 4096 ? std::uint32_t(((std::uint64_t(1) << 32) + std::uint64_t(d) - 1) / std::uint64_t(d)) : 0)
    {
    }
    std::uint32_t operator()(std::uint32_t n) const
    {
        return m_m ? std::uint32_t((std::uint64_t(n) * m_m) >> 32) : n / m_d;
    }

private:
    std::uint32_t m_d;
    std::uint32_t m_m;
};

// Slides a box of `radius` along `count` places, zero outside them: place i's box is
// [i − radius, i + radius], so before i is written the place i + radius enters (when inside) and
// after it i − radius leaves (when inside). It runs in stretches (the box's right end inside and
// its left end not yet, both inside, the right end past the last place), so that the inside runs
// without a test per place.
template<typename Enter, typename Write, typename Leave>
void slideBox(int count, int radius, Enter enter, Write write, Leave leave)
{
    const int firstFull = std::min(radius, count);
    for (int i = 0; i < firstFull; ++i)
        enter(i);
    const int lastEnter = count - radius; // the first place whose box's right end is past the last
    int i = 0;
    for (; i < std::min(firstFull, lastEnter); ++i) {
        enter(i + radius);
        write(i);
    }
    for (; i < firstFull; ++i)
        write(i);
    for (; i < lastEnter; ++i) {
        enter(i + radius);
        write(i);
        leave(i - radius);
    }
    for (; i < count; ++i) {
        write(i);
        if (i - radius >= 0)
            leave(i - radius);
    }
}

// One box pass over a line of `count` pixels of `Channels` bytes, zero outside the line.
template<int Channels>
void boxPass(const uchar* in, uchar* out, int count, int radius)
{
    if (radius == 0) {
        std::memcpy(out, in, std::size_t(count) * Channels);
        return;
    }
    const int width = 2 * radius + 1;
    const std::uint32_t half = std::uint32_t(width / 2);
    const Divider divide(width);
    std::uint32_t sum[Channels] = {};
    slideBox(
        count, radius,
        [&](int x) {
            for (int c = 0; c < Channels; ++c)
                sum[c] += in[x * Channels + c];
        },
        [&](int x) {
            for (int c = 0; c < Channels; ++c)
                out[x * Channels + c] = uchar(divide(sum[c] + half));
        },
        [&](int x) {
            for (int c = 0; c < Channels; ++c)
                sum[c] -= in[x * Channels + c];
        });
}

template<int Channels>
void blurRows(QImage& image, const std::array<int, 3>& radii)
{
    const int count = image.width();
    std::vector<uchar> a(std::size_t(count) * Channels);
    std::vector<uchar> b(a.size());
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        boxPass<Channels>(row, a.data(), count, radii[0]);
        boxPass<Channels>(a.data(), b.data(), count, radii[1]);
        boxPass<Channels>(b.data(), row, count, radii[2]);
    }
}

// One box pass down the columns of `lines` lines of `span` bytes, zero above and below: every byte
// is a channel of its own, so the pass runs along the lines (as the memory lies) with a running sum
// per byte.
void columnPass(const uchar* in, qsizetype inStride, uchar* out, qsizetype outStride, int span, int lines, int radius,
                std::vector<std::uint32_t>& sum)
{
    if (radius == 0) {
        for (int y = 0; y < lines; ++y)
            std::memcpy(out + y * outStride, in + y * inStride, std::size_t(span));
        return;
    }
    const int width = 2 * radius + 1;
    const std::uint32_t half = std::uint32_t(width / 2);
    const Divider divide(width);
    sum.assign(std::size_t(span), 0);
    slideBox(
        lines, radius,
        [&](int y) {
            const uchar* from = in + y * inStride;
            for (int i = 0; i < span; ++i)
                sum[std::size_t(i)] += from[i];
        },
        [&](int y) {
            uchar* to = out + y * outStride;
            for (int i = 0; i < span; ++i)
                to[i] = uchar(divide(sum[std::size_t(i)] + half));
        },
        [&](int y) {
            const uchar* from = in + y * inStride;
            for (int i = 0; i < span; ++i)
                sum[std::size_t(i)] -= from[i];
        });
}

void blurColumns(QImage& image, int channels, const std::array<int, 3>& radii)
{
    const int span = image.width() * channels;
    const int lines = image.height();
    // Every byte of the two steps is written before it is read: no need to clear them.
    const auto a = std::make_unique_for_overwrite<uchar[]>(std::size_t(span) * std::size_t(lines));
    const auto b = std::make_unique_for_overwrite<uchar[]>(std::size_t(span) * std::size_t(lines));
    std::vector<std::uint32_t> sum;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    columnPass(bits, stride, a.get(), span, span, lines, radii[0], sum);
    columnPass(a.get(), span, b.get(), span, span, lines, radii[1], sum);
    columnPass(b.get(), span, bits, stride, span, lines, radii[2], sum);
}

// Copies the source into `out` at (margin, margin), averaging factor × factor blocks.
template<int Channels>
void reduceInto(const QImage& source, QImage& out, int factor, int margin)
{
    if (factor == 1) {
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(out.scanLine(y + margin) + margin * Channels, source.constScanLine(y),
                        std::size_t(source.width()) * Channels);
        return;
    }
    const int width = (source.width() + factor - 1) / factor;
    const int height = (source.height() + factor - 1) / factor;
    const std::uint32_t area = std::uint32_t(factor * factor);
    const Divider divide{int(area)};
    std::vector<std::uint32_t> sums(std::size_t(width) * Channels);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = y * factor; sy < std::min(source.height(), (y + 1) * factor); ++sy) {
            const uchar* row = source.constScanLine(sy);
            for (int block = 0; block < width; ++block) {
                std::uint32_t* sum = &sums[std::size_t(block) * Channels];
                const int end = std::min(source.width(), (block + 1) * factor);
                for (int sx = block * factor; sx < end; ++sx)
                    for (int c = 0; c < Channels; ++c)
                        sum[c] += row[sx * Channels + c];
            }
        }
        uchar* target = out.scanLine(y + margin) + margin * Channels;
        for (std::size_t i = 0; i < sums.size(); ++i)
            target[i] = uchar(divide(sums[i] + area / 2));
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
    if (channels == 1)
        reduceInto<1>(input, result.image, result.factor, result.margin);
    else
        reduceInto<4>(input, result.image, result.factor, result.margin);
    if (result.margin > 0) {
        if (channels == 1)
            blurRows<1>(result.image, radii);
        else
            blurRows<4>(result.image, radii);
        blurColumns(result.image, channels, radii);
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
