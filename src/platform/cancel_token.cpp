#include "platform/cancel_token.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace trelbo {

namespace {

// Wake-ups posted while cancelNow() runs on this thread, for it to run before it returns; how
// deep such calls are nested (the outermost one runs them).
struct Due {
    std::deque<std::function<void()>> wakes;
    int depth = 0;
};

Due& due()
{
    thread_local Due instance;
    return instance;
}

} // namespace

struct CancelToken::State {
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> wakes;
    // Tokens made from this one, cancelled with it.
    std::vector<std::weak_ptr<State>> children;

    // Runs the wake-up `id` of `weak`, unless its subscription ended before (its waiter was
    // resumed some other way and is gone) or it ran already.
    static void run(const std::weak_ptr<State>& weak, quint64 id)
    {
        const std::shared_ptr<State> s = weak.lock();
        if (!s)
            return;
        const auto it = s->wakes.find(id);
        if (it == s->wakes.end())
            return;
        std::function<void()> wake = std::move(it->second);
        s->wakes.erase(it);
        wake();
    }

    static void post(const std::shared_ptr<State>& state, quint64 id)
    {
        const std::weak_ptr<State> weak = state;
        if (due().depth > 0)
            due().wakes.push_back([weak, id] { run(weak, id); });
        // The wake-up is looked up when the loop gets to it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, id] { run(weak, id); },
                                  Qt::QueuedConnection);
    }

    // Cancels `state` and the tokens made from it, posting the wake-ups of each that was not
    // cancelled yet; with `again`, also those of each that was, which are still waiting.
    static void cancel(const std::shared_ptr<State>& state, bool again)
    {
        if (state->cancelled && !again)
            return;
        state->cancelled = true;
        for (const auto& [id, wake] : state->wakes)
            post(state, id);
        std::erase_if(state->children, [](const std::weak_ptr<State>& child) { return child.expired(); });
        const std::vector<std::weak_ptr<State>> children = state->children;
        for (const std::weak_ptr<State>& weak : children) {
            if (const std::shared_ptr<State> child = weak.lock())
                cancel(child, again);
        }
    }
};

CancelToken::CancelToken() : d(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const
{
    return d->cancelled;
}

void CancelToken::cancel() const
{
    State::cancel(d, false);
}

void CancelToken::cancelNow() const
{
    Due& now = due();
    struct Depth {
        Due& now;
        explicit Depth(Due& d) : now(d) { ++now.depth; }
        ~Depth() { --now.depth; }
    } depth(now);
    State::cancel(d, true);
    if (now.depth > 1)
        return; // the outermost call runs them
    while (!now.wakes.empty()) {
        const std::function<void()> wake = std::move(now.wakes.front());
        now.wakes.pop_front();
        wake();
    }
}

CancelToken CancelToken::child() const
{
    CancelToken token;
    std::erase_if(d->children, [](const std::weak_ptr<State>& child) { return child.expired(); });
    d->children.push_back(token.d);
    if (d->cancelled)
        token.d->cancelled = true;
    return token;
}

CancelToken::Subscription CancelToken::onCancel(std::function<void()> wake) const
{
    const quint64 id = d->nextId++;
    d->wakes.emplace(id, std::move(wake));
    if (d->cancelled)
        State::post(d, id);
    return Subscription(d, id);
}

CancelToken::Subscription::Subscription(Subscription&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

CancelToken::Subscription& CancelToken::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Subscription::~Subscription()
{
    reset();
}

void CancelToken::Subscription::reset()
{
    if (const std::shared_ptr<State> state = m_state.lock())
        state->wakes.erase(m_id);
    m_state.reset();
    m_id = 0;
}

} // namespace trelbo
