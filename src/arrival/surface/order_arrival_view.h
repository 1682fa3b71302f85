#pragma once

#include "arrival/surface/arrival_inputs.h"
#include "arrival/surface/order_arrival_surface.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

namespace trelbo {

class Thumbs;

// Hosts the arrival surface in the island: makes it once, over the host's canvas, hands it every
// update of the island (with the order's image when the image cache holds it), configures it again
// when an image arrives, and stops its frame timer when taken down. Main thread only.
class OrderArrivalView final : public QObject {
    Q_OBJECT
public:
    OrderArrivalView(QWidget* host, Thumbs& thumbs, OrderArrivalSurface::MediaClock mediaClock = {},
                     const std::optional<QImage>& brandImage = BrandMark::image());
    ~OrderArrivalView() override;

    // What the island shows now; the surface decides whether it starts, refreshes or ends an alert.
    void update(const ArrivalInputs& inputs);

    OrderArrivalSurface* surface() const { return m_surface; }

private:
    void configure();

    Thumbs& m_thumbs;
    QPointer<OrderArrivalSurface> m_surface;
    std::optional<ArrivalInputs> m_inputs;
};

} // namespace trelbo
