// The realtime connection: its loop with back-off, the socket's frames, watchdog and renewal.
#include "account/native_account_detail.h"

#include "account/account_replies.h"
#include "model/texts.h"
#include "platform/async.h"
#include "service/native_delivery.h"
#include "service/native_endpoints.h"
#include "service/native_failure.h"
#include "service/native_frame.h"
#include "service/native_helpers.h"
#include "service/native_socket.h"

#include <algorithm>

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

// ---- The realtime connection --------------------------------------------------------------------

void NativeAccount::resume()
{
    // An open request takes precedence: its polling starts again and no connection is made, even
    // for a session that already has a store.
    if (isApproving()) {
        // A request whose page the browser refused waits for the user instead.
        if (m_pending && !m_pending->browserRefused)
            watchApproval(m_phase.kind() == Phase::pairing);
        return;
    }
    // The lines below dereference the api, the session and its scope on the strength of this
    // check.
    if (!m_api || !hasPairedStore() || m_needsKeychainRemoval || m_busy)
        return;
    // Must come before the connection is built: it moves the epoch, and a connection holding the
    // earlier value would count as replaced from the start.
    stop();
    // With records still published the phase is offline, otherwise signedIn; connected waits until
    // display() shows a delivery.
    setPhase(m_cached ? Phase::offline : Phase::signedIn);
    setMessage(texts::accountConnecting.toString());
    const NativeScope scope = *m_session->scope;
    m_cache = makeCache(m_session->userId, scope);

    const CancelToken token = m_going->tasks.child();
    Connection connection{this, *m_session, m_epoch, m_cache, *m_api, scope, token};
    m_task = Running{startDetached(this, [connection] { return keepConnected(connection); }, token), token};
}

QCoro::Task<> NativeAccount::keepConnected(Connection connection)
{
    // The parameter lives in the coroutine's frame, so the pointer holds across waits, and the
    // renewed session and the attempt count carry over from one cycle to the next.
    Connection* const c = &connection;
    while (c->current()) {
        std::exception_ptr error;
        try {
            auto run = cycle(c);
            co_await run;
        } catch (...) {
            // C++ allows no co_await inside a handler, so the error is kept and dealt with below.
            error = std::current_exception();
        }
        // Without an error the cycle saw the connection replaced.
        if (!error || !c->current())
            co_return;

        NativeAccount* const self = c->self;
        self->closeSocket();
        // The epoch has not moved, so a renewal left running could call resume() during the
        // back-off and replace this loop.
        if (self->m_renewal)
            self->m_renewal->token.cancel();
        if (endsConnection(error)) {
            auto handling = self->handle(error);
            co_await handling;
            co_return;
        }
        // Counted before the delay is worked out: by default the first failure waits 2,000 to
        // 2,999 ms, and from the sixth on it is 60,000 to 60,999.
        c->attempt = std::min(c->attempt + 1, maxAttempt);
        const qint64 delay =
            backoffDelay(c->attempt, self->m_jitter(), self->m_timing.backoffUnitMs, self->m_timing.backoffCapMs);
        Scheduler& scheduler = self->m_scheduler;
        self->setPhase(Phase::offline);
        self->setMessage(texts::accountRetrying.toString());
        auto wait = sleep(delay, c->token, scheduler);
        co_await wait;
    }
}

