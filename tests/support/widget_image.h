#pragma once

// Widgets drawn into images for pixel probes, at any device pixel ratio (QWidget::grab() takes the
// screen's, which the offscreen platform fixes at 1).

#include <QColor>
#include <QImage>
#include <QWidget>

namespace trelbo::test {

// The widget and its children at their current geometry, drawn on `ground` at `ratio`.
inline QImage widgetImage(QWidget& widget, double ratio, const QColor& ground)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace trelbo::test
