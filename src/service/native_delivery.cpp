#include "service/native_delivery.h"

#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/wire_rules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;


namespace trelbo {

namespace {

[[noreturn]] void fail(NativeFailure::Kind kind)
{
    throw NativeFailure(kind);
}

// The cached state with one replay page applied: its events taken in and the cursor moved to the
// page's next cursor. Throws invalidResponse for a page that does not continue the cached state
// towards `target` on the ready frame's stream.
NativeCachedState applyPage(const NativeCachedState& cached, const NativeReplay& page, const NativeFrame& ready,
                            qint64 target)
{
    using wire::require;
    require(page.generation == ready.generation && page.privacy_epoch == ready.privacy_epoch);
    require(page.high_water == target);
    require(page.next_cursor && *page.next_cursor >= cached.cursor && *page.next_cursor <= target);
    require(page.has_more && page.events);
    const qint64 next = *page.next_cursor;
    const QList<NativeEvent>& events = *page.events;
    require(events.size() <= NativeDelivery::maxPageEvents);
    if (*page.has_more)
        require(next > cached.cursor && !events.isEmpty() && events.last().cursor == next);
    else
        require(next == target);

    // Every id already held, with the cursor it is held under.
    QHash<QString, qint64> known;
    known.reserve(cached.events.size() + events.size());
    for (const NativeCachedEvent& event : cached.events)
        known.insert(event.value.event_id, event.value.cursor);

    NativeCachedState result = cached;
    qint64 previous = cached.cursor;
    for (const NativeEvent& event : events) {
        event.validate();
        require(event.cursor > previous && event.cursor <= next);
        require(event.currency == cached.snapshot.records.currency);
        previous = event.cursor;
        const auto held = known.constFind(event.event_id);
        if (held != known.cend()) {
            // Held already: it must be the same event, and it keeps its notified flag.
            require(*held == event.cursor);
            continue;
        }
        known.insert(event.event_id, event.cursor);
        result.events.append({event, false});
    }
    result.cursor = next;
    return result;
}

// Whether a delivery could still find the event fresh at `now` or later: young enough and not
// expired. A claim on such an event must not be lost.
bool mayStillAlert(const NativeEvent& event, qint64 now)
{
    // occurred_at is at most 2^53, so adding the window cannot overflow.
    return event.occurred_at + NativeDelivery::alertWindowMs >= now && now < event.expires_at;
}

// The state built from `snapshot` (its cursor and latest events) to replace `replaced`, the state
// read for the compare-and-swap, without losing a claim it holds: an event it holds as notified
// stays notified under the same event_id. On the same stream, a claimed event the snapshot leaves
// out is kept while it may still alert, for a later page or live frame would bring it back
// unclaimed; one above the snapshot's cursor raises the state's cursor to it, together with the
// events the replaced state holds up to there. Events in another currency than the snapshot's are
// never kept: the cache's read refuses them.
NativeCachedState rebuilt(const NativeSnapshot& snapshot, const NativeCachedState* replaced, bool sameStream,
                          qint64 now)
{
    NativeCachedState state = NativeCachedState::fromSnapshot(snapshot);
    if (!replaced)
        return state;
    QSet<QString> claimed;
    for (const NativeCachedEvent& event : replaced->events) {
        if (event.notified)
            claimed.insert(event.value.event_id);
    }
    if (claimed.isEmpty())
        return state;

    QSet<QString> held;
    for (NativeCachedEvent& event : state.events) {
        held.insert(event.value.event_id);
        if (claimed.contains(event.value.event_id))
            event.notified = true;
    }
    if (!sameStream)
        return state; // another stream's cursors mean nothing on this one

    const QString& currency = snapshot.records.currency;
    const auto keepsClaim = [&](const NativeCachedEvent& event) {
        return event.notified && !held.contains(event.value.event_id) && event.value.currency == currency
               && mayStillAlert(event.value, now);
    };
    qint64 reach = state.cursor;
    for (const NativeCachedEvent& event : replaced->events) {
        if (keepsClaim(event))
            reach = std::max(reach, event.value.cursor);
    }
    bool kept = false;
    for (const NativeCachedEvent& event : replaced->events) {
        const bool between = event.value.cursor > state.cursor && event.value.cursor <= reach
                             && !held.contains(event.value.event_id) && event.value.currency == currency;
        if (keepsClaim(event) || between) {
            state.events.append(event);
            held.insert(event.value.event_id);
            kept = true;
        }
    }
    state.cursor = reach;
    if (kept)
        state.prune(now); // in cursor order again, and no more than the cache holds
    return state;
}

} // namespace

struct NativeDelivery::Run {
    NativeFrame frame;
    std::optional<NativeCacheSlot> slot; // as last read: the revision the next commit expects
    qint64 target = 0;                   // the cursor to reach; only ever raised
    bool rewind = false;                 // first pass of a ready frame behind the cache
    bool readyRefresh = false;           // first pass of a ready frame