// A normal return makes keepConnected() end for good, so a connection that is to be retried has to
// leave by an exception. After its waits the cycle asks current() again before it touches the
// account, which may have been replaced or destroyed meanwhile.
QCoro::Task<> NativeAccount::cycle(Connection* c)
{
    if (hasExpired(c->session))
        throw NativeFailure(NativeFailure::unauthorized);

    auto load = c->cache->load(nativeNow());
    const std::optional<NativeCacheSlot> slot = co_await load;
    if (!c->current())
        co_return;
    // Published before the service is asked, so saved records show while it is slow or out of
    // reach. Without a slot the published state is cleared.
    c->self->setCached(slot ? slot->state : std::nullopt);
    if (c->self->m_cached) {
        c->self->setPhase(Phase::offline);
        c->self->setMessage(texts::accountReconnecting.toString());
    }

    auto check = c->api.request(endpoint::authGetSession, std::nullopt, c->session.token,
                                decodeOptional<SessionResponse>, c->token);
    const std::optional<SessionResponse> reply = co_await check;
    // An empty reply or another user's id counts as signed out. This may also throw for a replaced
    // connection, whose error keepConnected() then drops.
    if (!reply || reply->userId != c->session.userId)
        throw NativeFailure(NativeFailure::unauthorized);
    c->session.expiresAt = nativeDate(reply->expiresAt);
    // A reply without an email keeps the known one, while the expiry is replaced each time.
    if (reply->email)
        c->session.email = reply->email;
    // Without this check, a session that invalidate() dropped during the request would be saved
    // and published again.
    if (!c->current())
        co_return;
    c->self->m_vault->save(c->session);
    c->self->m_session = c->session;

    auto open = c->api.socket(c->scope, c->session.token, c->token);
    std::unique_ptr<NativeSocket> opened = co_await open;
    // The account does not own this socket yet, so it is closed here and deleted as the pointer
    // goes out of scope.
    if (!c->current()) {
        opened->close(QWebSocketProtocol::CloseCodeGoingAway);
        co_return;
    }
    NativeAccount* self = c->self;
    self->closeSocket();
    // The account becomes the parent before the unique_ptr lets go, so the socket has an owner
    // throughout. From here on the QPointer turns null when it is deleted.
    opened->setParent(self);
    const QPointer<NativeSocket> socket = opened.release();
    self->m_socket = socket;
    socket->start();

    // The watchdog and the renewal share this slot: the watchdog holds it until the ready frame,
    // the renewal afterwards.
    cancel(self->m_renewal);
    const CancelToken watch = self->m_going->tasks.child();
    self->m_renewal = Running{
        startDetached(
            self,
            [socket, delay = self->m_timing.readyWatchdogMs, watch, scheduler = &self->m_scheduler] {
                return watchdog(socket, delay, watch, scheduler);
            },
            watch),
        watch};

    // The delivery's callbacks hold the account weakly; its guard turns false once the account is
    // gone, the epoch has moved or the token is cancelled.
    const QPointer<NativeAccount> weak = c->self;
    const qint64 epoch = c->epoch;
    const CancelToken token = c->token;
    NativeDelivery delivery(
        c->api, c->session, c->scope, c->cache,
        [weak, epoch, token] { return weak && weak->m_epoch == epoch && !token.isCancelled(); },
        [weak](const NativeCachedState& state) {
            if (weak)
                weak->display(state);
        },
        [weak](const NativeEvent& event, qint64 exponent) {
            if (weak && weak->m_onAlert)
                weak->m_onAlert(event.order(exponent), event.cursor);
        },
        c->token);

    bool ready = false;
    while (c->current()) {
        // Null when the socket was deleted during the last delivery; the error leads to the
        // back-off.
        if (!socket)
            throw ReceiveError();
        auto next = socket->next(c->token);
        const std::optional<SocketMessage> message = co_await next;
        if (!message || !c->current())
            co_return;
        const NativeFrame frame = readFrame(*message);
        if (!ready) {
            // The first frame must be "ready" and carry an expiry, since the renewal is timed from
            // it.
            if (frame.kind != u"ready" || !frame.expires_at)
                throw NativeFailure(NativeFailure::invalidResponse);
            self = c->self;
            cancel(self->m_renewal);
            const CancelToken renewal = self->m_going->tasks.child();
            self->m_renewal = Running{startDetached(
                                          self,
                                          [weak, epoch, expiresAt = *frame.expires_at, renewal] {
                                              return renew(weak, epoch, expiresAt, renewal);
                                          },
                                          renewal),
                                      renewal};
            // Reset only now, so a socket that opens but never becomes ready keeps lengthening the
            // back-off.
            c->attempt = 0;
        }
        // The ready frame goes to the delivery as well, not only the frames after it.
        auto receive = delivery.receive(frame);
        co_await receive;
        ready = true;
    }
}

QCoro::Task<> NativeAccount::watchdog(QPointer<NativeSocket> socket, qint64 delayMs, CancelToken token,
                                      Scheduler* scheduler)
{
    // A cancelled wait or a socket already deleted ends this without any action.
    auto wait = sleep(delayMs, token, *scheduler);
    const bool elapsed = co_await wait;
    // The waiting receive then ends, which fails the connection.
    if (elapsed && !token.isCancelled() && socket)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

QCoro::Task<> NativeAccount::renew(QPointer<NativeAccount> self, qint64 epoch, qint64 expiresAt,
                                   CancelToken token)
{
    if (!self)
        co_return;
    // With the default lead of 10,000 ms, an expiry 100,000 ms away waits 90,000; one 4,000 ms
    // away would give -6,000 and is raised to 1.
    const qint64 delay = std::max<qint64>(expiresAt - nativeNow() - self->m_timing.renewalLeadMs, 1);
    auto wait = sleep(delay, token, self->m_scheduler);
    const bool elapsed = co_await wait;
    // resume() runs stop(), which cancels this very task's token, so nothing may follow the call.
    if (elapsed && !token.isCancelled() && self && self->m_epoch == epoch)
        self->resume();
}

void NativeAccount::display(const NativeCachedState& state)
{
    // Set before the phase, so listeners told of the connected phase already find the new records.
    setCached(state);
    setPhase(Phase::connected);
    setMessage(state.snapshot.records.connectionMessage());
    // After a displayed delivery, a later updateRequired failure prompts the user again.
    m_updatePrompted = false;
    reportInstall();
}

} // namespace trelbo
