// The account's upkeep: the periodic tick over the cache and the day, and the network's reachability.
#include "account/native_account_detail.h"

#include "platform/async.h"
#include "service/native_helpers.h"
#include "service/wire_rules.h"

#include <QDateTime>
#include <QTimeZone>

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

void NativeAccount::armUpkeep()
{
    m_upkeep.cancel();
    m_upkeep = m_scheduler.singleShot(
        std::chrono::milliseconds(m_timing.upkeepMs), this,
        [this] {
            armUpkeep();
            upkeepTick();
        },
        Qt::CoarseTimer);
}

QCoro::Task<> NativeAccount::upkeepTick()
{
    return startDetached(this, [this] { return runUpkeep(); }, m_going->tasks);
}

QCoro::Task<> NativeAccount::runUpkeep()
{
    const QPointer<NativeAccount> self(this);
    reportInstall();

    std::exception_ptr error;
    try {
        NativeCache::expireAll(m_directory, nativeNow());
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        setMessage(failureText(error));
        co_return;
    }
    // An invalidation has dropped the session and is purging its cache: nothing to look at.
    if (m_invalidating > 0)
        co_return;
    // While an account action runs, an expired session waits for the next tick.
    if (m_session && hasExpired(*m_session) && !m_busy) {
        auto invalidation = invalidate(true, false);
        co_await invalidation;
        co_return;
    }

    const std::shared_ptr<NativeCache> cache = m_cache;
    if (!cache)
        co_return;
    // A file this tick's expiry left as the last tick loaded it holds what is shown: at rest no
    // other thread wakes.
    const std::optional<FileStamp> stamp = fileStamp(cache->file());
    if (stamp && m_upkeepStamp == stamp && m_upkeepCache.lock() == cache) {
        checkTheDay();
        co_return;
    }
    const qint64 epoch = m_epoch;
    std::optional<NativeCacheSlot> slot;
    try {
        auto load = cache->load(nativeNow());
        slot = co_await load;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        setMessage(failureText(error));
        co_return;
    }
    if (m_epoch != epoch)
        co_return;
    // What is shown already is not announced again: at rest a tick changes nothing on screen.
    const std::optional<NativeCachedState> loaded = slot ? slot->state : std::nullopt;
    if (loaded != m_cached)
        setCached(loaded);
    m_upkeepCache = cache;
    m_upkeepStamp = fileStamp(cache->file());
    checkTheDay();
}

void NativeAccount::checkTheDay()
{
    if (m_phase.kind() == Phase::connected && m_cached) {
        const NativeRecords& records = m_cached->snapshot.records;
        const QTimeZone zone = wire::storeTimeZone(records.timezone).value_or(QTimeZone::systemTimeZone());
        const QString today = QDateTime::fromMSecsSinceEpoch(nativeNow(), zone).toString(u"yyyy-MM-dd"_s);
        if (today != records.local_date)
            resume();
    }
}

void NativeAccount::reachabilityChanged(bool satisfied)
{
    const std::optional<bool> before = std::exchange(m_online, satisfied);
    // Both ways: a lost network fails the connection, which then backs off by itself.
    if ((!before || *before != satisfied) && hasPairedStore())
        resume();
}

} // namespace trelbo
