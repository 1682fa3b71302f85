/*
 * Constructs the hosted arrival by handing host and thumbs to its view.
 */
#include "island/island_arrival.h"

namespace trelbo {

HostedArrival::HostedArrival(QWidget* host, Thumbs& thumbs) : m_view(host, thumbs) {}

} // namespace trelbo
