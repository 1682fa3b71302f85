/*
 * Passes socket messages from push() to a coroutine that awaits them. The queue and its Next
 * awaiters share the state, so a waiting read can outlive the queue. A read that finds nothing
 * ready parks itself in the single reader slot; push() then posts a wake to the event loop, and
 * await_resume() takes the message from the front.
 */
#include "service/message_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace trelbo {

struct MessageQueue::State {
    std::deque<SocketMessage> messages;
    std::optional<SocketMessage> end;      // the message that ended the stream, once taken
    std::shared_ptr<Suspended> reader;     // the waiting read
    bool wakePosted = false;

    bool ready() const { return !messages.empty() || end.has_value(); }

    void wakeReaderLater(const std::shared_ptr<State>& self)
    {
        if (!reader || wakePosted)
            return;
        wakePosted = true;
        // The wake runs on the application object's thread. Nothing here locks, so push() and the
        // reads belong on that thread too.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(self)] {
                const std::shared_ptr<State> state = weak.lock();
                if (!state)
                    return;
                state->wakePosted = false;
                // The slot is emptied before resuming, so the coroutine can wait again without
                // meeting its old entry.
                if (const std::shared_ptr<Suspended> reader = std::exchange(state->reader, nullptr))
                    reader->resume();
            },
            Qt::QueuedConnection);
    }
};

MessageQueue::MessageQueue() : m_state(std::make_shared<State>()) {}

MessageQueue::~MessageQueue()
{
    // A reader still waiting is told the stream ended rather than left suspended for good.
    push({SocketMessage::Kind::Error, QStringLiteral("closed"), {}, 0});
}

void MessageQueue::push(SocketMessage message)
{
    State& state = *m_state;
    if (state.end || (!state.messages.empty() && state.messages.back().ends()))
        return;
    state.messages.push_back(std::move(message));
    state.wakeReaderLater(m_state);
}

MessageQueue::Next::Next(std::shared_ptr<State> state, CancelToken cancel)
    : m_state(std::move(state)), m_cancel(std::move(cancel))
{
}

bool MessageQueue::Next::await_ready() const
{
    return m_cancel.isCancelled() || m_state->ready();
}

void MessageQueue::Next::await_suspend(std::coroutine_handle<> handle)
{
    Q_ASSERT_X(!m_state->reader, "MessageQueue::next", "one reader at a time");
    auto reader = std::make_shared<Suspended>();
    reader->handle = handle;
    reader->cancelled = m_cancel.onCancel([weakState = std::weak_ptr<State>(m_state),
                                           weakReader = std::weak_ptr<Suspended>(reader)] {
        const std::shared_ptr<Suspended> reader = weakReader.lock();
        if (!reader)
            return;
        // The slot may already be empty or hold a later read, which must not be dropped.
        if (const std::shared_ptr<State> state = weakState.lock(); state && state->reader == reader)
            state->reader.reset();
        reader->resume();
    });
    m_state->reader = std::move(reader);
}

std::optional<SocketMessage> MessageQueue::Next::await_resume()
{
    State& state = *m_state;
    // Checked before the queue is touched, so a cancelled read leaves its message for the next
    // one.
    if (m_cancel.isCancelled())
        return std::nullopt;
    if (state.end)
        return state.end;
    if (state.messages.empty())
        return std::nullopt;
    SocketMessage message = std::move(state.messages.front());
    state.messages.pop_front();
    // A copy is kept for later reads: after a Text and a Closed, reads give Text, Closed, Closed
    // and so on.
    if (message.ends())
        state.end = message;
    return message;
}

} // namespace trelbo
