/*
 * Runs callbacks on a clock that advance() moves, without waiting for real time. Each entry is
 * shared by the list and the returned ScheduledCall, so a cancel through the handle is seen by the
 * next search.
 */
#include "support/manual_scheduler.h"

#include <QPointer>

namespace trelbo {

struct ManualScheduler::Entry final : ScheduledCall::State {
    qint64 due = 0;
    quint64 sequence = 0;
    // Tells a call made without a context from one whose context was destroyed; the QPointer is
    // null in both cases.
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> callback;
    bool done = false;

    void cancel() override { done = true; }
    bool pending() const override { return !done && (!hasContext || context); }
};

ScheduledCall ManualScheduler::schedule(std::chrono::milliseconds delay, QObject* context,
                                        std::function<void()> callback, Qt::TimerType precision)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_clock.now() + std::max<qint64>(0, delay.count());
    entry->sequence = m_sequence++;
    entry->hasContext = context != nullptr;
    entry->context = context;
    entry->callback = std::move(callback);
    m_entries.append(entry);
    m_lastDelay = delay;
    m_lastPrecision = precision;
    return ScheduledCall(entry);
}

std::shared_ptr<ManualScheduler::Entry> ManualScheduler::nextPending(qint64 until) const
{
    std::shared_ptr<Entry> next;
    for (const auto& entry : m_entries) {
        if (!entry->pending() || entry->due > until)
            continue;
        // Calls due at the same time run in the order they were scheduled.
        if (!next || entry->due < next->due || (entry->due == next->due && entry->sequence < next->sequence))
            next = entry;
    }
    return next;
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_clock.now() + by.count();
    // Searches afresh after each callback, which may schedule or cancel calls. Advancing 100 from
    // 0, a callback due at 30 that schedules another 50 later has it run at 80 in the same call.
    while (const auto entry = nextPending(target)) {
        // An overdue entry must not turn the clock back.
        m_clock.set(std::max(m_clock.now(), entry->due));
        // Marked before the call, so the entry is no longer pending while its own callback runs.
        entry->done = true;
        entry->callback();
    }
    m_entries.removeIf([](const auto& entry) { return !entry->pending(); });
    m_clock.set(target);
}

int ManualScheduler::pending() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [](const auto& entry) { return entry->pending(); }));
}

std::optional<qint64> ManualScheduler::nextDue() const
{
    const auto next = nextPending(std::numeric_limits<qint64>::max());
    return next ? std::optional<qint64>(next->due) : std::nullopt;
}

} // namespace trelbo
