#pragma once

#include <QImage>

namespace trelbo {

// A blurred copy of an image, possibly at reduced resolution.
struct BlurredImage {
    QImage image;    // same format as the source
    int factor = 1;  // source pixels per image pixel
    int margin = 0;  // image pixels added on every side for the spread of the blur
};

// How gaussianBlur() treats a σ: its reduction factor and its margin (the blur's reach in image
// pixels); the blur reaches margin × factor source pixels, plus up to factor − 1 for the rounding
// of the reduced size.
struct BlurExtent {
    int factor = 1;
    int margin = 0;
};
BlurExtent blurExtent(double sigma, double reducedSigma = 2);

// A Gaussian blur of `sigma` source pixels, approximated by three box blurs along the rows, then
// along the columns, in integers. Above `reducedSigma` pixels the source is
// first reduced by a power of two (averaging blocks) so that the boxes stay short: the default
// keeps the reduced copy small, a larger one keeps it smooth enough to be scaled up without
// showing where its pixels fall. Takes premultiplied ARGB32 or Alpha8; pixels outside the source
// count as transparent.
BlurredImage gaussianBlur(const QImage& source, double sigma, double reducedSigma = 2);

// An Alpha8 image as premultiplied ARGB32 in one colour (its own alpha ignored).
QImage tintedAlpha(const QImage& alpha, QRgb color);

} // namespace trelbo
