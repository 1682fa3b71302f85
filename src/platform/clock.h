#pragma once

#include <QtGlobal>
#include <atomic>

namespace trelbo {

// The process-wide wall clock in Unix milliseconds. It follows changes of the system time and
// counts time asleep. Safe to call from any thread.
qint64 wallClockMs();

// Replaces the wall clock for its lifetime (tests). One at a time; readers on other threads see
// set() and advance() atomically.
class ManualClock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    qint64 now() const { return m_now.load(); }
    void set(qint64 ms) { m_now.store(ms); }
    void advance(qint64 ms) { m_now.fetch_add(ms); }

private:
    std::atomic<qint64> m_now;
    ManualClock* m_previous;
};

// The process-wide monotonic clock in seconds, for animations: it never goes back and does not count
// time asleep. Safe to call from any thread.
double steadySeconds();

// Replaces the monotonic clock for its lifetime (tests): animations then move only when the test
// moves it. One at a time, like ManualClock.
class ManualSteadyClock {
public:
    explicit ManualSteadyClock(double startSeconds = 1000);
    ~ManualSteadyClock();
    ManualSteadyClock(const ManualSteadyClock&) = delete;
    ManualSteadyClock& operator=(const ManualSteadyClock&) = delete;

    double now() const { return m_now.load(); }
    void advance(double seconds) { m_now.store(m_now.load() + seconds); }

private:
    std::atomic<double> m_now;
    ManualSteadyClock* m_previous;
};

} // namespace trelbo
