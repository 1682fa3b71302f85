#pragma once

#include "account/account_link.h"

#include <QStringList>

namespace trelbo {

// An account driven by the test. Setters only store: changed() comes when the test calls
// announce(), so a test decides whether the notice goes before or after the change. Every action
// is recorded in `calls` ("start", "resume", "suspend", "setStoreHint <domain>", "openStoreAdmin",
// "reopenBrowser", "cancelApproval", "beginSignIn", "beginPairing <true|false>", "signOut",
// "deleteAccount") and does nothing else; the callbacks are kept for the test to fire.
class FakeAccount final : public AccountLink {
    Q_OBJECT
public:
    explicit FakeAccount(QObject* parent = nullptr) : AccountLink(parent) {}

    // ---- State, as the test sets it ----
    Phase phase() const override { return m_phase; }
    QString message() const override { return m_message; }
    bool busy() const override { return m_busy; }
    bool needsKeychainRemoval() const override { return m_needsKeychainRemoval; }
    bool needsAppleRevocation() const override { return m_needsAppleRevocation; }
    const std::optional<NativeCachedState>& cached() const override { return m_cached; }

    bool signedIn() const override { return m_signedIn; }
    bool hasPairedStore() const override { return m_hasPairedStore; }
    std::optional<QString> setupKey() const override { return m_setupKey; }
    std::optional<QString> email() const override { return m_email; }
    std::optional<QString> knownStoreName() const override { return m_knownStoreName; }
    std::optional<QString> pairingCode() const override { return m_pairingCode; }
    bool canOpenStoreAdmin() const override { return m_canOpenStoreAdmin; }
    bool isApproving() const override { return m_isApproving; }
    std::optional<QUrl> refusedPage() const override { return m_refusedPage; }
    bool canPair() const override { return m_canPair; }
    // True exactly in the offline phase, as the real account.
    bool isOffline() const override { return m_phase.kind() == Phase::offline; }

    void setPhase(const Phase& phase) { m_phase = phase; }
    void setMessage(const QString& message) { m_message = message; }
    void setBusy(bool busy) { m_busy = busy; }
    void setNeedsKeychainRemoval(bool needs) { m_needsKeychainRemoval = needs; }
    void setNeedsAppleRevocation(bool needs) { m_needsAppleRevocation = needs; }
    void setCached(const std::optional<NativeCachedState>& cached) { m_cached = cached; }
    void setSignedIn(bool signedIn) { m_signedIn = signedIn; }
    void setHasPairedStore(bool paired) { m_hasPairedStore = paired; }
    void setSetupKey(const std::optional<QString>& key) { m_setupKey = key; }
    void setEmail(const std::optional<QString>& email) { m_email = email; }
    void setKnownStoreName(const std::optional<QString>& name) { m_knownStoreName = name; }
    void setPairingCode(const std::optional<QString>& code) { m_pairingCode = code; }
    void setCanOpenStoreAdmin(bool can) { m_canOpenStoreAdmin = can; }
    void setIsApproving(bool approving) { m_isApproving = approving; }
    void setRefusedPage(const std::optional<QUrl>& page) { m_refusedPage = page; }
    void setCanPair(bool can) { m_canPair = can; }

    // Emits changed().
    void announce() { Q_EMIT changed(); }

    // ---- Actions, recorded ----
    void start() override { calls.append(QStringLiteral("start")); }
    void resume() override { calls.append(QStringLiteral("resume")); }
    void suspend() override { calls.append(QStringLiteral("suspend")); }
    void setStoreHint(const QString& domain) override { calls.append(QStringLiteral("setStoreHint ") + domain); }
    void openStoreAdmin() override { calls.append(QStringLiteral("openStoreAdmin")); }
    void reopenBrowser() override { calls.append(QStringLiteral("reopenBrowser")); }
    void cancelApproval() override { calls.append(QStringLiteral("cancelApproval")); }
    void awaitApproval() override { calls.append(QStringLiteral("awaitApproval")); }
    QCoro::Task<> beginSignIn() override;
    QCoro::Task<> beginPairing(bool chooseStore) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteAccount() override;

    QStringList calls;

    // ---- Callbacks, kept ----
    void setOnAlert(AlertCallback callback) override { m_onAlert = std::move(callback); }
    void setOnDeleted(Callback callback) override { m_onDeleted = std::move(callback); }
    void setOnUpdateRequired(Callback callback) override { m_onUpdateRequired = std::move(callback); }
    void setOnActivate(Callback callback) override { m_onActivate = std::move(callback); }
    const AlertCallback& onAlert() const { return m_onAlert; }
    const Callback& onDeleted() const { return m_onDeleted; }
    const Callback& onUpdateRequired() const { return m_onUpdateRequired; }
    const Callback& onActivate() const { return m_onActivate; }

    // Hands a live order to the alert callback, as the account does once the cache has recorded
    // it; nothing happens without a callback.
    void deliver(const Order& order, qint64 cursor);
    // Fire the other callbacks, when set.
    void fireDeleted();
    void fireUpdateRequired();
    void fireActivate();

private:
    Phase m_phase = Phase::signedOut;
    QString m_message;
    bool m_busy = false;
    bool m_needsKeychainRemoval = false;
    bool m_needsAppleRevocation = false;
    std::optional<NativeCachedState> m_cached;
    bool m_signedIn = false;
    bool m_hasPairedStore = false;
    std::optional<QString> m_setupKey;
    std::optional<QString> m_email;
    std::optional<QString> m_knownStoreName;
    std::optional<QString> m_pairingCode;
    bool m_canOpenStoreAdmin = false;
    bool m_isApproving = false;
    std::optional<QUrl> m_refusedPage;
    bool m_canPair = false;

    AlertCallback m_onAlert;
    Callback m_onDeleted;
    Callback m_onUpdateRequired;
    Callback m_onActivate;
};

} // namespace trelbo
