/*
 * Passes updates straight to the callback last given to start(), and counts the starts.
 */
#include "support/fake_reachability.h"

namespace trelbo {

void FakeReachability::start(Update update)
{
    ++starts;
    m_update = std::move(update);
}

void FakeReachability::emitUpdate(bool satisfied)
{
    if (m_update)
        m_update(satisfied);
}

} // namespace trelbo
