// Browser sign-in: the approval request, its polling and page, and the exchange for a session.
#include "account/native_account_detail.h"

#include "account/account_replies.h"
#include "model/texts.h"
#include "platform/async.h"
#include "service/native_endpoints.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/wire_rules.h"

#include <QDateTime>
#include <QUrlQuery>

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

// ---- Browser sign-in and store pairing ----------------------------------------------------------

void NativeAccount::watchApproval(bool pairing)
{
    // Cancelled before the guards, so the earlier poller is told to stop even when no new one can
    // start.
    cancel(m_approvalTask);
    if (!m_api || !m_pending)
        return;
    const CancelToken token = m_going->tasks.child();
    // The poller gets its own copies of the request and the API, because m_pending may be reset or
    // replaced while it sleeps. Running keeps the same token the poller received, which is how
    // cancel(m_approvalTask) reaches its sleep and its requests.
    m_approvalTask = Running{startDetached(
                                 this,
                                 [self = QPointer<NativeAccount>(this), held = *m_pending, api = *m_api,
                                  pairing, token] { return pollApproval(self, held, api, pairing, token); },
                                 token),
                             token};
}

QCoro::Task<> NativeAccount::pollApproval(QPointer<NativeAccount> self, Pending held, NativeAPI api, bool pairing,
                                          CancelToken token)
{
    const QJsonObject body{{u"id"_s, held.id}, {u"verifier"_s, held.verifier}};
    // Asked again after the waits below, since the account can be destroyed, the token cancelled
    // or the request replaced during any of them. The null check on `self` must stay ahead of
    // holds().
    const auto ended = [&] { return token.isCancelled() || !self || !self->holds(held); };
    while (!token.isCancelled() && self) {
        // The wait comes first, so the service is not asked until one interval after the page was
        // opened, and every `continue` or `break` below waits again.
        auto interval = sleep(self->m_timing.approvalIntervalMs, token, self->m_scheduler);
        const bool elapsed = co_await interval;
        if (!elapsed || ended())
            co_return;
        if (held.expires <= nativeNow()) {
            // cancelApproval() sets a message of its own, so the expiry sentence has to follow it.
            self->cancelApproval();
            self->setMessage(texts::accountApprovalExpired.toString());
            co_return;
        }

        std::optional<Approval> reply;
        std::exception_ptr error;
        try {
            // A pairing request goes with the session as it is now; a sign-in request with none.
            const std::optional<QString> bearer =
                pairing && self->m_session ? std::optional<QString>(self->m_session->token) : std::nullopt;
            auto request = api.request(pairing ? endpoint::pairingStatus : endpoint::nativeStatus, body, bearer,
                                       decodeAs<Approval>, token);
            reply = co_await request;
        } catch (...) {
            error = std::current_exception();
        }
        if (ended())
            co_return;

        if (error) {
            const std::optional<NativeFailure::Kind> kind = failureKind(error);
            // The pause adds to the normal interval: after it the loop starts again at the top and
            // sleeps approvalIntervalMs before the next request.
            if (kind == NativeFailure::rateLimited) {
                auto pause = sleep(self->m_timing.rateLimitPauseMs, token, self->m_scheduler);
                co_await pause;
                if (ended())
                    co_return;
            } else if (kind == NativeFailure::unauthorized || kind == NativeFailure::denied) {
                // The service has refused the request or the session, so asking again is
                // pointless: handle() deals with the failure and polling ends.
                auto handling = self->handle(error);
                co_await handling;
                co_return;
            }
            // Other failures, such as a lost network, keep the request open. Polling repeats until
            // the deadline check at the top of the loop ends it.
            self->setMessage(texts::accountWaitingForApproval.toString());
            continue;
        }

        switch (reply->status) {
        case ApprovalState::pending:
            break;
        case ApprovalState::expired:
            self->cancelApproval();
            self->setMessage(texts::accountApprovalExpired.toString());
            co_return;
        case ApprovalState::approved: {
            // Runs inside this poller and with its token, so cancelling the approval also aborts a
            // claim or exchange in flight.
            auto finishing = pairing ? self->finishPairing(token) : self->finishSignIn(token);
            co_await finishing;
            // Finished or dropped: the request is gone. Failed: it stays, and polling goes on.
            if (!self || !self->holds(held))
                co_return;
            break;
        }
        }
    }
}

std::optional<QUrl> NativeAccount::approvalPage(const Pending& pending, bool connect) const
{
    QUrl page = m_api->origin().endpoint(QString(connect ? endpoint::connectPage : endpoint::signInPage));
    QUrlQuery query;
    query.addQueryItem(u"id"_s, pending.id);
    if (connect && !pending.chooseStore) {
        // The hint wins over the session's domain: with hint A and session domain B the page is
        // asked for A. With neither, or when the user is to choose a store, the query carries the
        // id alone.
        const std::optional<QString> shop = m_storeHint ? m_storeHint : m_session ? m_session->shopDomain : std::nullopt;
        if (shop)
            query.addQueryItem(u"shop"_s, *shop);
    }
    page.setQuery(query);
    if (!page.isValid())
        return std::nullopt;
    return page;
}

