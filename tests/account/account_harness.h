#pragma once

#include "account/native_account.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"
#include "service/native_cache.h"
#include "service/native_cache_slot.h"
#include "service/native_endpoints.h"
#include "support/fake_reachability.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/manual_scheduler.h"
#include "support/memory_vault.h"
#include "support/wire_samples.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>

// One account on the loopback fake service, with an in-memory vault, a reachability the test
// drives, real cache files in a temporary folder, a browser that records, and recording callbacks.
// With manual time (the default) the wall clock and every wait of the account are the test's.
namespace trelbo::accounttest {

inline constexpr qint64 start = 1'700'000'000'000;
inline constexpr qint64 day = 86'400'000;
inline const QString userId = QStringLiteral("user-1");
inline const QString token = QStringLiteral("token-1");
inline const QString sessionPath = QString(endpoint::authGetSession);
inline const QString ticketPath = QString(endpoint::nativeSocketTicket);
inline const QString recordsPath = QString(endpoint::nativeRecords);
inline const QString heartbeatPath = QString(endpoint::nativeHeartbeat);
inline const QString signOutPath = QString(endpoint::authSignOut);
inline const QString deletePath = QString(endpoint::nativeDeleteAccount);
inline const QString startPath = QString(endpoint::nativeStart);
inline const QString statusPath = QString(endpoint::nativeStatus);
inline const QString exchangePath = QString(endpoint::nativeExchange);
inline const QString pairingStartPath = QString(endpoint::pairingStart);
inline const QString pairingStatusPath = QString(endpoint::pairingStatus);
inline const QString claimPath = QString(endpoint::pairingClaim);

// The ids of the sign-in and pairing requests the fake opens, and the token its exchange mints.
inline const QString signInId = QStringLiteral("signIn_") + QString(36, u'7');
inline const QString pairingId = QStringLiteral("pairing-") + QString(35, u'9');
inline const QString newToken = QStringLiteral("token-2");

// An ISO 8601 time with milliseconds and "Z", as the service writes it.
QString isoTime(qint64 ms);

// The session check's reply.
QJsonObject sessionReply(qint64 expiresAt, const QString& user = userId,
                         const std::optional<QString>& email = std::nullopt);

// The reply that opens a request; of an exchange (a day's session for the user unless told);
// of a claim.
QJsonObject startReply(const QString& id, qint64 expiresIn = 300);
QJsonObject exchangeReply(const QString& expiresAt, const QString& token = newToken, const QString& user = userId);
QJsonObject claimReply(const NativeScope& scope, const std::optional<QString>& shop = std::nullopt);
// A store connection other than samples::scope().
NativeScope otherScope();

using Phase = NativeAccount::Phase;
using Op = MemoryVault::Op;
using Reply = FakeService::Reply;

// How many calls of `op` the vault received, and the last of them.
int callsOf(const MemoryVault& vault, MemoryVault::Op op);
// How many of them the user started.
int userCallsOf(const MemoryVault& vault, MemoryVault::Op op);
std::optional<MemoryVault::Call> lastCall(const MemoryVault& vault, MemoryVault::Op op);

// The cache's file as it stands; none when there is none or it does not decode.
std::optional<NativeCacheSlot> slotOf(const NativeCache& cache);

struct Harness {
    explicit Harness(bool manualTime = true);
    ~Harness();

    std::optional<ManualClock> clock;
    std::optional<ManualScheduler> manual;
    QTemporaryDir dir;
    FakeService fake;
    FakeStream stream{fake};
    std::optional<UserDefaults> defaults;
    QString folder;

    // Handed to the account when it is made; the pointers stay.
    std::unique_ptr<MemoryVault> ownedVault = std::make_unique<MemoryVault>();
    std::unique_ptr<FakeReachability> ownedReachability = std::make_unique<FakeReachability>();
    MemoryVault* const vault = ownedVault.get();
    FakeReachability* const reachability = ownedReachability.get();

    NativeAccount::Timing timing;
    double jitter = 0.5;
    bool browserOpens = true;
    QList<QUrl> opened;
    QList<std::pair<Order, qint64>> alerts;
    int deletions = 0;
    int updatePrompts = 0;
    int activations = 0;
    // What the fake's status requests answer, until a test changes it.
    QString signInStatus = QStringLiteral("pending");
    QString pairingStatus = QStringLiteral("pending");
    std::unique_ptr<NativeAccount> account;
    // The transport of the account's client, once made; held by the account alone.
    std::weak_ptr<NativeTransport> transport;

    qint64 now() const;
    Scheduler& scheduler();
    // Runs the manual scheduler forward.
    void advance(qint64 ms);

    // A session of the fake's origin, valid for a day, paired with samples::scope() unless not.
    NativeSession session(bool paired = true) const;
    // Saves a session in the vault before the account is made.
    void plant(const NativeSession& session);
    // The vault's saved session, decoded.
    std::optional<NativeSession> saved() const;
    QString origin() const;

    // The account, with a client of the fake unless `withClient` is false, and callbacks that
    // record into this harness. A `storage` of the test's (a real keyring) stands in for `vault`.
    NativeAccount& make(bool withClient = true, std::unique_ptr<NativeSessionStorage> storage = {});

    // The alert cache of a session's store, as the account names it.
    std::shared_ptr<NativeCache> cacheOf(const NativeSession& session) const;

    // Saved alerts of the session's store, as an earlier run left them: a state at `cursor`.
    bool plantCache(const NativeSession& session, qint64 cursor = 3) const;

    // Session checks answer for the user with a day's validity, unless queued replies come first.
    void answerSessionChecks();
    // The ready frame of a connection that opened a second ago, at the stream's head.
    NativeFrame ready() const;
    // Waits for socket `index` (from 0) and sends it `frame`.
    FakeSocket* send(int index, const NativeFrame& frame);
    // A saved paired session, start(), the ready frame on the first socket: connected.
    bool startConnected();

    // For the real program: `events` events of an hour ago at the head of the stream, session
    // checks answered, and the paired session saved in the real keyring (NativeKeychain). Returns
    // the key under which the setup guide keeps the store it tested and finished.
    QString keepPairedSessionInKeyring(qint64 events = 3);

    // The fake's side of sign-in and pairing: each start opens signInId or pairingId for 300 s,
    // each status request answers signInStatus or pairingStatus, the exchange mints newToken for
    // the user, the claim links samples::scope(). Queued replies come first.
    void scriptApprovals();
    // Waits until the approval poller sleeps one interval, runs the clock through it and waits for
    // the status request on `path` that follows.
    bool poll(const QString& path = statusPath);
    // True when the poller sleeps, due one interval from now.
    bool pollerWaits();
};

} // namespace trelbo::accounttest
