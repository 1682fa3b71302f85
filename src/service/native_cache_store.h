#pragma once

#include "service/native_cache_slot.h"
#include "service/native_cached_state.h"

#include <QCoroTask>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// What the realtime delivery needs of the alert cache: locked reads, compare-and-swap commits on
// the file's revision, and purges. NativeCache is the one implementation; tests wrap it to stage
// foreign writes, lost commits and failures between the delivery's steps.
class NativeCacheStore {
public:
    virtual ~NativeCacheStore() = default;

    // The stored slot after pruning with `now` (Unix ms), none when there is no file. Writes the
    // next revision when pruning changed the state. Fails with NativeFailure::storage.
    virtual QCoro::Task<std::optional<NativeCacheSlot>> load(qint64 now) = 0;

    // Writes `state` (none: a tombstone) as the next revision when the file is still at
    // `expected` (none: no file yet); false, writing nothing, otherwise. Fails with
    // NativeFailure::storage, also for a state the cache's own read would refuse (nothing is
    // written then).
    virtual QCoro::Task<bool> commit(std::optional<qint64> expected,
                                     std::optional<NativeCachedState> state) = 0;

    // Writes a tombstone as the next revision. Fails with NativeFailure::storage.
    virtual QCoro::Task<> purge() = 0;
};

} // namespace trelbo
