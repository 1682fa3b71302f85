/*
 * Draws the product's name in a widget of fixed size, from an image when there is one and as text
 * otherwise. drawnWidth() makes that choice for the layout and paintEvent() for the drawing, both
 * from the same image and height.
 */
#include "visual/wordmark.h"

#include "model/product_identity.h"
#include "model/texts.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

const BrandImage& Wordmark::source()
{
    static const BrandImage wordmark(BrandImage::candidatesFor(u"Brand/wordmark.png"));
    return wordmark;
}

Wordmark::Wordmark(double height, QWidget* parent) : Wordmark(source(), height, parent) {}

Wordmark::Wordmark(const BrandImage& source, double height, QWidget* parent)
    : QWidget(parent), m_image(source.image()), m_height(height)
{
    setAccessibleName(AppEnvironment::current().name());
    // The size is taken once, from the image and height set in the initialiser list above.
    setFixedSize(sizeHint());
}

double Wordmark::drawnWidth() const
{
    // The height check avoids a division by zero. A 400 by 100 image at height 20 is 80 wide.
    if (m_image && m_image->height() > 0)
        return m_height * m_image->width() / m_image->height();
    return inter(m_height, InterWeight::bold).advance(texts::productWordmark);
}

QSize Wordmark::sizeHint() const
{
    // Rounded up so that a fractional width or height is not cut off.
    return {int(std::ceil(drawnWidth())), int(std::ceil(m_height))};
}

void Wordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image) {
        painter.drawImage(QRectF(0, 0, drawnWidth(), m_height), *m_image);
        return;
    }
    const FontSpec font = inter(m_height, InterWeight::bold);
    painter.setPen(DS::text());
    // Centred on the height: the face's line is taller than its size.
    const double baseline = (m_height - font.height()) / 2 + font.ascent();
    font.draw(painter, QPointF(0, baseline), texts::productWordmark);
}

} // namespace trelbo
