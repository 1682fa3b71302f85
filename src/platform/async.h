#pragma once

#include "platform/cancel_token.h"
#include "platform/scheduler.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <memory>

class QNetworkReply;

// Small awaitables for QCoro tasks, with cancellation of our own (QCoro has none). None of them
// resumes its coroutine inside a signal of an object that the resumed code could destroy: a reply's
// or a future watcher's signal is answered by a resume posted to a later turn of the event loop,
// and a sleep wakes from a timer that only the application object owns and that is deleted later.
// So the resumed code may let go of anything, the owner of what woke it included. Rules for the
// coroutines that use them:
// - re-check every object (QPointer) after each co_await;
// - no capturing lambda coroutines;
// - every co_await is a plain statement whose awaitable was built in a statement of its own and is
//   awaited as a variable (`auto load = cache->load(now);` then `const auto slot = co_await load;`):
//   g++ 12 destroys a temporary inside an awaited expression twice;
// - a detached task begins with `co_await nextTurn();` and catches everything (startDetached).
namespace trelbo {

// The coroutine an awaiter has suspended. Its wake-ups race; the first resumes it, later ones find
// it empty. Awaiters keep it in a shared_ptr and give their wake-ups weak references, so a wake-up
// that comes after the awaiter is gone does nothing.
struct Suspended {
    std::coroutine_handle<> handle;
    CancelToken::Subscription cancelled;

    // Ends the cancel wake-up, then resumes the coroutine; false when it was resumed already.
    bool resume();
};

// `co_await nextTurn();` suspends until the event loop's next turn.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline NextTurn nextTurn() { return {}; }

// `auto turn = nextTurn(cancel);` then `co_await turn;` suspends until the event loop's next turn,
// or until `cancel` is cancelled if that comes first (not at all when it already is).
class CancellableTurn {
public:
    explicit CancellableTurn(CancelToken cancel) : m_cancel(std::move(cancel)) {}
    bool await_ready() const noexcept { return m_cancel.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    CancelToken m_cancel;
    std::shared_ptr<Suspended> m_suspended;
};
inline CancellableTurn nextTurn(CancelToken cancel) { return CancellableTurn(std::move(cancel)); }

// `const bool elapsed = co_await sleep(ms, cancel);` true once `ms` milliseconds have passed on
// `scheduler`, false as soon as `cancel` is cancelled (at once when it already is).
class Sleep {
public:
    Sleep(qint64 ms, CancelToken cancel, Scheduler& scheduler)
        : m_ms(ms), m_cancel(std::move(cancel)), m_scheduler(scheduler)
    {
    }
    bool await_ready() const noexcept { return m_cancel.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept;

private:
    struct State;
    qint64 m_ms;
    CancelToken m_cancel;
    Scheduler& m_scheduler;
    std::shared_ptr<State> m_state;
};
inline Sleep sleep(qint64 ms, CancelToken cancel = {}, Scheduler& scheduler = QtScheduler::instance())
{
    return Sleep(ms, std::move(cancel), scheduler);
}

// `co_await finished(reply, cancel);` resumes once the reply has finished, on a turn of the event
// loop after its finished() signal: the resumed code may let the reply, or the network manager
// that owns it, go. Cancelling ends the wait on a later turn without touching the reply, which may
// not have finished then: the caller lets it go (deleting a reply stops its transfer quietly,
// where abort() would give a reply whose answer is already on its way a second error). Never
// abort a reply. The caller keeps
// ownership of the reply.
class Finished {
public:
    Finished(QNetworkReply* reply, CancelToken cancel);
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
    CancelToken m_cancel;
    std::shared_ptr<Suspended> m_suspended;
};
inline Finished finished(QNetworkReply* reply, CancelToken cancel = {})
{
    return Finished(reply, std::move(cancel));
}

// `co_await settled(future);` resumes once `future` has finished, always on a later turn of the
// event loop (also when it had finished already), never inside the signal of the watcher behind
// it. Read the result from the future afterwards. With `cancel`, a future that has finished by
// the time `cancel` is cancelled resumes its waiter from that wake-up instead (at once when both
// have happened already); one still running resumes it as before.
class Settled {
public:
    explicit Settled(QFuture<void> future, CancelToken cancel = {})
        : m_future(std::move(future)), m_cancel(std::move(cancel))
    {
    }
    bool await_ready() const noexcept { return m_cancel.isCancelled() && m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    QFuture<void> m_future;
    CancelToken m_cancel;
    std::shared_ptr<Suspended> m_suspended;
};
template <typename T>
Settled settled(const QFuture<T>& future, CancelToken cancel = {})
{
    return Settled(QFuture<void>(future), std::move(cancel));
}

// Starts `make()` on the event loop's next turn, so the caller returns before any of it runs (QCoro
// tasks are eager). Nothing starts when `guard` is gone by then, or when `cancel` is cancelled
// first (which ends the wait for that turn at once); whatever the task throws ends it quietly. The
// returned task may be kept or dropped.
QCoro::Task<> startDetached(QPointer<QObject> guard, std::function<QCoro::Task<>()> make,
                            CancelToken cancel = {});

} // namespace trelbo
