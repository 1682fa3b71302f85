/*
 * Runs one-shot calls on QTimer and hands back handles that can stop them. schedule() creates a
 * timer owned by the context, and the handle watches it through a QPointer, so a handle may
 * outlive both timer and context.
 */
#include "platform/scheduler.h"

#include <QPointer>
#include <QTimer>

namespace trelbo {

void ScheduledCall::cancel()
{
    if (m_state)
        m_state->cancel();
}

bool ScheduledCall::pending() const
{
    return m_state && m_state->pending();
}

namespace {

class TimerCall final : public ScheduledCall::State {
public:
    explicit TimerCall(QTimer* timer) : m_timer(timer) {}

    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }

    bool pending() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

QtScheduler& QtScheduler::instance()
{
    static QtScheduler scheduler;
    return scheduler;
}

ScheduledCall QtScheduler::schedule(std::chrono::milliseconds delay, QObject* context,
                                    std::function<void()> callback, Qt::TimerType precision)
{
    // A child of the context: the context's destruction takes the timer with it.
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(precision);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
        // The deletion is only queued, so the timer still exists when callback() starts. A
        // single-shot timer is already inactive by then, so pending() gives false inside the
        // callback.
        timer->deleteLater();
        callback();
    });
    timer->start(delay);
    return ScheduledCall(std::make_shared<TimerCall>(timer));
}

} // namespace trelbo
