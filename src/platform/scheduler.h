#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace trelbo {

// A one-shot call handed to a Scheduler. Copies share the call; cancel() is idempotent and a
// default-constructed handle holds nothing.
class ScheduledCall {
public:
    class State {
    public:
        virtual ~State() = default;
        virtual void cancel() = 0;
        virtual bool pending() const = 0;
    };

    ScheduledCall() = default;
    explicit ScheduledCall(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void cancel();
    // True until the call has run, been cancelled or lost its context.
    bool pending() const;

private:
    std::shared_ptr<State> m_state;
};

// Where one-shot timers come from, so tests can fire them by hand. Calls run on the thread of
// the event loop that scheduled them, never while singleShot() is running. Destroying `context`
// cancels the call.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    ScheduledCall singleShot(std::chrono::milliseconds delay, QObject* context,
                             std::function<void()> callback,
                             Qt::TimerType precision = Qt::PreciseTimer)
    {
        return schedule(delay, context, std::move(callback), precision);
    }

protected:
    virtual ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                                   std::function<void()> callback, Qt::TimerType precision) = 0;
};

// Scheduler on QTimer. Precise by default: coarse timers may fire up to 5 % early.
class QtScheduler final : public Scheduler {
public:
    // The process's scheduler.
    static QtScheduler& instance();

protected:
    ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> callback, Qt::TimerType precision) override;
};

} // namespace trelbo
