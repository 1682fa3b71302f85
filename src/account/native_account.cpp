#include "account/native_account.h"

#include "account/account_replies.h"
#include "build_settings.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/async.h"
#include "service/native_delivery.h"
#include "service/native_endpoints.h"
#include "service/native_failure.h"
#include "service/native_frame.h"
#include "service/native_helpers.h"
#include "service/native_socket.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// The socket ended (closed by either side, or an error) while the connection waited for a frame.
class ReceiveError final : public std::exception {
public:
    const char* what() const noexcept override { return "the realtime socket ended"; }
};

std::optional<NativeFailure::Kind> failureKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeFailure& failure) {
        return failure.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The sentence an error shows: a failure's own, else the connection sentence.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeFailure& failure) {
        return failure.description();
    } catch (...) {
        return texts::accountCouldNotConnect.toString();
    }
}

// Failures that end the session or the connection for good: no retry follows.
bool endsConnection(const std::exception_ptr& error)
{
    const std::optional<NativeFailure::Kind> kind = failureKind(error);
    return kind == NativeFailure::unauthorized || kind == NativeFailure::denied
           || kind == NativeFailure::updateRequired;
}

bool hasExpired(const NativeSession& session)
{
    return session.expiresAt.toMSecsSinceEpoch() <= nativeNow();
}

// A received message as a validated frame; anything else fails the connection.
NativeFrame readFrame(const SocketMessage& message)
{
    switch (message.kind) {
    case SocketMessage::Kind::Text:
        break;
    case SocketMessage::Kind::Binary:
        throw NativeFailure(NativeFailure::invalidResponse);
    case SocketMessage::Kind::Closed:
    case SocketMessage::Kind::Error:
        throw ReceiveError();
    }
    const NativeFrame frame = NativeFrame::fromJson(json::toObject(parseJson(message.text.toUtf8())));
    frame.validate();
    return frame;
}

// Stores a published value, then announces it: its own signal, then changed(), equal or not.
template <typename T, typename... Args>
void publish(NativeAccount* account, T& field, const T& value, void (NativeAccount::*signal)(Args...))
{
    field = value;
    if constexpr (sizeof...(Args) == 0)
        Q_EMIT (account->*signal)();
    else
        Q_EMIT (account->*signal)(field);
    Q_EMIT account->changed();
}

double systemJitter()
{
    return QRandomGenerator::system()->generateDouble();
}

// A request aborted through its cancel token.
bool isCancel(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        return transport.cancelled();
    } catch (...) {
        return false;
    }
}

// A sign-in or pairing start reply opens a request only with a well-formed id and a lifetime of
// 1 to 300 seconds.
void checkStart(const Start& start)
{
    wire::require(wire::isRequestId(start.id) && start.expiresIn >= 1 && start.expiresIn <= 300);
}

// Tells the service that `token` is done with, best effort: its reply and any failure are ignored.
// It takes no cancel token, so it runs to its end whatever happens to the caller's task.
QCoro::Task<> tellSignOut(NativeAPI api, QString token)
{
    try {
        auto request = api.request(endpoint::authSignOut, QJsonObject(), std::move(token),
                                   decodeOptional<SignOutResult>);
        [[maybe_unused]] const std::optional<SignOutResult> reply = co_await request;
    } catch (...) {
    }
}

} // namespace

// What one connection task holds for its whole life.
struct NativeAccount::Connection {
    QPointer<NativeAccount> self;
    NativeSession session; // the task's copy: its expiry and e-mail follow the session checks
    qint64 epoch = 0;
    std::shared_ptr<NativeCache> cache;
    NativeAPI api;
    NativeScope scope;
    CancelToken token;
    int attempt = 0; // consecutive failures, 0 to maxAttempt

    // The account exists and this is still its connection.
    bool current() const { return self && !token.isCancelled() && self->m_epoch == epoch; }
};

qint64 NativeAccount::backoffDelay(int attempt, double u, qint64 unitMs, qint64 capMs)
{
    const int shift = std::clamp(attempt, 0, 32);
    const qint64 base = std::min(unitMs << shift, capMs);
    const qint64 fraction = std::clamp<qint64>(std::llround(u * double(unitMs)), 0, unitMs - 1);
    return base + fraction;
}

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
}

