// The account's state: what it publishes and derives, its small actions, and the session's lifecycle.
#include "account/native_account.h"
#include "account/native_account_detail.h"

#include "build_settings.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/async.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/native_socket.h"

#include <algorithm>
#include <cmath>

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

// Holds the account's published state and carries its session from loading to removal. start()
// takes the session stored for the service's origin and either publishes it and calls resume(), or
// has invalidate() throw it away when it has expired. Failures come back through handle(), which
// chooses between invalidate(), the update phase and a plain sentence. stop() cancels the running
// tasks and moves the epoch, so a task that wakes later can tell it was replaced. Destruction runs
// stop() first, and the shared Going then ends whatever still waits.
qint64 NativeAccount::backoffDelay(int attempt, double u, qint64 unitMs, qint64 capMs)
{
    // A negative shift, or one of 64 and more, is undefined; with the default unit a shift of 32
    // still fits 64 bits.
    const int shift = std::clamp(attempt, 0, 32);
    // With the defaults, attempt 3 gives 8,000 ms, attempt 5 gives 32,000, and attempt 6 would
    // give 64,000 but is cut to 60,000.
    const qint64 base = std::min(unitMs << shift, capMs);
    // Rounding can reach a whole unit: u = 0.9996 gives 1,000, clamped to 999. The fraction is
    // added after the cap, so the longest default wait is 60,999 ms. unitMs must be at least 1, or
    // the clamp's bounds cross.
    const qint64 fraction = std::clamp<qint64>(std::llround(u * double(unitMs)), 0, unitMs - 1);
    return base + fraction;
}

// Nothing is loaded or monitored before start(). An empty jitter or reachability gets a default,
// but the vault does not: with an api it must not be null, because start() uses it unchecked. The
// scheduler is held by reference and has to outlive the account.
NativeAccount::NativeAccount(std::optional<NativeAPI> api, std::unique_ptr<NativeSessionStorage> vault,
                             QString directory, OpenBrowser openBrowser,
                             std::unique_ptr<NativeInstallReporter> reporter, Timing timing,
                             Scheduler& scheduler, Jitter jitter, std::unique_ptr<Reachability> reachability,
                             QObject* parent)
    : AccountLink(parent),
      m_message(texts::failureConfiguration.toString()),
      m_api(std::move(api)),
      m_reporter(std::move(reporter)),
      m_vault(std::move(vault)),
      m_directory(std::move(directory)),
      m_openBrowser(std::move(openBrowser)),
      m_timing(timing),
      m_scheduler(scheduler),
      m_jitter(jitter ? std::move(jitter) : Jitter(systemJitter)),
      m_reachability(reachability ? std::move(reachability) : std::make_unique<NetworkReachability>())
{
    if (m_api) {
        m_phase = Phase::signedOut;
        m_message = texts::accountSignedOut.toString();
    }
    // Signalled once every task sees the account as gone (its guards read null), and before the
    // program can end without another turn of the event loop.
    connect(this, &QObject::destroyed, [going = m_going] { going->end(); });
}

// stop() needs the fields, so it runs here; Going::end() follows from QObject's destructor, when
// they are gone, and works on the lambda's own share of m_going. The upkeep timer is cancelled
// separately because stop() leaves it running.
NativeAccount::~NativeAccount()
{
    stop();
    m_upkeep.cancel();
}

void NativeAccount::Going::end()
{
    // Every task wakes now, finds the account gone and ends, freeing what it holds.
    tasks.cancelNow();
    // The file work the tasks started ends here, not while the program or its folder goes, and
    // the tasks waiting for it end too.
    for (const std::weak_ptr<NativeCache>& held : caches) {
        // The lock keeps the cache alive through finishNow(), even if the tasks ending meanwhile
        // let go of their shares.
        if (const std::shared_ptr<NativeCache> cache = held.lock())
            cache->finishNow();
    }
}

// Needs m_api, which start() and resume() check before they call this. Each call makes a new cache
// object, even for the same user and store.
std::shared_ptr<NativeCache> NativeAccount::makeCache(const QString& user, const NativeScope& scope)
{
    std::vector<std::weak_ptr<NativeCache>>& caches = m_going->caches;
    // Swept before each addition, so the list does not grow with every reconnect.
    std::erase_if(caches, [](const std::weak_ptr<NativeCache>& held) { return held.expired(); });
    auto cache = std::make_shared<NativeCache>(m_directory, m_api->origin().key(), user, scope);
    caches.push_back(cache);
    return cache;
}

// ---- Published state --------------------------------------------------------------------------

void NativeAccount::setPhase(const Phase& phase)
{
    publish(this, m_phase, phase, &NativeAccount::phaseChanged);
}

void NativeAccount::setMessage(const QString& message)
{
    publish(this, m_message, message, &NativeAccount::messageChanged);
}

void NativeAccount::setBusy(bool busy)
{
    publish(this, m_busy, busy, &NativeAccount::busyChanged);
}

void NativeAccount::setNeedsKeychainRemoval(bool needs)
{
    publish(this, m_needsKeychainRemoval, needs, &NativeAccount::needsKeychainRemovalChanged);
}

