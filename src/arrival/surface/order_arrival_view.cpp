/*
 * Passes island updates to the surface it creates, and repeats the last one when the thumbnail
 * store signals a change, so an image that loads late still reaches a playing alert.
 */
#include "arrival/surface/order_arrival_view.h"

#include "model/media/thumbs.h"

namespace trelbo {

OrderArrivalView::OrderArrivalView(QWidget* host, Thumbs& thumbs, OrderArrivalSurface::MediaClock mediaClock,
                                   const std::optional<QImage>& brandImage)
    : m_thumbs(thumbs), m_surface(new OrderArrivalSurface(host, brandImage, std::move(mediaClock)))
{
    connect(&thumbs, &Thumbs::changed, this, [this] {
        if (m_inputs)
            configure();
    });
}

OrderArrivalView::~OrderArrivalView()
{
    // The host is the surface's parent and may have deleted it already, which the QPointer then
    // shows as null.
    if (m_surface) {
        m_surface->stop();
        delete m_surface.data();
    }
}

void OrderArrivalView::update(const ArrivalInputs& inputs)
{
    m_inputs = inputs;
    configure();
}

void OrderArrivalView::configure()
{
    if (!m_surface)
        return;
    QImage image;
    if (m_inputs->session && m_inputs->session->order.imageURL)
        image = m_thumbs.images().value(*m_inputs->session->order.imageURL);
    m_surface->configure(*m_inputs, image);
}

} // namespace trelbo
