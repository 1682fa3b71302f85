#pragma once

#include "account/account_link.h"
#include "account/reachability.h"
#include "platform/cancel_token.h"
#include "platform/file_io.h"
#include "platform/scheduler.h"
#include "service/native_api.h"
#include "service/native_cache.h"
#include "service/native_install_reporter.h"
#include "service/native_session.h"
#include "service/native_session_storage.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trelbo {

class NativeSocket;
struct Claim;

// The account's waits, in milliseconds. Only tests change them.
struct AccountTiming {
    qint64 approvalIntervalMs = 3'000;
    qint64 rateLimitPauseMs = 15'000;
    // How long a new socket may stay silent before its first frame.
    qint64 readyWatchdogMs = 15'000;
    // A connection is renewed this long before its ready frame lapses.
    qint64 renewalLeadMs = 10'000;
    qint64 backoffUnitMs = 1'000;
    qint64 backoffCapMs = 60'000;
    qint64 upkeepMs = 60'000;
};

// The account: who is signed in, which store this computer is paired with and how the realtime
// connection stands, published as one phase and one status sentence. The user signs in through
// the browser with a proof key, then pairs the store that somebody approves in the store admin;
// both requests are polled until approved. A saved, paired session connects by itself at start,
// on network changes, at renewal and after failures (with exponential back-off); every live order
// reaches onAlert once the alert cache has recorded it.
// Expired, revoked or outdated sessions end cleanly; the user can sign out and delete the account.
//
// Main thread only. Every published field has a getter, its own signal and a setter that stores,
// then emits that signal and changed(), on every assignment. Long-running work runs in tasks that
// hold the account weakly and drop their results once `epoch` has moved on (stop() moves it).
class NativeAccount final : public AccountLink {
    Q_OBJECT
public:
    // Opens an address in the browser: false when it refuses at once (a later refusal comes
    // through browserRefused()).
    using OpenBrowser = std::function<bool(const QUrl&)>;
    // A uniform random fraction in [0, 1).
    using Jitter = std::function<double()>;

    using Timing = AccountTiming;

    // The most consecutive failures the back-off counts.
    static constexpr int maxAttempt = 6;

    // The wait before the reconnect after `attempt` consecutive failures: min(2^attempt units,
    // cap) plus `u` (in [0, 1)) of a unit, in milliseconds.
    static qint64 backoffDelay(int attempt, double u, qint64 unitMs = 1'000, qint64 capMs = 60'000);

    // Without `api` the account stays unavailable. `directory` holds the alert cache (created by
    // the cache when it writes). An empty `openBrowser` refuses every address. Without a jitter
    // source the system's secure one is used; without `reachability`, the system's monitor.
    NativeAccount(std::optional<NativeAPI> api, std::unique_ptr<NativeSessionStorage> vault,
                  QString directory, OpenBrowser openBrowser = {},
                  std::unique_ptr<NativeInstallReporter> reporter = {}, Timing timing = {},
                  Scheduler& scheduler = QtScheduler::instance(), Jitter jitter = {},
                  std::unique_ptr<Reachability> reachability = {}, QObject* parent = nullptr);
    ~NativeAccount() override;

    // ---- Published state ----
    Phase phase() const override { return m_phase; }
    QString message() const override { return m_message; }
    bool busy() const override { return m_busy; }
    bool needsKeychainRemoval() const override { return m_needsKeychainRemoval; }
    bool needsAppleRevocation() const override { return m_needsAppleRevocation; }
    const std::optional<NativeCachedState>& cached() const override { return m_cached; }

    void setPhase(const Phase& phase);
    void setMessage(const QString& message);
    void setBusy(bool busy);
    void setNeedsKeychainRemoval(bool needs);
    void setNeedsAppleRevocation(bool needs);
    void setCached(const std::optional<NativeCachedState>& cached);

    // ---- Derived facts ----
    bool signedIn() const override { return m_session.has_value(); }
    bool hasPairedStore() const override { return m_session && m_session->scope; }
    std::optional<QString> setupKey() const override;
    std::optional<QString> email() const override;
    std::optional<QString> knownStoreName() const override;
    // As knownStoreName, else "Your store".
    QString storeName() const;
    std::optional<QString> pairingCode() const override;
    bool canOpenStoreAdmin() const override;
    bool isApproving() const override;
    std::optional<QUrl> refusedPage() const override;
    bool canPair() const override;
    bool isOffline() const override { return m_phase.kind() == Phase::offline; }

    // A shop domain learned from a setup link or a pairing reply.
    const std::optional<QString>& storeHint() const { return m_storeHint; }

