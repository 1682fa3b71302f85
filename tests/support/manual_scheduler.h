#pragma once

#include "platform/clock.h"
#include "platform/scheduler.h"

#include <QList>
#include <optional>

namespace trelbo {

// A scheduler driven by a ManualClock: calls become due at the clock's time plus their delay and
// run only inside advance(), in order of due time (then of scheduling), with the clock set to
// each call's due time while it runs.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : m_clock(clock) {}

    // Moves the clock forward by `by`, running every call that falls due on the way, also calls
    // scheduled by those calls.
    void advance(std::chrono::milliseconds by);

    // Calls that have neither run nor been cancelled, nor lost their context.
    int pending() const;
    // The due time of the next pending call.
    std::optional<qint64> nextDue() const;
    // The delay that the last call was scheduled with, and its precision.
    std::chrono::milliseconds lastDelay() const { return m_lastDelay; }
    Qt::TimerType lastPrecision() const { return m_lastPrecision; }

protected:
    ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> callback, Qt::TimerType precision) override;

private:
    struct Entry;
    std::shared_ptr<Entry> nextPending(qint64 until) const;

    ManualClock& m_clock;
    QList<std::shared_ptr<Entry>> m_entries;
    quint64 m_sequence = 0;
    std::chrono::milliseconds m_lastDelay{-1};
    Qt::TimerType m_lastPrecision = Qt::PreciseTimer;
};

} // namespace trelbo
