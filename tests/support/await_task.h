#pragma once

#include <QCoroTask>
#include <QTest>
#include <exception>
#include <optional>
#include <type_traits>

namespace trelbo {

// How a task ended: its value, or what it threw. `done` is false when it did not end in time.
template <typename T>
struct TaskOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;

    // The exception the task threw, as E; none when it threw something else or nothing.
    template <typename E>
    std::optional<E> thrown() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <typename T>
QCoro::Task<> captureOutcome(QCoro::Task<T> task, TaskOutcome<T>* outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            T value = co_await task;
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs the event loop until `task` ends (or `timeoutMs` passes) and gives its outcome.
//   const auto outcome = awaitTask(api.records(scope, token));
//   QVERIFY(outcome.done);
template <typename T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 10'000)
{
    TaskOutcome<T> outcome;
    auto runner = captureOutcome(std::move(task), &outcome);
    (void)QTest::qWaitFor([&outcome] { return outcome.done; }, timeoutMs);
    return outcome;
}

} // namespace trelbo
