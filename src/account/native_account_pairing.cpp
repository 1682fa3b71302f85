// Store pairing: choosing and claiming a store for the signed-in session.
#include "account/native_account_detail.h"

#include "account/account_replies.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "service/native_endpoints.h"
#include "service/native_helpers.h"

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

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
        if (m_pending && !m_pending->browserRefused)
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

} // namespace trelbo