    // ---- Actions ----
    void start() override;
    void resume() override;
    void suspend() override;
    // Keeps `domain` as the store hint when the whole text is a shop domain.
    void setStoreHint(const QString& domain) override;
    // Opens the store's admin page in the browser, when a shop domain is known.
    void openStoreAdmin() override;
    // Sends the install heartbeat for the current session (throttled by the reporter).
    void reportInstall();
    // One run of the upkeep: heartbeat, cache expiry, an expired session, the cached state and a
    // new day. The timer starts it on every firing; it begins on the next turn of the event loop.
    QCoro::Task<> upkeepTick();

    // ---- Browser sign-in and store pairing ----
    // Opens the open request's page in the browser again (waiting again after a refusal); cancels
    // a request whose time ran out.
    void reopenBrowser() override;
    // Drops the open request; a paired session reconnects.
    void cancelApproval() override;
    // Waits for the refused page's approval again; cancels a request whose time ran out.
    void awaitApproval() override;
    // The browser could not open `page` after all (its opener failed once started): while it is
    // the open request's page, the account says so and stops waiting.
    void browserRefused(const QUrl& page);
    // Opens a sign-in request, shows its page in the browser and polls until it is approved; then
    // saves the session and starts pairing a store. Its guards and `busy` take effect before it
    // first waits; the task may be dropped.
    QCoro::Task<> beginSignIn() override;
    // Opens a pairing request, shows the store connect page (naming the known shop unless
    // `chooseStore`) and polls until the store admin approves; then saves the store and connects.
    QCoro::Task<> beginPairing(bool chooseStore) override;

    // Forgets the session on this computer, then tells the service.
    QCoro::Task<> signOut() override;
    // Asks the service to delete the account; once it confirms, signs out here.
    QCoro::Task<> deleteAccount() override;

    // ---- Callbacks ----
    void setOnAlert(AlertCallback callback) override { m_onAlert = std::move(callback); }
    void setOnDeleted(Callback callback) override { m_onDeleted = std::move(callback); }
    void setOnUpdateRequired(Callback callback) override { m_onUpdateRequired = std::move(callback); }
    void setOnActivate(Callback callback) override { m_onActivate = std::move(callback); }
    const AlertCallback& onAlert() const { return m_onAlert; }
    const Callback& onDeleted() const { return m_onDeleted; }
    const Callback& onUpdateRequired() const { return m_onUpdateRequired; }
    const Callback& onActivate() const { return m_onActivate; }

Q_SIGNALS:
    void phaseChanged(const trelbo::AccountLink::Phase& phase);
    void messageChanged(const QString& message);
    void busyChanged(bool busy);
    void needsKeychainRemovalChanged(bool needs);
    void needsAppleRevocationChanged(bool needs);
    void cachedChanged();

private:
    // The open sign-in or pairing request.
    struct Pending {
        QString id;
        QString verifier;
        qint64 expires = 0; // Unix ms
        bool chooseStore = false;
        bool browserRefused = false; // its page could not be opened: nothing waits for it
    };

    // A running task: cancel the token, then drop the handle.
    struct Running {
        QCoro::Task<> task;
        CancelToken token;
    };

    // What one connection task holds; defined with the loop.
    struct Connection;

    // Cancels the connection, its socket and tasks, the approval polling and a heartbeat, and
    // moves `epoch` on. Leaves the timer, the monitor, the session, the cache and the state.
    void stop();
    static void cancel(std::optional<Running>& running);
    // Closes the socket with 1001 and lets it go.
    void closeSocket();
    // Throws away the session (`account`) or only the store access, after purging the cache.
    QCoro::Task<> invalidate(bool account, bool userInitiated);
    // A failure's reaction: sign out, drop the store, require an update, or show its sentence.
    QCoro::Task<> handle(std::exception_ptr error);
    // (Re)starts the polling of the open request; one poller runs at a time.
    void watchApproval(bool pairing);
    // Opens the open request's page; when the browser refuses, says so and stops the polling.
    // False then.
    bool openApprovalPage(const QUrl& page);
    // The browser refused the open request's page: the sentence, the page to copy, no polling.
    void refuseBrowser();
    // The poller: one status request per interval until the request is finished, dropped or
    // replaced, or the token is cancelled. Holds the account weakly and the request as it was.
    static QCoro::Task<> pollApproval(QPointer<NativeAccount> self, Pending held, NativeAPI api, bool pairing,
                                      CancelToken token);
    // The finishing steps of an approved request, run inside the poller; `token` is the poller's,
    // so cancelling it aborts their exchange or claim.
    QCoro::Task<> finishSignIn(CancelToken token);
    QCoro::Task<> finishPairing(CancelToken token);
    // The open request is still `held` (same id).
    bool holds(const Pending& held) const { return m_pending && m_pending->id == held.id; }
    // The page of the open request: the connect page (with "shop" unless `chooseStore`) or the
    // sign-in page. None when no address results.
    std::optional<QUrl> approvalPage(const Pending& pending, bool connect) const;
    // Brings the program to the front, when the shell asked for it.
    void activate();
    // Sets the shop domain of a session that the pairing `claim` moves to its store.
    void adoptShop(NativeSession& session, const Claim& claim);
    // A failed sign-in or pairing start, or a refused save, ran stop(): a paired store reconnects,
    // and the failure's sentence stays in place of the connection's first one.
    void reconnectShowing(const QString& sentence);

