#include "platform/cancel_token.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <map>

namespace trelbo {

struct CancelToken::State {
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> wakes;

    static void post(const std::shared_ptr<State>& state, quint64 id)
    {
        // The wake-up is looked up when the loop gets to it: a subscription that ended in between
        // (its waiter was resumed some other way and is gone) is skipped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(state), id] {
                const std::shared_ptr<State> s = weak.lock();
                if (!s)
                    return;
                const auto it = s->wakes.find(id);
                if (it == s->wakes.end())
                    return;
                std::function<void()> wake = std::move(it->second);
                s->wakes.erase(it);
                wake();
            },
            Qt::QueuedConnection);
    }
};

CancelToken::CancelToken() : d(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const
{
    return d->cancelled;
}

void CancelToken::cancel() const
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    for (const auto& [id, wake] : d->wakes)
        State::post(d, id);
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
