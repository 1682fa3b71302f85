#include "platform/clock.h"

#include <QDateTime>

namespace trelbo {

namespace {
std::atomic<ManualClock*> g_override{nullptr};
}

qint64 wallClockMs()
{
    if (const ManualClock* manual = g_override.load(std::memory_order_acquire))
        return manual->now();
    return QDateTime::currentMSecsSinceEpoch();
}

ManualClock::ManualClock(qint64 startMs) : m_now(startMs)
{
    m_previous = g_override.exchange(this, std::memory_order_acq_rel);
}

ManualClock::~ManualClock()
{
    g_override.store(m_previous, std::memory_order_release);
}

} // namespace trelbo
