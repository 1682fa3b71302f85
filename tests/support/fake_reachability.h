#pragma once

#include "account/reachability.h"

namespace trelbo {

// Network reachability driven by the test: emitUpdate() delivers an update at once, as the system
// monitor would on the main thread. Updates before start() go nowhere.
class FakeReachability final : public Reachability {
public:
    void start(Update update) override;
    void emitUpdate(bool satisfied);

    int starts = 0;

private:
    Update m_update;
};

} // namespace trelbo
