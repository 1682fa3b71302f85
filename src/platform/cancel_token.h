#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace trelbo {

// A shared cancellation flag with wake-ups. Copies share one flag: whoever holds a copy may cancel,
// and every waiter registered on any copy is woken. A wake-up never runs inside cancel(): each is
// posted to the event loop, and one whose subscription ended before the loop reached it is
// dropped (cancelNow() runs them before it returns). Main thread only.
class CancelToken {
    struct State;

public:
    CancelToken();

    bool isCancelled() const;
    void cancel() const;

    // Cancels the token, with every token made from it by child(), and runs every wake-up of
    // theirs before returning (those posted by an earlier cancel() and not run yet included),
    // instead of on a later turn. So do the wake-ups posted meanwhile (by the woken code's own
    // cancellations, or its waits on a cancelled token), each after the one before has returned.
    // For an owner that goes when no later
    // turn may come (the program ends): a waiter left suspended then would be kept for good. The
    // woken code runs inside this call.
    void cancelNow() const;

    // A token of its own that is cancelled, too, when this one is; cancelling it leaves this one.
    CancelToken child() const;

    // Ends its wake-up when destroyed or reset; move-only.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void reset();

    private:
        friend class CancelToken;
        Subscription(std::weak_ptr<State> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    // Runs `wake` on a later turn of the event loop once the token is cancelled (posted at once
    // when it already is), unless the subscription has ended by then. Runs at most once.
    [[nodiscard]] Subscription onCancel(std::function<void()> wake) const;

private:
    std::shared_ptr<State> d;
};

} // namespace trelbo
