/*
 * Each clock function looks at an atomic override pointer first and asks the system only when that
 * is null. A manual clock puts itself there when built and puts back the one before it when
 * destroyed, so nested ones must end in reverse order.
 */
#include "platform/clock.h"

#include <QDateTime>
#include <chrono>

namespace trelbo {

namespace {
std::atomic<ManualClock*> g_override{nullptr};
std::atomic<ManualSteadyClock*> g_steadyOverride{nullptr};
} // namespace

qint64 wallClockMs()
{
    if (const ManualClock* manual = g_override.load(std::memory_order_acquire))
        return manual->now();
    return QDateTime::currentMSecsSinceEpoch();
}

ManualClock::ManualClock(qint64 startMs) : m_now(startMs)
{
    // The release half makes m_now's starting value visible to a thread that loads this pointer
    // with acquire.
    m_previous = g_override.exchange(this, std::memory_order_acq_rel);
}

ManualClock::~ManualClock()
{
    g_override.store(m_previous, std::memory_order_release);
}

double steadySeconds()
{
    if (const ManualSteadyClock* manual = g_steadyOverride.load(std::memory_order_acquire))
        return manual->now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ManualSteadyClock::ManualSteadyClock(double startSeconds) : m_now(startSeconds)
{
    m_previous = g_steadyOverride.exchange(this, std::memory_order_acq_rel);
}

ManualSteadyClock::~ManualSteadyClock()
{
    g_steadyOverride.store(m_previous, std::memory_order_release);
}

} // namespace trelbo
