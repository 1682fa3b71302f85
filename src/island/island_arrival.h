#pragma once

#include "arrival/surface/arrival_inputs.h"
#include "arrival/surface/order_arrival_view.h"

class QWidget;

namespace trelbo {

class Thumbs;

// The arrival animation as the island view sees it: it hands over its inputs on every change and
// lets a host put the arrival's widget on top of the island.
class IslandArrival {
public:
    virtual ~IslandArrival() = default;
    virtual void update(const ArrivalInputs& inputs) = 0;
    // The arrival's surface, for the host to place; none when there is nothing to show.
    virtual QWidget* widget() const = 0;
};

// The real one: the arrival surface, a child of `host`, fed through its view.
class HostedArrival final : public IslandArrival {
public:
    HostedArrival(QWidget* host, Thumbs& thumbs);

    void update(const ArrivalInputs& inputs) override { m_view.update(inputs); }
    QWidget* widget() const override { return m_view.surface(); }

private:
    OrderArrivalView m_view;
};

} // namespace trelbo