void NativeAccount::setNeedsAppleRevocation(bool needs)
{
    publish(this, m_needsAppleRevocation, needs, &NativeAccount::needsAppleRevocationChanged);
}

void NativeAccount::setCached(const std::optional<NativeCachedState>& cached)
{
    publish(this, m_cached, cached, &NativeAccount::cachedChanged);
}

// ---- Derived facts ------------------------------------------------------------------------------

std::optional<QString> NativeAccount::setupKey() const
{
    if (!m_session || !m_session->scope)
        return std::nullopt;
    // Another user, workspace or connection gives another key, while a changed email or shop
    // domain keeps it. User u1, workspace w1 and connection c1 are digested as the origin followed
    // by "|u1|w1|c1".
    const QStringList parts{m_session->origin, m_session->userId, m_session->scope->workspace_id,
                            m_session->scope->connection_id};
    return nativeDigest(parts.join(u'|'));
}

std::optional<QString> NativeAccount::email() const
{
    return m_session ? m_session->email : std::nullopt;
}

std::optional<QString> NativeAccount::knownStoreName() const
{
    // The session's own domain wins; the hint counts only while the session has none.
    const std::optional<QString> domain =
        m_session && m_session->shopDomain ? m_session->shopDomain : m_storeHint;
    if (!domain)
        return std::nullopt;
    // A domain of "acme", a dot and the suffix leaves "acme", the handle openStoreAdmin() puts
    // into its address.
    return QString(*domain).remove(u'.' + shopDomainSuffix.toString());
}

QString NativeAccount::storeName() const
{
    return knownStoreName().value_or(texts::accountYourStore.toString());
}

std::optional<QString> NativeAccount::pairingCode() const
{
    if (m_phase.kind() != Phase::pairing)
        return std::nullopt;
    return m_phase.pairingId();
}

bool NativeAccount::canOpenStoreAdmin() const
{
    return (m_session && m_session->shopDomain) || m_storeHint;
}

bool NativeAccount::isApproving() const
{
    return m_phase.kind() == Phase::browserApproval || m_phase.kind() == Phase::pairing;
}

std::optional<QUrl> NativeAccount::refusedPage() const
{
    // Past this check the phase is browserApproval or pairing, so testing for pairing alone picks
    // the right page.
    if (!m_api || !m_pending || !m_pending->browserRefused || !isApproving())
        return std::nullopt;
    return approvalPage(*m_pending, m_phase.kind() == Phase::pairing);
}

bool NativeAccount::canPair() const
{
    // The scope is not asked for, so an already paired session may pair again.
    return m_session && !m_busy && !isApproving();
}

// ---- Small actions --------------------------------------------------------------------------------

void NativeAccount::setStoreHint(const QString& domain)
{
    if (isShopDomain(domain))
        m_storeHint = domain;
}

void NativeAccount::openStoreAdmin()
{
    const std::optional<QString> handle = knownStoreName();
    if (!handle)
        return;
    // Strict parsing makes an address with illegal characters invalid, and the next check then
    // drops it.
    const QUrl address(storeAdminOrigin.toString() + u"/store/"_s + *handle, QUrl::StrictMode);
    if (!address.isValid() || !m_openBrowser)
        return;
    (void)m_openBrowser(address);
}

