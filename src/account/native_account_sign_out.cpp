// Sign-out and account deletion.
#include "account/native_account_detail.h"

#include "account/account_replies.h"
#include "model/texts.h"
#include "service/native_endpoints.h"

namespace trelbo {

using namespace Qt::StringLiterals;
using namespace native_account_detail;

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
