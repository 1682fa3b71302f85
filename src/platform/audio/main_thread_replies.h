#pragma once

#include <functional>
#include <memory>

namespace trelbo {

// Results of work on other threads, handed back to the main thread as values. The owner, on the
// main thread, keeps a MainThreadReplies; the work takes a replyTo() with it (a value that any
// thread may keep, copy and call) and posts its results through it. Each runs on the main thread,
// on a later turn of its event loop (a call posted to the application object), unless the owner
// has gone by then: it is dropped then, so a reply may use its owner freely. Made and destroyed on
// the main thread.
class MainThreadReplies {
public:
    class ReplyTo {
    public:
        // Any thread. Nothing runs once the application object is gone.
        void operator()(std::function<void()> reply) const;

    private:
        friend class MainThreadReplies;
        std::weak_ptr<const int> m_owner;
    };

    ReplyTo replyTo() const;

private:
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

} // namespace trelbo
