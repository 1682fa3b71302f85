#pragma once

#include "service/native_failure.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace trelbo {

// The outcome of a coroutine that a test starts and lets run on the event loop, so it can look at
// it while it is still pending (QCoro::waitFor loses a failure and never returns).
//
//   auto probe = startTask(cache.commit(0, state));
//   QVERIFY(!probe->done);
//   QVERIFY(probe->wait());
//   QCOMPARE(probe->failure(), int(NativeFailure::storage));
template <typename T>
struct TaskProbe {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    bool done = false;
    std::optional<Value> value; // once done without failure (true for a void task)
    std::exception_ptr error;
    QEventLoop* waiting = nullptr;

    // Runs the event loop until the task is done, at most `timeoutMs`.
    [[nodiscard]] bool wait(int timeoutMs = 10'000)
    {
        if (done)
            return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        waiting = &loop;
        loop.exec();
        waiting = nullptr;
        return done;
    }

    // The NativeFailure kind it failed with; -1 for success, a pending task or another error.
    int failure() const
    {
        if (!error)
            return -1;
        try {
            std::rethrow_exception(error);
        } catch (const NativeFailure& failure) {
            return int(failure.kind());
        } catch (...) {
            return -1;
        }
    }
};

namespace detail {
template <typename T>
QCoro::Task<> observe(QCoro::Task<T> task, std::shared_ptr<TaskProbe<T>> probe)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            probe->value = true;
        } else {
            T result = co_await task;
            probe->value = std::move(result);
        }
    } catch (...) {
        probe->error = std::current_exception();
    }
    probe->done = true;
    if (probe->waiting)
        probe->waiting->quit();
}
} // namespace detail

template <typename T>
std::shared_ptr<TaskProbe<T>> startTask(QCoro::Task<T> task)
{
    auto probe = std::make_shared<TaskProbe<T>>();
    detail::observe(std::move(task), probe);
    return probe;
}

} // namespace trelbo