NativeAccount::~NativeAccount()
{
    // Every task wakes on a later turn, finds the account gone and ends.
    stop();
    m_upkeep.cancel();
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
    const std::optional<QString> domain =
        m_session && m_session->shopDomain ? m_session->shopDomain : m_storeHint;
    if (!domain)
        return std::nullopt;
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

bool NativeAccount::canPair() const
{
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

// ---- Browser sign-in and store pairing ----------------------------------------------------------

void NativeAccount::watchApproval(bool pairing)
{
    cancel(m_approvalTask);
    if (!m_api || !m_pending)
        return;
    const CancelToken token;
    m_approvalTask = Running{startDetached(this,
                                           [self = QPointer<NativeAccount>(this), held = *m_pending,
                                            api = *m_api, pairing, token] {
                                               return pollApproval(self, held, api, pairing, token);
                                           }),
                             token};
}

QCoro::Task<> NativeAccount::pollApproval(QPointer<NativeAccount> self, Pending held, NativeAPI api, bool pairing,
                                          CancelToken token)
{
    const QJsonObject body{{u"id"_s, held.id}, {u"verifier"_s, held.verifier}};
    const auto ended = [&] { return token.isCancelled() || !self || !self->holds(held); };
    while (!token.isCancelled() && self) {
        auto interval = sleep(self->m_timing.approvalIntervalMs, token, self->m_scheduler);
        const bool elapsed = co_await interval;
        if (!elapsed || ended())
            co_return;
        if (held.expires <= nativeNow()) {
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
            if (kind == NativeFailure::rateLimited) {
                auto pause = sleep(self->m_timing.rateLimitPauseMs, token, self->m_scheduler);
                co_await pause;
                if (ended())
                    co_return;
            } else if (kind == NativeFailure::unauthorized || kind == NativeFailure::denied) {
                auto handling = self->handle(error);
                co_await handling;
                co_return;
            }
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
    if (!m_openBrowser || !m_openBrowser(*page))
        setMessage(texts::accountBrowserFailed.toString());
}

void NativeAccount::cancelApproval()
{
    cancel(m_approvalTask);
    m_pending.reset();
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
    m_pending.reset();
    const NativeAPI api = *m_api;

    std::exception_ptr error;
    try {
        const QString verifier = nativeProof();
        auto request = api.request(endpoint::nativeStart, QJsonObject{{u"challenge"_s, nativeChallenge(verifier)}},
                                   std::nullopt, decodeAs<Start>);
        const Start start = co_await request;
        if (!self)
            co_return;
        checkStart(start);
        const Pending pending{start.id, verifier, nativeNow() + start.expiresIn * 1'000, false};
        const std::optional<QUrl> page = approvalPage(pending, false);
        if (!page || !m_openBrowser || !m_openBrowser(*page))
            throw NativeFailure(NativeFailure::configuration);
        m_pending = pending;
        setPhase(Phase::browserApproval);
        setMessage(texts::accountWaitingForBrowser.toString());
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
        setBusy(false);
        reconnectShowing(sentence);
        co_return;
    }
    setBusy(false);
}

QCoro::Task<> NativeAccount::finishSignIn(CancelToken token)
{
    if (m_busy)
        co_return;
    if (!m_api || !m_pending || m_pending->expires <= nativeNow() || m_phase.kind() != Phase::browserApproval) {
        cancelApproval();
        setMessage(texts::accountSignInExpired.toString());
        co_return;
    }
    const QPointer<NativeAccount> self(this);
    const NativeAPI api = *m_api;
    const Pending held = *m_pending;
    setBusy(true);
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
            wire::require(!reply->token.isEmpty() && reply->token.size() <= 1'024);
            wire::require(!reply->userId.isEmpty() && reply->userId.size() <= 128);
            const QDateTime expiresAt = nativeDate(reply->expiresAt);
            if (expiresAt.toMSecsSinceEpoch() <= nativeNow())
                throw NativeFailure(NativeFailure::unauthorized);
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
    setCached(std::nullopt);
    m_cache.reset();

    activate();
    try {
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
    m_pending.reset();
    setPhase(Phase::signedIn);
    setMessage(texts::accountPairAStore.toString());
    reportInstall();
    // On a later turn: by then `busy` is false again, so the pairing is not refused.
    startDetached(this, [this] { return beginPairing(false); });
    setBusy(false);
}

QCoro::Task<> NativeAccount::beginPairing(bool chooseStore)
{
    if (!m_api || !m_session || m_busy)
        co_return;
    const QPointer<NativeAccount> self(this);
    const NativeAPI api = *m_api;
    const NativeSession session = *m_session;
    setBusy(true);
    stop();
    m_pending.reset();

    std::exception_ptr error;
    try {
        const QString verifier = nativeProof();
        auto request = api.request(endpoint::pairingStart, QJsonObject{{u"challenge"_s, nativeChallenge(verifier)}},
                                   session.token, decodeAs<Start>);
        const Start start = co_await request;
        if (!self)
            co_return;
        checkStart(start);
        m_pending = Pending{start.id, verifier, nativeNow() + start.expiresIn * 1'000, chooseStore};
        setPhase(Phase::pairingWith(start.id));
        setMessage(texts::accountApproveInStoreAdmin.toString());
        reopenBrowser();
        watchApproval(true);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        auto handling = handle(error);
        co_await handling;
        if (!self)
            co_return;
        setBusy(false);
        // A session that ended, a revoked store or an outdated version must not reconnect.
        if (!endsConnection(error))
            reconnectShowing(failureText(error));
        co_return;
    }
    setBusy(false);
}

QCoro::Task<> NativeAccount::finishPairing(CancelToken token)
{
    if (m_busy)
        co_return;
    if (!m_api || !m_session || !m_pending || m_pending->expires <= nativeNow()
        || m_phase.kind() != Phase::pairing) {
        cancelApproval();
        setMessage(texts::accountPairingExpired.toString());
        co_return;
    }
    const QPointer<NativeAccount> self(this);
    const NativeAPI api = *m_api;
    NativeSession session = *m_session;
    const Pending held = *m_pending;
    setBusy(true);

    std::optional<Claim> claim;
    std::exception_ptr error;
    try {
        auto request = api.request(endpoint::pairingClaim,
                                   QJsonObject{{u"id"_s, held.id}, {u"verifier"_s, held.verifier}}, session.token,
                                   decodeAs<Claim>, token);
        claim = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if ((error && isCancel(error)) || !holds(held)) {
        // Cancelled, replaced or stopped meanwhile: whoever did it has set the phase and message.
        setBusy(false);
        // A cancelApproval() meanwhile could not reconnect a paired store while busy.
        if (!m_pending)
            resume();
        co_return;
    }

    if (!error) {
        try {
            claim->linked.validate();
            adoptShop(session, *claim);
            if (const std::shared_ptr<NativeCache> cache = m_cache) {
                auto purge = cache->purge();
                co_await purge;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!error) {
        setCached(std::nullopt);
        session.scope = claim->linked;
        try {
            m_vault->save(session, true);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        // The request stays open unless the failure ended it: polling asks again.
        auto handling = handle(error);
        co_await handling;
        if (!self)
            co_return;
        setBusy(false);
        co_return;
    }

    m_session = std::move(session);
    m_pending.reset();
    activate();
    setPhase(Phase::signedIn);
    setMessage(texts::accountStoreConnected.toString());
    setBusy(false);
    reportInstall();
    resume();
}

void NativeAccount::adoptShop(NativeSession& session, const Claim& claim)
{
    if (claim.shop && isShopDomain(*claim.shop)) {
        setStoreHint(*claim.shop);
        session.shopDomain = m_storeHint;
        return;
    }
    if (session.scope == claim.linked) {
        // The same store again: it keeps its domain; an invalid "shop" gives way to the hint.
        if (claim.shop)
            session.shopDomain = m_storeHint;
        return;
    }
    // Another store: nothing may go on naming the old one.
    if (m_storeHint == session.shopDomain)
        m_storeHint.reset();
    session.shopDomain = claim.shop ? m_storeHint : std::nullopt;
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void NativeAccount::stop()
{
    cancel(m_approvalTask);
    if (m_reporter)
        m_reporter->cancel();
    ++m_epoch;
    cancel(m_task);
    cancel(m_renewal);
    closeSocket();
}

void NativeAccount::cancel(std::optional<Running>& running)
{
    if (!running)
        return;
    running->token.cancel();
    running.reset();
}

void NativeAccount::closeSocket()
{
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
        loaded = m_vault->load(m_api->origin().key());
    } catch (...) {
        setMessage(failureText(std::current_exception()));
    }
    if (loaded && hasExpired(*loaded)) {
        // The cache is named so that the invalidation purges that store's saved alerts.
        if (loaded->scope)
            m_cache = std::make_shared<NativeCache>(m_directory, m_api->origin().key(), loaded->userId,
                                                    *loaded->scope);
        m_session.reset();
        startDetached(this, [this] { return invalidate(true, false); });
    } else if (loaded) {
        m_session = std::move(loaded);
        setPhase(Phase::signedIn);
        setMessage(texts::accountSignedIn.toString());
        reportInstall();
        resume();
    }

    m_reachability->start([this](bool satisfied) { reachabilityChanged(satisfied); });
}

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
    return startDetached(this, [this] { return runUpkeep(); });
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

void NativeAccount::suspend()
{
    stop();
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
            if (account && --account->m_invalidating == 0)
                account->m_endingToken.reset();
        }
    } invalidating(this);

    stop();
    m_pending.reset();
    // Dropped before the purge waits, so nothing reconnects or saves the session meanwhile. Its
    // token stays at hand: a sign-out meanwhile must still end the session on the service.
    const std::optional<NativeSession> kept = std::exchange(m_session, std::nullopt);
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
                setNeedsKeychainRemoval(true);
                m_session.reset();
                setPhase(Phase::signedOut);
                setMessage(texts::accountKeyringRemoval.toString());
                co_return;
            }
        }
        setNeedsKeychainRemoval(false);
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
        auto invalidation = invalidate(kind == NativeFailure::unauthorized, false);
        co_await invalidation;
        co_return;
    }
    if (kind == NativeFailure::updateRequired) {
        stop();
        m_pending.reset();
        setPhase(Phase::updateRequired);
        setMessage(NativeFailure(NativeFailure::updateRequired).description());
        if (!m_updatePrompted) {
            m_updatePrompted = true;
            if (m_onUpdateRequired)
                m_onUpdateRequired();
        }
        co_return;
    }
    setMessage(failureText(error));
}

// ---- The realtime connection --------------------------------------------------------------------

void NativeAccount::resume()
{
    if (isApproving()) {
        if (m_pending)
            watchApproval(m_phase.kind() == Phase::pairing);
        return;
    }
    if (!m_api || !hasPairedStore() || m_needsKeychainRemoval || m_busy)
        return;
    stop();
    setPhase(m_cached ? Phase::offline : Phase::signedIn);
    setMessage(texts::accountConnecting.toString());
    const NativeScope scope = *m_session->scope;
    m_cache = std::make_shared<NativeCache>(m_directory, m_api->origin().key(), m_session->userId, scope);

    const CancelToken token;
    Connection connection{this, *m_session, m_epoch, m_cache, *m_api, scope, token};
    m_task = Running{startDetached(this, [connection] { return keepConnected(connection); }), token};
}

QCoro::Task<> NativeAccount::keepConnected(Connection connection)
{
    Connection* const c = &connection;
    while (c->current()) {
        std::exception_ptr error;
        try {
            auto run = cycle(c);
            co_await run;
        } catch (...) {
            error = std::current_exception();
        }
        // Without an error the cycle saw the connection replaced.
        if (!error || !c->current())
            co_return;

        NativeAccount* const self = c->self;
        self->closeSocket();
        if (self->m_renewal)
            self->m_renewal->token.cancel();
        if (endsConnection(error)) {
            auto handling = self->handle(error);
            co_await handling;
            co_return;
        }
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

QCoro::Task<> NativeAccount::cycle(Connection* c)
{
    if (hasExpired(c->session))
        throw NativeFailure(NativeFailure::unauthorized);

    auto load = c->cache->load(nativeNow());
    const std::optional<NativeCacheSlot> slot = co_await load;
    if (!c->current())
        co_return;
    c->self->setCached(slot ? slot->state : std::nullopt);
    if (c->self->m_cached) {
        c->self->setPhase(Phase::offline);
        c->self->setMessage(texts::accountReconnecting.toString());
    }

    auto check = c->api.request(endpoint::authGetSession, std::nullopt, c->session.token,
                                decodeOptional<SessionResponse>, c->token);
    const std::optional<SessionResponse> reply = co_await check;
    if (!reply || reply->userId != c->session.userId)
        throw NativeFailure(NativeFailure::unauthorized);
    c->session.expiresAt = nativeDate(reply->expiresAt);
    if (reply->email)
        c->session.email = reply->email;
    if (!c->current())
        co_return;
    c->self->m_vault->save(c->session);
    c->self->m_session = c->session;

    auto open = c->api.socket(c->scope, c->session.token, c->token);
    std::unique_ptr<NativeSocket> opened = co_await open;
    if (!c->current()) {
        opened->close(QWebSocketProtocol::CloseCodeGoingAway);
        co_return;
    }
    NativeAccount* self = c->self;
    self->closeSocket();
    opened->setParent(self);
    const QPointer<NativeSocket> socket = opened.release();
    self->m_socket = socket;
    socket->start();

    cancel(self->m_renewal);
    const CancelToken watch;
    self->m_renewal = Running{
        startDetached(self, [socket, delay = self->m_timing.readyWatchdogMs, watch, scheduler = &self->m_scheduler] {
            return watchdog(socket, delay, watch, scheduler);
        }),
        watch};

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
        if (!socket)
            throw ReceiveError();
        auto next = socket->next(c->token);
        const std::optional<SocketMessage> message = co_await next;
        if (!message || !c->current())
            co_return;
        const NativeFrame frame = readFrame(*message);
        if (!ready) {
            if (frame.kind != u"ready" || !frame.expires_at)
                throw NativeFailure(NativeFailure::invalidResponse);
            self = c->self;
            cancel(self->m_renewal);
            const CancelToken renewal;
            self->m_renewal = Running{startDetached(self,
                                                    [weak, epoch, expiresAt = *frame.expires_at, renewal] {
                                                        return renew(weak, epoch, expiresAt, renewal);
                                                    }),
                                      renewal};
            c->attempt = 0;
        }
        auto receive = delivery.receive(frame);
        co_await receive;
        ready = true;
    }
}

QCoro::Task<> NativeAccount::watchdog(QPointer<NativeSocket> socket, qint64 delayMs, CancelToken token,
                                      Scheduler* scheduler)
{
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
    const qint64 delay = std::max<qint64>(expiresAt - nativeNow() - self->m_timing.renewalLeadMs, 1);
    auto wait = sleep(delay, token, self->m_scheduler);
    const bool elapsed = co_await wait;
    if (elapsed && !token.isCancelled() && self && self->m_epoch == epoch)
        self->resume();
}

void NativeAccount::display(const NativeCachedState& state)
{
    setCached(state);
    setPhase(Phase::connected);
    setMessage(state.snapshot.records.connectionMessage());
    m_updatePrompted = false;
    reportInstall();
}

// ---- Sign-out and deletion ----------------------------------------------------------------------

QCoro::Task<> NativeAccount::signOut()
{
    // A pending keyring removal does not block it: signing out again retries the removal.
    if (!m_api || m_busy)
        co_return;
    const QPointer<NativeAccount> self(this);
    setBusy(true);
    const NativeAPI api = *m_api;
    // The session's token, or that of a session whose invalidation is still under way.
    const std::optional<QString> token = m_session ? std::optional<QString>(m_session->token) : m_endingToken;

    // Signed out here before the service hears of it: this works without a network too.
    auto invalidation = invalidate(true, true);
    co_await invalidation;
    if (!self)
        co_return;
    if (token) {
        // Best effort: the session already ended on this computer.
        auto farewell = tellSignOut(api, *token);
        co_await farewell;
        if (!self)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<> NativeAccount::deleteAccount()
{
    if (!m_api || !m_session || m_busy)
        co_return;
    const QPointer<NativeAccount> self(this);
    setBusy(true);
    const NativeAPI api = *m_api;

    std::optional<DeletionResult> result;
    try {
        auto request = api.request(endpoint::nativeDeleteAccount, QJsonObject{{u"confirm"_s, true}},
                                   m_session->token, decodeAs<DeletionResult>);
        result = co_await request;
    } catch (...) {
        // Any failure, 401 included, leaves the account as it is.
    }
    if (!self)
        co_return;
    if (!result || !result->success) {
        setMessage(texts::accountDeletionFailed.toString());
        setBusy(false);
        co_return;
    }

    const bool appleRevocation = result->appleManualRevocation;
    auto invalidation = invalidate(true, true);
    co_await invalidation;
    if (!self)
        co_return;
    if (m_onDeleted)
        m_onDeleted();
    if (!self)
        co_return;
    setNeedsAppleRevocation(appleRevocation);
    // A failed keyring removal keeps its own sentence.
    if (!m_needsKeychainRemoval)
        setMessage((appleRevocation ? texts::accountDeletedAppleRevocation : texts::accountDeleted).toString());
    setBusy(false);
}

} // namespace trelbo
