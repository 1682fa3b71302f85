#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace trelbo {

// A shared cancellation flag with wake-ups. Copies share one flag: whoever holds a copy may cancel,
// and every waiter registered on any copy is woken. A wake-up never runs inside cancel(): each is
// posted to the event loop, and one whose subscription ended before the loop reached it is
// dropped. Main thread only.
class CancelToken {
    struct State;

public:
    CancelToken();

    bool isCancelled() const;
    void cancel() const;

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
