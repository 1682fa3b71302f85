#pragma once

#include "platform/async.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

namespace trelbo {

// What the realtime socket delivered, in the order it happened.
struct SocketMessage {
    enum class Kind { Text, Binary, Closed, Error };
    Kind kind = Kind::Text;
    QString text;      // Text: the message; Closed: the close reason; Error: the error text
    QByteArray binary; // Binary: the message
    quint16 code = 0;  // Closed: the close code

    // Closed and Error end the stream.
    bool ends() const { return kind == Kind::Closed || kind == Kind::Error; }
};

// A first-in first-out queue of socket messages with one awaiting reader. Once a message that ends
// the stream is queued, nothing more is taken, and every read after it returns it again at once.
// A waiting read is woken on a later turn of the event loop, never inside push() or cancel().
class MessageQueue {
    struct State;

public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    void push(SocketMessage message);

    // `auto next = queue.next(cancel);` then `const std::optional<SocketMessage> m = co_await next;`:
    // the next message, or none once `cancel` is cancelled. One reader at a time.
    class Next {
    public:
        Next(std::shared_ptr<State> state, CancelToken cancel);
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> handle);
        std::optional<SocketMessage> await_resume();

    private:
        std::shared_ptr<State> m_state;
        CancelToken m_cancel;
    };
    Next next(CancelToken cancel = {}) { return Next(m_state, std::move(cancel)); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace trelbo