void NativeAccount::reopenBrowser()
{
    if (!m_api || !m_pending || m_pending->expires <= nativeNow()) {
        cancelApproval();
        return;
    }
    const std::optional<QUrl> page = approvalPage(*m_pending, m_phase.kind() == Phase::pairing);
    if (!page)
        return;
    // Read before the attempt, because openApprovalPage() sets the flag when it fails. Only a
    // request that was refused earlier and now opens needs a new poller; otherwise the present one
    // goes on, or beginPairing() starts it after this call.
    const bool refused = m_pending->browserRefused;
    if (openApprovalPage(*page) && refused)
        awaitApproval();
}

void NativeAccount::awaitApproval()
{
    if (!m_pending || !isApproving())
        return;
    if (!m_api || m_pending->expires <= nativeNow()) {
        cancelApproval();
        return;
    }
    const bool pairing = m_phase.kind() == Phase::pairing;
    // Cleared so that a later refusal is acted on again: browserRefused() ignores a request
    // already marked.
    m_pending->browserRefused = false;
    setMessage(pairing ? texts::accountApproveInStoreAdmin.toString() : texts::accountWaitingForBrowser.toString());
    watchApproval(pairing);
}

void NativeAccount::browserRefused(const QUrl& page)
{
    // A report can arrive late, so it counts only if its page equals the one built for the present
    // request. A page carrying an earlier request's id no longer matches and is ignored.
    if (!m_api || !m_pending || m_pending->browserRefused || !isApproving()
        || approvalPage(*m_pending, m_phase.kind() == Phase::pairing) != page)
        return;
    refuseBrowser();
}

bool NativeAccount::openApprovalPage(const QUrl& page)
{
    // Without a browser opener set, the page counts as refused, just as when the opener returns
    // false.
    if (m_openBrowser && m_openBrowser(page))
        return true;
    refuseBrowser();
    return false;
}

void NativeAccount::refuseBrowser()
{
    // Nothing waits for a request that nobody can see: the user copies its page or tries again.
    cancel(m_approvalTask);
    if (m_pending)
        m_pending->browserRefused = true;
    setMessage(texts::accountBrowserRefused.toString());
}

void NativeAccount::cancelApproval()
{
    cancel(m_approvalTask);
    m_pending.reset();
    // The phase falls back to what the session allows, so dropping a pairing request leaves the
    // user signed in. Callers that need another sentence set it after this call.
    if (m_session) {
        setPhase(Phase::signedIn);
        setMessage(texts::accountPairAStore.toString());
    } else {
        setPhase(Phase::signedOut);
        setMessage(texts::accountSignedOut.toString());
    }
    if (hasPairedStore())
        resume();
}

void NativeAccount::activate()
{
    if (m_onActivate)
        m_onActivate();
}

void NativeAccount::reconnectShowing(const QString& sentence)
{
    if (!hasPairedStore())
        return;
    // resume() goes first so that the sentence is the message left standing when this returns.
    resume();
    setMessage(sentence);
}