    // The alert cache of the session's user and `scope`, kept in m_going's caches.
    std::shared_ptr<NativeCache> makeCache(const QString& user, const NativeScope& scope);

    void armUpkeep();
    QCoro::Task<> runUpkeep();
    // Connected, with the cached records a day behind the store's local date: reconnects.
    void checkTheDay();
    void reachabilityChanged(bool satisfied);
    void display(const NativeCachedState& state);

    // The connection task: cycles until it is replaced, reconnecting after each failure.
    static QCoro::Task<> keepConnected(Connection connection);
    // One connection: session check, socket and frames; returns once the task was replaced.
    static QCoro::Task<> cycle(Connection* connection);
    // Closes a socket that has not delivered its first frame in time.
    static QCoro::Task<> watchdog(QPointer<NativeSocket> socket, qint64 delayMs, CancelToken token,
                                  Scheduler* scheduler);
    // Reconnects shortly before the connection's ready frame lapses.
    static QCoro::Task<> renew(QPointer<NativeAccount> self, qint64 epoch, qint64 expiresAt,
                               CancelToken token);

    // Published.
    Phase m_phase = Phase::unavailable;
    QString m_message;
    bool m_busy = false;
    bool m_needsKeychainRemoval = false;
    std::optional<NativeCachedState> m_cached;
    bool m_needsAppleRevocation = false;

    AlertCallback m_onAlert;
    Callback m_onDeleted;
    Callback m_onUpdateRequired;
    Callback m_onActivate;
    // onUpdateRequired was called since the last display of a delivery.
    bool m_updatePrompted = false;

    const std::optional<NativeAPI> m_api;
    const std::unique_ptr<NativeInstallReporter> m_reporter;
    const std::unique_ptr<NativeSessionStorage> m_vault;
    const QString m_directory;
    const OpenBrowser m_openBrowser;
    const Timing m_timing;
    Scheduler& m_scheduler;
    const Jitter m_jitter;
    const std::unique_ptr<Reachability> m_reachability;

    std::optional<NativeSession> m_session;
    std::optional<Pending> m_pending;
    std::optional<Running> m_approvalTask;
    std::optional<QString> m_storeHint;
    std::shared_ptr<NativeCache> m_cache;
    // What ends the account's tasks as it goes, before it is gone: no later turn of the event
    // loop may come to wake them (the program ends), and a task left waiting would be kept for
    // good, with what it holds. Outlives the account's fields, for the end that comes after them.
    struct Going {
        // Every task's cancel token is a child of this one.
        CancelToken tasks;
        // Every cache this account made that is still held, by the account or by a task that
        // waits for one of its operations.
        std::vector<std::weak_ptr<NativeCache>> caches;
        // Ends the tasks' waits: on the timer, the service, the socket and the caches' file work.
        void end();
    };
    const std::shared_ptr<Going> m_going = std::make_shared<Going>();
    // The cache file as the last upkeep tick loaded it: the next tick leaves an unchanged file alone.
    std::weak_ptr<NativeCache> m_upkeepCache;
    std::optional<FileStamp> m_upkeepStamp;
    std::optional<Running> m_task;
    QPointer<NativeSocket> m_socket; // a child of the account while open
    std::optional<Running> m_renewal;
    qint64 m_epoch = 0;
    ScheduledCall m_upkeep;
    std::optional<bool> m_online;
    // Invalidations under way: the session is already gone, its cache not yet purged.
    int m_invalidating = 0;
    // The token of the session an invalidation under way dropped, for a sign-out meanwhile.
    std::optional<QString> m_endingToken;
};

} // namespace trelbo
