#pragma once

#include "service/native_failure.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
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
    QEventLoop* waiting = nullptr; // the loop of waitForOutcome, woken when the task ends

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
    if (outcome->waiting)
        outcome->waiting->quit();
}

// Runs the event loop until the task behind `outcome` (started with captureOutcome) ends, at most
// `timeoutMs`; true when it ended. Wakes as soon as it ends, also when it hops threads many times.
template <typename T>
bool waitForOutcome(TaskOutcome<T>& outcome, int timeoutMs = 10'000)
{
    if (outcome.done)
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    outcome.waiting = &loop;
    loop.exec();
    outcome.waiting = nullptr;
    return outcome.done;
}

// The NativeFailure kind the task failed with; -1 when it succeeded, -2 while it has not ended,
// -3 for an exception of another type.
template <typename T>
int failureKind(const TaskOutcome<T>& outcome)
{
    if (!outcome.done)
        return -2;
    if (!outcome.error)
        return -1;
    const std::optional<NativeFailure> failure = outcome.template thrown<NativeFailure>();
    return failure ? int(failure->kind()) : -3;
}

// Runs the event loop until `task` ends (or `timeoutMs` passes) and gives its outcome.
//   const auto outcome = awaitTask(api.records(scope, token));
//   QVERIFY(outcome.done);
template <typename T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 10'000)
{
    TaskOutcome<T> outcome;
    auto runner = captureOutcome(std::move(task), &outcome);
    (void)waitForOutcome(outcome, timeoutMs);
    return outcome;
}

} // namespace trelbo
