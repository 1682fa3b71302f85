#pragma once

#include <QImage>

namespace trelbo {

// A blurred copy of an image, possibly at reduced resolution.
struct BlurredImage {
    QImage image;    // same format as the source
    int factor = 1;  // source pixels per image pixel
    int margin = 0;  // image pixels added on every side for the spread of the blur
};

// A Gaussian blur of `sigma` source pixels, approximated by three box blurs along the rows, then
// along the columns through a transpose, in integers. Above 2 pixels the source is first reduced by
// a power of two (averaging blocks) so that the boxes stay short. Takes premultiplied ARGB32 or
// Alpha8; pixels outside the source count as transparent.
BlurredImage gaussianBlur(const QImage& source, double sigma);

} // namespace trelbo
