#pragma once

#include "platform/cancel_token.h"
#include "service/native_api.h"
#include "service/native_cache_store.h"
#include "service/native_frame.h"
#include "service/native_scope.h"
#include "service/native_session.h"

#include <QCoroTask>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trelbo {

// The realtime delivery of one socket connection. The connection loop hands it every validated
// frame, one at a time, awaiting each receive() before it reads the next message. The delivery
// keeps the alert cache caught up with the service's event stream, claims each order announced
// live on this connection through the cache's notified flags (mark, commit, then alert: only the
// writer whose commit marked an event raises its alert) and hands the caught-up state to
// `display`. It reaches the account only through its three callbacks.
//
// Main thread only. The connection task owns the delivery and awaits it, so `this` outlives every
// call; `active()` and the expiry checks guard each step after a suspension.
class NativeDelivery final {
public:
    // True while the connection that made this delivery is still the account's current one.
    using Active = std::function<bool()>;
    // Receives the caught-up, pruned state at the end of every successful receive().
    using Display = std::function<void(const NativeCachedState&)>;
    // Receives each order to announce with the records' currency exponent.
    using Alert = std::function<void(const NativeEvent&, qint64 exponent)>;

    // The live buffer's bound: one more live frame fails the connection.
    static constexpr std::size_t maxLive = 256;
    // An order alerts only within this many milliseconds of its occurrence.
    static constexpr qint64 alertWindowMs = 30'000;
    // Passes of one receive(): a run that needs more fails.
    static constexpr int maxPasses = 1000;
    // Events a replay page may carry.
    static constexpr qsizetype maxPageEvents = 50;

    // Does no I/O. `cancel` is the connection task's token: it aborts a request in flight.
    NativeDelivery(NativeAPI api, NativeSession session, NativeScope scope,
                   std::shared_ptr<NativeCacheStore> cache, Active active, Display display, Alert alert,
                   CancelToken cancel = {});
    NativeDelivery(const NativeDelivery&) = delete;
    NativeDelivery& operator=(const NativeDelivery&) = delete;

    // Takes one frame: records the connection's first "ready" frame, buffers live order frames and
    // catches the cache up to the frame's cursor. Fails with a NativeFailure (superseded once this
    // delivery is no longer current; invalidResponse for a frame or page the connection must not
    // get; storage from the cache) or with the client's error, unchanged.
    QCoro::Task<> receive(NativeFrame frame);

    // The connection's "ready" frame, once it came.
    const std::optional<NativeFrame>& ready() const { return m_ready; }
    // Live order frames of this connection not yet covered by the cached state, by cursor.
    const std::map<qint64, NativeFrame>& live() const { return m_live; }

private:
    // The working values of one receive().
    struct Run;

    // Throws superseded unless `active()`, the session has not expired and the ready frame has
    // not lapsed.
    void check() const;
    // Whether a generation and privacy epoch are the ready frame's.
    bool sameStream(qint64 generation, qint64 privacyEpoch) const;

    // The passes of one receive(), each one step from what the cache holds; only settling ends
    // them well.
    QCoro::Task<> catchUp(Run* run);
    QCoro::Task<> fullSnapshot(Run* run);
    // The records fetched again over a cached state: on a ready frame and for newer records.
    QCoro::Task<> refresh(Run* run);
    QCoro::Task<> replayPage(Run* run);
    QCoro::Task<> commitMarks(Run* run, QList<NativeCachedEvent> fresh);
    // A compare-and-swap on the revision the pass started from (its result does not matter: the
    // next pass works from what the cache then holds), then a fresh read.
    QCoro::Task<> commitAndReload(Run* run, NativeCachedState state);
    QCoro::Task<> reload(Run* run);
    // Cached events not yet notified, "created", announced live on this connection, occurred
    // since it started and at most alertWindowMs before `now`, and not expired.
    QList<NativeCachedEvent> freshEvents(const NativeCachedState& state, qint64 now) const;
    void settle(const NativeCachedState& state, qint64 now);

    const NativeAPI m_api;
    const NativeSession m_session;
    const NativeScope m_scope;
    const std::shared_ptr<NativeCacheStore> m_cache;
    const Active m_active;
    const Display m_display;
    const Alert m_alert;
    const CancelToken m_cancel;
    std::optional<NativeFrame> m_ready;
    std::map<qint64, NativeFrame> m_live;
};

} // namespace trelbo