void NativeAccount::reportInstall()
{
    if (m_api && m_session && m_reporter)
        m_reporter->report(*m_api, *m_session);
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void NativeAccount::stop()
{
    cancel(m_approvalTask);
    if (m_reporter)
        m_reporter->cancel();
    // Moved before the connection's token is cancelled, so a task woken by the cancellation
    // already finds a different epoch.
    ++m_epoch;
    cancel(m_task);
    cancel(m_renewal);
    closeSocket();
}

void NativeAccount::cancel(std::optional<Running>& running)
{
    if (!running)
        return;
    // Dropping a QCoro task does not stop its coroutine, so the token has to be cancelled before
    // the handle goes.
    running->token.cancel();
    running.reset();
}

void NativeAccount::closeSocket()
{
    // Cleared before close(), so whatever reacts to the closing sees no current socket and a
    // nested call returns at once.
    NativeSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    // Deleted later, so the close frame still leaves.
    socket->deleteLater();
}

void NativeAccount::start()
{
    armUpkeep();
    try {
        NativeCache::expireAll(m_directory, nativeNow());
    } catch (...) {
        setMessage(failureText(std::current_exception()));
    }
    if (!m_api)
        return;

    std::optional<NativeSession> loaded;
    try {
        // A failed load leaves the account signed out with the failure's sentence; the stored
        // entry is not removed.
        loaded = m_vault->load(m_api->origin().key());
    } catch (...) {
        setMessage(failureText(std::current_exception()));
    }
    if (loaded && hasExpired(*loaded)) {
        // The cache is named so that the invalidation purges that store's saved alerts.
        if (loaded->scope)
            m_cache = makeCache(loaded->userId, *loaded->scope);
        // The expired session is never published. invalidate() therefore finds none to keep and
        // goes on to the cache and the stored entry.
        m_session.reset();
        startDetached(this, [this] { return invalidate(true, false); }, m_going->tasks);
    } else if (loaded) {
        m_session = std::move(loaded);
        // resume() returns early for a session without a store, so this phase and sentence stay;
        // with a store it replaces both.
        setPhase(Phase::signedIn);
        setMessage(texts::accountSignedIn.toString());
        reportInstall();
        resume();
    }

    m_reachability->start([this](bool satisfied) { reachabilityChanged(satisfied); });
}

void NativeAccount::suspend()
{
    stop();
    // An open request keeps its phase although its polling has stopped, because resume() reads the
    // phase to start polling again.
    if (isApproving() || m_phase.kind() == Phase::updateRequired)
        return;
    if (hasPairedStore()) {
        setPhase(Phase::offline);
        setMessage(texts::accountPaused.toString());
    }
}

QCoro::Task<> NativeAccount::invalidate(bool account, bool userInitiated)
{
    const QPointer<NativeAccount> self(this);
    // Held for the whole run: the upkeep leaves the session and the cache alone meanwhile. The
    // last one to end lets go of the token kept for a sign-out.
    struct Invalidating {
        QPointer<NativeAccount> account;
        explicit Invalidating(NativeAccount* a) : account(a) { ++a->m_invalidating; }
        ~Invalidating()
        {
            // Invalidations can overlap: with two under way, the first to end takes the count from
            // 2 to 1 and keeps the token, the second drops it.
            if (account && --account->m_invalidating == 0)
                account->m_endingToken.reset();
        }
    } invalidating(this);

    // When the connection task comes here through handle(), this cancels that task's own token;
    // the purge is not given it.
    stop();
    m_pending.reset();
    // Dropped before the purge waits, so nothing reconnects or saves the session meanwhile. Its
    // token stays at hand: a sign-out meanwhile must still end the session on the service.
    const std::optional<NativeSession> kept = std::exchange(m_session, std::nullopt);
    // Written only when there was a session, so a second, overlapping invalidation does not erase
    // the first one's token.
    if (kept)
        m_endingToken = kept->token;
    setCached(std::nullopt);
    if (const std::shared_ptr<NativeCache> cache = m_cache) {
        try {
            auto purge = cache->purge();
            co_await purge;
        } catch (...) {
            // The file keeps what it had; the session goes anyway.
        }
        if (!self)
            co_return;
        // Another connection may have set its own cache during the wait; that one stays.
        if (m_cache == cache)
            m_cache.reset();
    }

    if (account) {
        if (m_api) {
            bool removed = true;
            try {
                m_vault->remove(m_api->origin().key(), userInitiated);
            } catch (...) {
                removed = false;
            }
            if (!removed) {
                // The stored entry is still there, and resume() refuses to connect while this flag
                // is set.
                setNeedsKeychainRemoval(true);
                m_session.reset();
                setPhase(Phase::signedOut);
                setMessage(texts::accountKeyringRemoval.toString());
                co_return;
            }
        }
        setNeedsKeychainRemoval(false);
        // Other code could run during the purge, so a session set meanwhile goes too: its stored
        // entry, keyed by origin alone, was just removed.
        m_session.reset();
        setPhase(Phase::signedOut);
        setMessage(texts::accountSignedOut.toString());
        co_return;
    }

    // The store access was revoked: the session stays, without its store.
    if (kept) {
        NativeSession copy = *kept;
        copy.scope.reset();
        copy.shopDomain.reset();
        try {
            // Saved before it is published: when the save fails, no session stays in memory, yet
            // the phase still becomes needsApproval.
            m_vault->save(copy, true);
            m_session = std::move(copy);
        } catch (...) {
            m_session.reset();
        }
    }
    setPhase(Phase::needsApproval);
    setMessage(NativeFailure(NativeFailure::denied).description());
}

QCoro::Task<> NativeAccount::handle(std::exception_ptr error)
{
    const std::optional<NativeFailure::Kind> kind = failureKind(error);
    if (kind == NativeFailure::unauthorized || kind == NativeFailure::denied) {
        // Unauthorized gives up the whole account; denied passes false and keeps the session
        // without its store.
        auto invalidation = invalidate(kind == NativeFailure::unauthorized, false);
        co_await invalidation;
        co_return;
    }
    if (kind == NativeFailure::updateRequired) {
        // The session stays, in memory and in the vault; only the running work and the open
        // request go.
        stop();
        m_pending.reset();
        setPhase(Phase::updateRequired);
        setMessage(NativeFailure(NativeFailure::updateRequired).description());
        if (!m_updatePrompted) {
            // Set before the call, so a failure raised from inside the callback does not prompt
            // again. display() clears it.
            m_updatePrompted = true;
            if (m_onUpdateRequired)
                m_onUpdateRequired();
        }
        co_return;
    }
    // Other errors, including those without a kind, change the sentence and leave phase, session
    // and tasks alone.
    setMessage(failureText(error));
}

} // namespace trelbo