    const NativeCachedState* state() const { return slot && slot->state ? &*slot->state : nullptr; }
    std::optional<qint64> revision() const { return slot ? std::optional(slot->revision) : std::nullopt; }
    void raiseTarget(qint64 cursor) { target = std::max(target, cursor); }
};

NativeDelivery::NativeDelivery(NativeAPI api, NativeSession session, NativeScope scope,
                               std::shared_ptr<NativeCacheStore> cache, Active active, Display display,
                               Alert alert, CancelToken cancel)
    : m_api(std::move(api))
    , m_session(std::move(session))
    , m_scope(std::move(scope))
    , m_cache(std::move(cache))
    , m_active(std::move(active))
    , m_display(std::move(display))
    , m_alert(std::move(alert))
    , m_cancel(std::move(cancel))
{
}

void NativeDelivery::check() const
{
    if (!m_active())
        fail(NativeFailure::superseded);
    const qint64 now = nativeNow();
    const qint64 lapse = m_ready ? m_ready->expires_at.value_or(std::numeric_limits<qint64>::max())
                                 : std::numeric_limits<qint64>::max();
    if (m_session.expiresAt.toMSecsSinceEpoch() <= now || now >= lapse)
        fail(NativeFailure::superseded);
}

bool NativeDelivery::sameStream(qint64 generation, qint64 privacyEpoch) const
{
    return generation == m_ready->generation && privacyEpoch == m_ready->privacy_epoch;
}

QCoro::Task<> NativeDelivery::receive(NativeFrame frame)
{
    frame.validate();
    check();
    if (frame.kind == u"ready") {
        if (m_ready)
            fail(NativeFailure::invalidResponse); // one ready frame per connection
        m_ready = frame;
    }
    if (!m_ready)
        fail(NativeFailure::invalidResponse);
    if (!sameStream(frame.generation, frame.privacy_epoch)) {
        // The stream moved on under this connection: the next one starts from a new snapshot.
        check();
        QCoro::Task<> purge = m_cache->purge();
        co_await purge;
        fail(NativeFailure::superseded);
    }
    if (frame.kind == u"event" && frame.live.value_or(false) && frame.cursor > m_ready->cursor)
        m_live.insert_or_assign(frame.cursor, frame);
    if (m_live.size() > maxLive)
        fail(NativeFailure::invalidResponse);

    Run run;
    run.frame = std::move(frame);
    run.target = run.frame.cursor;
    QCoro::Task<> load = reload(&run);
    co_await load;
    const NativeCachedState* cached = run.state();
    run.readyRefresh = run.frame.kind == u"ready";
    run.rewind = run.readyRefresh && run.frame.cursor < (cached ? cached->cursor : 0);
    QCoro::Task<> passes = catchUp(&run);
    co_await passes;
}

QCoro::Task<> NativeDelivery::catchUp(Run* run)
{
    for (int pass = 0; pass < maxPasses; ++pass) {
        check();
        const NativeCachedState* cached = run->state();
        if (!cached || run->rewind || !sameStream(cached->snapshot.generation, cached->snapshot.privacy_epoch)) {
            QCoro::Task<> step = fullSnapshot(run);
            co_await step;
        } else if (run->readyRefresh) {
            QCoro::Task<> step = refresh(run);
            co_await step;
        } else if (cached->cursor < run->target) {
            QCoro::Task<> step = replayPage(run);
            co_await step;
        } else {
            const qint64 now = nativeNow();
            QList<NativeCachedEvent> fresh = freshEvents(*cached, now);
            if (!fresh.isEmpty()) {
                QCoro::Task<> marks = commitMarks(run, std::move(fresh));
                co_await marks;
            } else if (cached->snapshot.records.version < run->frame.record_version) {
                QCoro::Task<> step = refresh(run);
                co_await step;
            } else {
                settle(*cached, now);
                co_return;
            }
        }
        run->rewind = false;
        run->readyRefresh = false;
    }
    fail(NativeFailure::invalidResponse);
}

QCoro::Task<> NativeDelivery::fullSnapshot(Run* run)
{
    QCoro::Task<NativeSnapshot> records = m_api.records(m_scope, m_session.token, m_cancel);
    NativeSnapshot snapshot = co_await records;
    check();
    if (!sameStream(snapshot.generation, snapshot.privacy_epoch)) {
        QCoro::Task<> purge = m_cache->purge();
        co_await purge;
        fail(NativeFailure::superseded);
    }
    const NativeCachedState* replaced = run->state();
    const bool sameAsReplaced =
        replaced && replaced->snapshot.generation == snapshot.generation
        && replaced->snapshot.privacy_epoch == snapshot.privacy_epoch;
    NativeCachedState state = rebuilt(snapshot, replaced, sameAsReplaced, nativeNow());
    check();
    run->raiseTarget(snapshot.cursor);
    QCoro::Task<> commit = commitAndReload(run, std::move(state));
    co_await commit;
}

QCoro::Task<> NativeDelivery::refresh(Run* run)
{
    QCoro::Task<NativeSnapshot> records = m_api.records(m_scope, m_session.token, m_cancel);
    NativeSnapshot snapshot = co_await records;
    check();
    NativeCachedState state = *run->state();
    // Records never go back, and a refresh never crosses into another stream: both mean this
    // connection is out of date, not that the cache is wrong.
    if (!sameStream(snapshot.generation, snapshot.privacy_epoch)
        || snapshot.records.version < state.snapshot.records.version)
        fail(NativeFailure::superseded);
    run->raiseTarget(snapshot.cursor);
    const bool currencyChanged = std::any_of(state.events.cbegin(), state.events.cend(), [&](const auto& event) {
        return event.value.currency != snapshot.records.currency;
    });
    if (currencyChanged) {
        // Events in the old currency cannot stay beside records in the new one: the state starts
        // again from this snapshot, as a full snapshot would.
        state = rebuilt(snapshot, &state, true, nativeNow());
    } else {
        state.snapshot = std::move(snapshot);
        state.prune(nativeNow());
    }
    check();
    QCoro::Task<> commit = commitAndReload(run, std::move(state));
    co_await commit;
}

QCoro::Task<> NativeDelivery::replayPage(Run* run)
{
    const NativeCachedState cached = *run->state();
    QCoro::Task<NativeReplay> replay = m_api.replay(m_scope, m_session.token, cached.cursor, run->target,
                                                    m_ready->generation, m_ready->privacy_epoch, m_cancel);
    const NativeReplay page = co_await replay;
    check();
    NativeCachedState next;
    if (page.reset) {
        if (!page.snapshot)
            fail(NativeFailure::invalidResponse);
        page.snapshot->validate();
        if (!sameStream(page.snapshot->generation, page.snapshot->privacy_epoch)) {
            QCoro::Task<> purge = m_cache->purge();
            co_await purge;
            fail(NativeFailure::superseded);
        }
        next = rebuilt(*page.snapshot, &cached, true, nativeNow());
        run->raiseTarget(page.snapshot->cursor);
    } else {
        next = applyPage(cached, page, *m_ready, run->target);
    }
    next.prune(nativeNow());
    check();
    QCoro::Task<> commit = commitAndReload(run, std::move(next));
    co_await commit;
}

QList<NativeCachedEvent> NativeDelivery::freshEvents(const NativeCachedState& state, qint64 now) const
{
    const qint64 since = m_ready->connected_at.value_or(now);
    QList<NativeCachedEvent> fresh;
    for (const NativeCachedEvent& cached : state.events) {
        const NativeEvent& event = cached.value;
        if (cached.notified || event.kind != u"created")
            continue;
        const auto announced = m_live.find(event.cursor);
        if (announced == m_live.end() || announced->second.event_id != event.event_id)
            continue;
        if (event.occurred_at < since || !mayStillAlert(event, now))
            continue;
        fresh.append(cached);
    }
    return fresh;
}

QCoro::Task<> NativeDelivery::commitMarks(Run* run, QList<NativeCachedEvent> fresh)
{
    QSet<QString> claimed;
    for (const NativeCachedEvent& event : fresh)
        claimed.insert(event.value.event_id);
    NativeCachedState marked = *run->state();
    for (NativeCachedEvent& event : marked.events) {
        if (claimed.contains(event.value.event_id))
            event.notified = true;
    }
    const qint64 exponent = marked.snapshot.records.currency_exponent;

    check();
    QCoro::Task<bool> commit = m_cache->commit(run->revision(), std::move(marked));
    const bool wrote = co_await commit;
    if (wrote) {
        // The commit is the claim: only now may these events alert, each while it is still young
        // enough. One that aged meanwhile stays notified without an alert.
        check();
        for (const NativeCachedEvent& event : fresh) {
            const qint64 now = nativeNow();
            if (mayStillAlert(event.value, now))
                m_alert(event.value, exponent);
        }
    }
    // Lost or not, the next pass works from what won.
    QCoro::Task<> load = reload(run);
    co_await load;
}

QCoro::Task<> NativeDelivery::commitAndReload(Run* run, NativeCachedState state)
{
    QCoro::Task<bool> commit = m_cache->commit(run->revision(), std::move(state));
    co_await commit;
    QCoro::Task<> load = reload(run);
    co_await load;
}

QCoro::Task<> NativeDelivery::reload(Run* run)
{
    QCoro::Task<std::optional<NativeCacheSlot>> load = m_cache->load(nativeNow());
    std::optional<NativeCacheSlot> slot = co_await load;
    run->slot = std::move(slot);
}

void NativeDelivery::settle(const NativeCachedState& state, qint64 now)
{
    NativeCachedState pruned = state;
    pruned.prune(now);
    m_live.erase(m_live.begin(), m_live.upper_bound(pruned.cursor));
    check();
    m_display(pruned);
}

} // namespace trelbo
