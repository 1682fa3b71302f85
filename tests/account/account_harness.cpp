/*
 * Builds the test double around one account: canned replies, samples saved in the vault or the
 * cache, and helpers that drive the connection and the approval poller. A test scripts the fake
 * and plants its session first, then calls make() and start(), and then sends frames or moves the
 * clock. Handlers and callbacks read the harness's fields when they run, so a test can change an
 * answer midway.
 */
#include "account_harness.h"

#include "service/native_helpers.h"
#include "service/native_keychain.h"

#include "service/native_session_storage.h"
#include "service/wire_rules.h"
#include "support/await_task.h"
#include "support/file_checks.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace trelbo::accounttest {

QString isoTime(qint64 ms)
{
    // UTC is what makes Qt end the text with "Z"; a local time would carry no zone.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject sessionReply(qint64 expiresAt, const QString& user, const std::optional<QString>& email)
{
    QJsonObject person{{u"id"_s, user}};
    // Without an address the key is left out altogether, not sent as null.
    if (email)
        person.insert(u"email"_s, *email);
    return {{u"session"_s, QJsonObject{{u"expiresAt"_s, isoTime(expiresAt)}}}, {u"user"_s, person}};
}

QJsonObject startReply(const QString& id, qint64 expiresIn)
{
    return {{u"id"_s, id}, {u"expiresIn"_s, expiresIn}};
}

QJsonObject exchangeReply(const QString& expiresAt, const QString& token, const QString& user)
{
    return {{u"token"_s, token}, {u"expiresAt"_s, expiresAt}, {u"userId"_s, user}};
}

QJsonObject claimReply(const NativeScope& scope, const std::optional<QString>& shop)
{
    QJsonObject reply{{u"linked"_s, scope.toJson()}};
    if (shop)
        reply.insert(u"shop"_s, *shop);
    return reply;
}

NativeScope otherScope()
{
    return {u"ws_other"_s, u"conn_other"_s};
}

int callsOf(const MemoryVault& vault, MemoryVault::Op op)
{
    return int(std::count_if(vault.calls().begin(), vault.calls().end(),
                             [op](const MemoryVault::Call& call) { return call.op == op; }));
}

int userCallsOf(const MemoryVault& vault, MemoryVault::Op op)
{
    // Narrower than callsOf(): a save made in the background counts there but not here.
    return int(std::count_if(vault.calls().begin(), vault.calls().end(), [op](const MemoryVault::Call& call) {
        return call.op == op && call.userInitiated;
    }));
}

std::optional<MemoryVault::Call> lastCall(const MemoryVault& vault, MemoryVault::Op op)
{
    // Searched from the end, so the first match is the latest call.
    for (auto it = vault.calls().rbegin(); it != vault.calls().rend(); ++it) {
        if (it->op == op)
            return *it;
    }
    return std::nullopt;
}

std::optional<NativeCacheSlot> slotOf(const NativeCache& cache)
{
    try {
        // A failure to read or decode the file becomes nullopt, so a test can compare the result
        // without handling exceptions.
        return NativeCacheSlot::decode(bytesOf(cache.filePath()));
    } catch (...) {
        return std::nullopt;
    }
}

Harness::Harness(bool manualTime)
{
    if (manualTime) {
        // The clock comes first: the scheduler is built on it, and now() is read further down for
        // the stream's date.
        clock.emplace(start);
        manual.emplace(*clock);
    }
    defaults.emplace(dir.path(), u"account.defaults"_s);
    folder = dir.filePath(u"events"_s);
    // The store's day is today where the store is, so a tick sees no new day.
    stream.records.local_date =
        QDateTime::fromMSecsSinceEpoch(now(), *wire::storeTimeZone(stream.records.timezone)).toString(u"yyyy-MM-dd"_s);
    fake.route(heartbeatPath, [](const FakeService::Request&) {
        return FakeService::Reply::json(QJsonObject{{u"success"_s, true}});
    });
}

Harness::~Harness()
{
    // Ends the account while the rest of the harness is whole, since its callbacks capture this
    // and it runs on the harness's scheduler.
    account.reset();
}

qint64 Harness::now() const
{
    return nativeNow();
}

Scheduler& Harness::scheduler()
{
    if (manual)
        return *manual;
    return QtScheduler::instance();
}

void Harness::advance(qint64 ms)
{
    // Needs manual time: with Harness(false) there is no manual scheduler to move.
    manual->advance(std::chrono::milliseconds(ms));
}

QString Harness::origin() const
{
    return fake.api().origin().key();
}

NativeSession Harness::session(bool paired) const
{
    NativeSession s;
    s.origin = origin();
    s.token = token;
    s.userId = userId;
    // Counted from the harness's clock at this call, so a session made after advance() expires
    // later than one made before it.
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(now() + day, Qt::UTC);
    if (paired) {
        s.scope = samples::scope();
        s.shopDomain = u"corner-shop.myshopify.com"_s;
    }
    s.email = u"owner@example.com"_s;
    return s;
}

void Harness::plant(const NativeSession& session)
{
    // Goes straight into the vault under the session's origin, in the storage's own encoding, so
    // the account can decode it. It does not add to the Save calls that tests count.
    vault->plant(session.origin, NativeSessionStorage::encode(session));
}

std::optional<NativeSession> Harness::saved() const
{
    const std::optional<QByteArray> document = vault->document(origin());
    if (!document)
        return std::nullopt;
    return NativeSessionStorage::decode(*document, origin());
}

NativeAccount& Harness::make(bool withClient, std::unique_ptr<NativeSessionStorage> storage)
{
    auto reporter = std::make_unique<NativeInstallReporter>(*defaults, u"1.0+1"_s);
    std::optional<NativeAPI> api;
    if (withClient) {
        api = fake.api();
        transport = api->transport();
    }
    // Call this once per harness: the vault and the reachability are moved out here. The raw
    // pointers `vault` and `reachability` are for use while the account lives. With a `storage`
    // given, the vault stays in the harness and the account never sees it.
    account = std::make_unique<NativeAccount>(
        api, storage ? std::move(storage) : std::unique_ptr<NativeSessionStorage>(std::move(ownedVault)), folder,
        [this](const QUrl& url) {
            opened.append(url);
            return browserOpens;
        },
        std::move(reporter), timing, scheduler(), [this] { return jitter; }, std::move(ownedReachability));
    account->setOnAlert([this](const Order& order, qint64 cursor) { alerts.append({order, cursor}); });
    account->setOnDeleted([this] { ++deletions; });
    account->setOnUpdateRequired([this] { ++updatePrompts; });
    account->setOnActivate([this] { ++activations; });
    return *account;
}

std::shared_ptr<NativeCache> Harness::cacheOf(const NativeSession& session) const
{
    // The session must be paired, as its scope is read unchecked.
    return std::make_shared<NativeCache>(folder, session.origin, session.userId, *session.scope);
}

bool Harness::plantCache(const NativeSession& session, qint64 cursor) const
{
    // True only when the commit reported true; a false result or a missing value fails the
    // comparison.
    return awaitTask(cacheOf(session)->commit(std::nullopt, samples::state(cursor))).value == std::optional(true);
}

void Harness::answerSessionChecks()
{
    fake.route(sessionPath, [this](const FakeService::Request&) {
        // The expiry is worked out when the request arrives, so it stays a day ahead after the
        // clock has moved.
        return FakeService::Reply::json(sessionReply(now() + day));
    });
}

NativeFrame Harness::ready() const
{
    return samples::readyFrame(stream.head(), now() - 1'000);
}

FakeSocket* Harness::send(int index, const NativeFrame& frame)
{
    // Index 0 needs one socket, index 1 needs two. Returns null when they don't open in time, so
    // callers check the result.
    if (!fake.waitForSockets(index + 1))
        return nullptr;
    FakeSocket* socket = fake.sockets().at(index);
    socket->sendText(QJsonDocument(samples::frameJson(frame)).toJson(QJsonDocument::Compact));
    return socket;
}

bool Harness::startConnected()
{
    // The session and the replies must be in place before start(), which sets off the session
    // check.
    plant(session());
    answerSessionChecks();
    make();
    account->start();
    if (!send(0, ready()))
        return false;
    return QTest::qWaitFor([this] { return account->phase() == NativeAccount::Phase::connected; });
}

QString Harness::keepPairedSessionInKeyring(qint64 events)
{
    // Fills the stream up to cursor `events`: from a head of 0, three events get cursors 1, 2 and
    // 3. A head already at or past `events` adds nothing.
    for (qint64 cursor = stream.head() + 1; cursor <= events; ++cursor)
        stream.append(samples::event(cursor, now() - 3'600'000));
    answerSessionChecks();
    const NativeSession paired = session();
    NativeKeychain().save(paired, true);
    // Origin, user, workspace and connection joined with "|", in this order; another order would
    // give another key.
    return nativeDigest(QStringList{paired.origin, paired.userId, paired.scope->workspace_id, paired.scope->connection_id}
                            .join(u'|'));
}

void Harness::scriptApprovals()
{
    // Copied into the handlers below, which run after this function has returned.
    const auto status = [](const QString& value) { return Reply::json(QJsonObject{{u"status"_s, value}}); };
    fake.route(startPath, [](const FakeService::Request&) { return Reply::json(startReply(signInId)); });
    fake.route(statusPath, [this, status](const FakeService::Request&) { return status(signInStatus); });
    fake.route(exchangePath, [this](const FakeService::Request&) { return Reply::json(exchangeReply(isoTime(now() + day))); });
    fake.route(pairingStartPath, [](const FakeService::Request&) { return Reply::json(startReply(pairingId)); });
    fake.route(pairingStatusPath, [this, status](const FakeService::Request&) { return status(pairingStatus); });
    fake.route(claimPath, [](const FakeService::Request&) { return Reply::json(claimReply(samples::scope())); });
}

bool Harness::pollerWaits()
{
    // Compares with the earliest due time, so another wait that ends sooner makes this time out.
    return QTest::qWaitFor([this] { return manual->nextDue() == std::optional(now() + timing.approvalIntervalMs); });
}

bool Harness::poll(const QString& path)
{
    // Counted before the clock moves, so the request that the poller then sends is the one waited
    // for.
    const int before = fake.requestCount(path);
    if (!pollerWaits())
        return false;
    advance(timing.approvalIntervalMs);
    return fake.waitForRequests(path, before + 1);
}

} // namespace trelbo::accounttest
