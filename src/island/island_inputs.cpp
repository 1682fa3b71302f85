/*
 * Copies the store, the environment and the account behind the store into one plain value, so that
 * islandModel() works from readings that stay put while the store moves on.
 */
#include "island/island_inputs.h"

#include "platform/clock.h"

namespace trelbo {

IslandInputs IslandInputs::read(const Store& store, const IslandEnvironment& environment)
{
    IslandInputs in;
    // Read once: both `now` and the choice of the latest orders use this one moment.
    const qint64 nowMs = environment.clock ? environment.clock() : wallClockMs();
    in.now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
    in.zone = environment.zone;
    in.locale = environment.locale;
    in.mode = store.mode();
    in.hovering = store.hovering();
    in.activeAlert = store.activeAlert();
    in.alert = store.alert();
    in.countText = store.countText();
    in.countUnit = store.countUnit();
    in.totalShort = store.totalShort();
    in.totalFull = store.totalFull();
    in.totalValue = store.totalValue();
    in.currency = store.currencyCode();
    in.standing = store.standing();
    in.icon = store.orderIcon();
    in.error = store.error();
    in.features = store.features();
    in.snapshot = store.snapshot();
    in.lastFive = Store::lastFive(in.snapshot, in.features, nowMs);
    in.updatedAt = store.updatedAt();
    in.traffic = store.traffic();
    in.canOpenOrders = store.canOpenOrders();
    // Without an account the four account fields keep their defaults; the date also stays empty
    // while nothing is cached.
    if (const AccountLink* account = store.account()) {
        in.hasAccount = true;
        in.accountMessage = account->message();
        in.accountOffline = account->isOffline();
        if (const auto& cached = account->cached())
            in.cachedLocalDate = cached->snapshot.records.local_date;
    }
    in.images = store.thumbs().images();
    return in;
}

} // namespace trelbo
