#include "platform/async.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QNetworkReply>

namespace trelbo {

namespace {

// Resumes the coroutine on a later turn of the event loop, unless it was resumed by then or its
// awaiter is gone.
void resumeLater(std::weak_ptr<Suspended> weak)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::move(weak)] {
            if (const std::shared_ptr<Suspended> suspended = weak.lock())
                suspended->resume();
        },
        Qt::QueuedConnection);
}

} // namespace

bool Suspended::resume()
{
    if (!handle)
        return false;
    cancelled.reset();
    std::exchange(handle, {}).resume();
    return true;
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); },
                              Qt::QueuedConnection);
}

void CancellableTurn::await_suspend(std::coroutine_handle<> handle)
{
    m_suspended = std::make_shared<Suspended>();
    m_suspended->handle = handle;
    const std::weak_ptr<Suspended> weak = m_suspended;
    resumeLater(weak);
    m_suspended->cancelled = m_cancel.onCancel([weak] {
        if (const std::shared_ptr<Suspended> suspended = weak.lock())
            suspended->resume();
    });
}

struct Sleep::State : Suspended {
    ScheduledCall call;
    bool elapsed = false;
};

void Sleep::await_suspend(std::coroutine_handle<> handle)
{
    m_state = std::make_shared<State>();
    m_state->handle = handle;
    const std::weak_ptr<State> weak = m_state;
    m_state->call = m_scheduler.singleShot(
        std::chrono::milliseconds(std::max<qint64>(m_ms, 0)), QCoreApplication::instance(), [weak] {
            if (const std::shared_ptr<State> state = weak.lock()) {
                state->elapsed = true;
                state->resume();
            }
        });
    m_state->cancelled = m_cancel.onCancel([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->call.cancel();
            state->resume();
        }
    });
}

bool Sleep::await_resume() const noexcept
{
    return m_state && m_state->elapsed;
}

Finished::Finished(QNetworkReply* reply, CancelToken cancel)
    : m_reply(reply), m_cancel(std::move(cancel))
{
}

bool Finished::await_ready() const noexcept
{
    return !m_reply || m_reply->isFinished();
}

void Finished::await_suspend(std::coroutine_handle<> handle)
{
    m_suspended = std::make_shared<Suspended>();
    m_suspended->handle = handle;
    const std::weak_ptr<Suspended> weak = m_suspended;
    // Never resumed inside the reply's own signals: the resumed code may drop the last holder of
    // the network manager, which deletes the reply at once, while the reply is still emitting.
    const auto wake = [weak] { resumeLater(weak); };
    // Both connections die with the reply; a deleted reply also ends the wait.
    QObject::connect(m_reply, &QNetworkReply::finished, m_reply, wake);
    QObject::connect(m_reply, &QObject::destroyed, wake);
    // Cancelling ends the wait and leaves the reply alone: aborting one whose answer is already on
    // its way from Qt's network thread gives it a second error (Qt 6.4 warns). The caller lets the
    // reply go, which stops it without one.
    m_suspended->cancelled = m_cancel.onCancel([weak] {
        if (const std::shared_ptr<Suspended> suspended = weak.lock())
            suspended->resume();
    });
}

void Settled::await_suspend(std::coroutine_handle<> handle)
{
    m_suspended = std::make_shared<Suspended>();
    m_suspended->handle = handle;
    const std::weak_ptr<Suspended> weak = m_suspended;
    // The watcher belongs to nobody and goes on a later turn; finished() comes queued from the
    // future's thread, or at once (queued too) when the future has finished already.
    auto* watcher = new QFutureWatcher<void>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, weak] {
        watcher->deleteLater();
        resumeLater(weak);
    });
    watcher->setFuture(m_future);
    // A future finished by the time of the cancellation resumes from its wake-up, and the watcher,
    // whose signal may never come now (the program ends), goes with it.
    m_suspended->cancelled = m_cancel.onCancel([weak, watching = QPointer<QObject>(watcher), future = m_future] {
        const std::shared_ptr<Suspended> suspended = weak.lock();
        if (!suspended || !future.isFinished())
            return;
        delete watching.data();
        suspended->resume();
    });
}

QCoro::Task<> startDetached(QPointer<QObject> guard, std::function<QCoro::Task<>()> make, CancelToken cancel)
{
    auto turn = nextTurn(cancel);
    co_await turn;
    try {
        if (!guard || !make || cancel.isCancelled())
            co_return;
        auto task = make();
        co_await task;
    } catch (...) {
        // A detached task has nobody to report to.
    }
}

} // namespace trelbo
