#pragma once

#include "model/order.h"
#include "service/native_cached_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace trelbo {

// Everything the store and the windows use of the account: its published state, the facts derived
// from it, its actions and its callbacks. NativeAccount is the implementation; tests of the store
// and the windows fake it. changed() follows every assignment of a published field, equal or not;
// observers that read several fields connect queued, so they see one change as a whole.
class AccountLink : public QObject {
    Q_OBJECT
public:
    // Where the account stands. Cases in this order; `pairing` carries the open pairing request's
    // id. Two phases are equal when their kinds are, and for `pairing` their ids too.
    class Phase {
    public:
        enum Kind : quint8 {
            pairing,
            unavailable,
            signedOut,
            browserApproval,
            signedIn,
            connected,
            offline,
            needsApproval,
            updateRequired,
        };

        // Implicit: every kind but `pairing` is a whole phase.
        Phase(Kind kind = unavailable) : m_kind(kind) {}
        static Phase pairingWith(QString id)
        {
            Phase phase(pairing);
            phase.m_pairingId = std::move(id);
            return phase;
        }

        Kind kind() const { return m_kind; }
        // The pairing request's id; empty in every other phase.
        const QString& pairingId() const { return m_pairingId; }

        bool operator==(const Phase& other) const
        {
            return m_kind == other.m_kind && (m_kind != pairing || m_pairingId == other.m_pairingId);
        }

    private:
        Kind m_kind;
        QString m_pairingId;
    };

    using AlertCallback = std::function<void(const Order& order, qint64 cursor)>;
    using Callback = std::function<void()>;

    explicit AccountLink(QObject* parent = nullptr) : QObject(parent) {}
    ~AccountLink() override = default;

    // ---- Published state ----
    virtual Phase phase() const = 0;
    virtual QString message() const = 0;
    // An account action (sign-in, pairing, sign-out, deletion) is running.
    virtual bool busy() const = 0;
    // Removing the saved session from the keyring failed at sign-out; a sign-out that succeeds
    // clears it.
    virtual bool needsKeychainRemoval() const = 0;
    // After a deletion, the user must still remove the Apple sign-in by hand.
    virtual bool needsAppleRevocation() const = 0;
    // The saved snapshot and recent alerts of the paired store, kept while offline.
    virtual const std::optional<NativeCachedState>& cached() const = 0;

    // ---- Derived facts ----
    virtual bool signedIn() const = 0;
    virtual bool hasPairedStore() const = 0;
    // Names one account and store pair while a store is paired.
    virtual std::optional<QString> setupKey() const = 0;
    virtual std::optional<QString> email() const = 0;
    virtual std::optional<QString> knownStoreName() const = 0;
    virtual std::optional<QString> pairingCode() const = 0;
    virtual bool canOpenStoreAdmin() const = 0;
    virtual bool isApproving() const = 0;
    // The page of the open request that the browser could not open, for the user to open
    // elsewhere; none otherwise. Nothing waits for the request meanwhile.
    virtual std::optional<QUrl> refusedPage() const = 0;
    virtual bool canPair() const = 0;
    virtual bool isOffline() const = 0;

    // ---- Actions ----
    // Once per run: the upkeep, the saved session, network monitoring; connects a paired session.
    virtual void start() = 0;
    // Reconnects a paired session, or resumes a pending approval.
    virtual void resume() = 0;
    // Stops the connection and its tasks (system sleep).
    virtual void suspend() = 0;
    virtual void setStoreHint(const QString& domain) = 0;
    virtual void openStoreAdmin() = 0;
    virtual void reopenBrowser() = 0;
    virtual void cancelApproval() = 0;
    // The user opens the refused page elsewhere (its link copied): waiting for the approval starts
    // again.
    virtual void awaitApproval() = 0;
    // Each returns at once when it cannot run; the task may be dropped.
    virtual QCoro::Task<> beginSignIn() = 0;
    virtual QCoro::Task<> beginPairing(bool chooseStore) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> deleteAccount() = 0;

    // ---- Callbacks ----
    // Each new live order, once the alert cache has recorded it, with the event's cursor.
    virtual void setOnAlert(AlertCallback callback) = 0;
    // After a confirmed account deletion.
    virtual void setOnDeleted(Callback callback) = 0;
    // When the service refuses this version, at most once between two good connections.
    virtual void setOnUpdateRequired(Callback callback) = 0;
    // When the program should come to the front.
    virtual void setOnActivate(Callback callback) = 0;

Q_SIGNALS:
    // After any published field was assigned.
    void changed();
};

} // namespace trelbo