QCoro::Task<> NativeAccount::beginSignIn()
{
    if (!m_api || m_busy || m_needsKeychainRemoval)
        co_return;
    const QPointer<NativeAccount> self(this);
    setBusy(true);
    stop();
    // The earlier request is dropped before the new one is started, so a poller still holding it
    // finds that it no longer counts.
    m_pending.reset();
    const NativeAPI api = *m_api;

    std::exception_ptr error;
    try {
        // Only the challenge derived from the verifier is sent now. The verifier stays in Pending
        // and goes out with the status requests and the exchange, tying them to this start.
        const QString verifier = nativeProof();
        auto request = api.request(endpoint::nativeStart, QJsonObject{{u"challenge"_s, nativeChallenge(verifier)}},
                                   std::nullopt, decodeAs<Start>);
        const Start start = co_await request;
        if (!self)
            co_return;
        checkStart(start);
        // The deadline is in local milliseconds: a lifetime of 300 seconds gives now + 300'000.
        const Pending pending{start.id, verifier, nativeNow() + start.expiresIn * 1'000, false};
        // Built before m_pending is set, so an invalid page fails without leaving an open request
        // behind.
        const std::optional<QUrl> page = approvalPage(pending, false);
        if (!page)
            throw NativeFailure(NativeFailure::configuration);
        m_pending = pending;
        setPhase(Phase::browserApproval);
        setMessage(texts::accountWaitingForBrowser.toString());
        // A browser that cannot open the page leaves the request open for its link, unwatched.
        if (openApprovalPage(*page))
            watchApproval(false);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        const QString sentence = failureText(error);
        setMessage(sentence);
        setPhase(m_session ? Phase::signedIn : Phase::signedOut);
        // Busy must be cleared before reconnectShowing(), since a paired store cannot reconnect
        // while an action runs.
        setBusy(false);
        reconnectShowing(sentence);
        co_return;
    }
    setBusy(false);
}

QCoro::Task<> NativeAccount::finishSignIn(CancelToken token)
{
    // Returning here changes nothing: the request is still held, so the poller asks again after
    // its interval and retries once the other action is over.
    if (m_busy)
        co_return;
    // Checked again because time has passed since the poller's own deadline check. After
    // cancelApproval() the poller finds its request gone and ends.
    if (!m_api || !m_pending || m_pending->expires <= nativeNow() || m_phase.kind() != Phase::browserApproval) {
        cancelApproval();
        setMessage(texts::accountSignInExpired.toString());
        co_return;
    }
    const QPointer<NativeAccount> self(this);
    const NativeAPI api = *m_api;
    const Pending held = *m_pending;
    setBusy(true);
    // Remembered because the request alone does not show everything: a changed epoch also means
    // that the exchange was overtaken.
    const qint64 epoch = m_epoch;

    std::optional<Exchange> reply;
    std::exception_ptr error;
    try {
        auto request = api.request(endpoint::nativeExchange,
                                   QJsonObject{{u"id"_s, held.id}, {u"verifier"_s, held.verifier}}, std::nullopt,
                                   decodeAs<Exchange>, token);
        reply = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure that is no cancellation, with the request still held, passes on to the common
    // error path below and is retried by polling.
    if (error && (isCancel(error) || !holds(held))) {
        // Cancelled or stopped meanwhile: whoever did it has set the phase and message.
        setBusy(false);
        // A cancelApproval() meanwhile could not reconnect a paired store while busy.
        if (!m_pending)
            resume();
        co_return;
    }
    if (!error && (!holds(held) || m_epoch != epoch)) {
        // Overtaken while the exchange ran: the new token must not stay alive on the service.
        auto farewell = tellSignOut(api, reply->token);
        co_await farewell;
        if (!self)
            co_return;
        setBusy(false);
        co_return;
    }

    NativeSession session;
    if (!error) {
        try {
            // The reply is checked before anything is stored: a token of 1 to 1'024 characters, a
            // user id of 1 to 128, and an expiry still ahead. A failed check throws into the catch
            // below.
            wire::require(!reply->token.isEmpty() && reply->token.size() <= 1'024);
            wire::require(!reply->userId.isEmpty() && reply->userId.size() <= 128);
            const QDateTime expiresAt = nativeDate(reply->expiresAt);
            if (expiresAt.toMSecsSinceEpoch() <= nativeNow())
                throw NativeFailure(NativeFailure::unauthorized);
            // The local shared pointer keeps the cache alive across the wait, even if m_cache is
            // reset meanwhile. A failed purge fails the sign-in, so old data is not left behind
            // under a new session.
            if (const std::shared_ptr<NativeCache> cache = m_cache) {
                auto purge = cache->purge();
                co_await purge;
            }
            session = NativeSession{api.origin().key(), reply->token, reply->userId, expiresAt,
                                    std::nullopt, std::nullopt, reply->email};
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (error) {
        // The request stays open: polling asks again after its interval. A token the checks
        // refused is signed out, so no failed attempt leaves one alive.
        if (reply && !reply->token.isEmpty()) {
            auto farewell = tellSignOut(api, reply->token);
            co_await farewell;
            if (!self)
                co_return;
        }
        setMessage(failureText(error));
        setBusy(false);
        co_return;
    }
    // Reached only once the checks and the purge have succeeded; until here a failed attempt
    // leaves m_cache in place.
    setCached(std::nullopt);
    m_cache.reset();

    activate();
    try {
        // Saved before m_session is replaced, so a failed save leaves the account with the session
        // it had, or with none.
        m_vault->save(session, true);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Sent without the poller's token: cancelling the poller must not keep the token alive.
        auto farewell = tellSignOut(api, session.token);
        co_await farewell;
        if (!self)
            co_return;
        // Unlike the failures above, this one ends the request instead of leaving it to polling.
        // The token cancelled on the next line is the one this coroutine runs under, but none of
        // the remaining steps waits on it.
        m_pending.reset();
        cancel(m_approvalTask);
        setPhase(m_session ? Phase::signedIn : Phase::signedOut);
        const QString sentence = failureText(error);
        setMessage(sentence);
        setBusy(false);
        reconnectShowing(sentence);
        co_return;
    }

    m_session = std::move(session);
    // With the request gone, holds() is false for the poller that awaits this coroutine, so it
    // ends instead of asking again.
    m_pending.reset();
    setPhase(Phase::signedIn);
    setMessage(texts::accountPairAStore.toString());
    reportInstall();
    // On a later turn: by then `busy` is false again, so the pairing is not refused.
    startDetached(this, [this] { return beginPairing(false); }, m_going->tasks);
    setBusy(false);
}

} // namespace trelbo
