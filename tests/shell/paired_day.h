#pragma once

// A store of the program's own kind, paired with the loopback fake service, that takes live
// orders: for tests of the windows that show its island.

#include "account_harness.h"
#include "app/harness_store.h"
#include "island/island_panel.h"
#include "model/order_style.h"
#include "platform/desktop/screen_source.h"

#include <QTest>

namespace trelbo::accounttest {

// Every style offered, so that each can be picked.
inline ReleaseFeatures everyStyle()
{
    ReleaseFeatures features;
    for (const OrderStyle style : allCases<OrderStyle>())
        features.additionalStyles.insert(style);
    return features;
}

// A store paired with the loopback fake service and connected, on the harness's manual time, and
// live orders sent to it.
struct PairedDay {
    Harness h;
    std::unique_ptr<HarnessStore> s;

    explicit PairedDay(OrderStyle style)
    {
        h.plant(h.session());
        h.answerSessionChecks();
        h.make();
        s = std::make_unique<HarnessStore>(h);
        s->preferences.setFeatures(everyStyle());
        s->preferences.setOrderStyle(style);
        s->preferences.setPlayOrderSound(false);
    }

    Store& store() { return s->store; }

    // The island's own window for this store, placed on the first display.
    void hostIn(IslandPanel& panel, HitArea& hit)
    {
        panel.host(store(), hit, {}, [&panel, &hit] { panel.setInputRect(hit.rect); });
        panel.place(IslandPlacement(IslandDisplay::connected(QtScreenSource()).first()));
    }

    bool connect()
    {
        store().start();
        return h.send(0, h.ready()) != nullptr
            && QTest::qWaitFor([this] { return h.account->phase() == NativeAccount::Phase::connected; });
    }

    // A new order, announced live; true once its alert shows.
    bool order()
    {
        const NativeEvent event = samples::event(h.stream.head() + 1, h.now() - 500);
        h.stream.append(event);
        return h.send(0, samples::eventFrame(event)) != nullptr
            && QTest::qWaitFor([this] { return store().activeAlert().has_value(); });
    }
};

} // namespace trelbo::accounttest
