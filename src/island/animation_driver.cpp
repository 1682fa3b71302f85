/*
 * Turns timer ticks into animation steps: each tick measures the clock, clamps the step, adds it
 * to the animation time and passes it to the frame callback, whose answer decides whether the
 * timer goes on.
 */
#include "island/animation_driver.h"

#include "platform/clock.h"

#include <QTimer>
#include <algorithm>

namespace trelbo {

AnimationDriver::AnimationDriver(Clock clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(&steadySeconds)), m_timer(std::make_unique<QTimer>())
{
    m_last = m_clock();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(interval);
    connect(m_timer.get(), &QTimer::timeout, this, &AnimationDriver::tick);
}

AnimationDriver::~AnimationDriver() = default;

void AnimationDriver::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&steadySeconds);
    m_last = m_clock();
}

bool AnimationDriver::running() const
{
    return m_timer->isActive();
}

void AnimationDriver::wake()
{
    if (m_timer->isActive())
        return;
    // Restarts the measurement, so the time spent at rest does not count as the first step.
    m_last = m_clock();
    m_timer->start();
}

void AnimationDriver::tick()
{
    const double now = m_clock();
    const double step = std::clamp(now - m_last, 0.0, maximumStep);
    m_last = now;
    m_time += step;
    const bool moving = m_frame ? m_frame(step) : false;
    // Without a callback nothing counts as moving. A tick made by hand while the timer is stopped
    // emits no signal.
    if (!moving && m_timer->isActive()) {
        m_timer->stop();
        Q_EMIT stopped();
    }
}

} // namespace trelbo
