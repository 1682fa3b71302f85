#pragma once

#include "visual/brand_mark.h"

#include <QWidget>

namespace trelbo {

// The product's name as an image, `height` points high and as wide as the image's aspect asks;
// without the image, the name in Inter bold at that height. Read aloud as the edition's display
// name.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark(double height = 20, QWidget* parent = nullptr);
    // With another source for the image.
    explicit Wordmark(const BrandImage& source, double height = 20, QWidget* parent = nullptr);

    // "Brand/wordmark.png", loaded once.
    static const BrandImage& source();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double drawnWidth() const;

    std::optional<QImage> m_image;
    double m_height;
};

} // namespace trelbo
