#include "account_harness.h"

#include "model/texts.h"
#include "platform/file_io.h"
#include "service/keyring_status.h"
#include "service/native_cache_slot.h"
#include "service/native_helpers.h"
#include "support/await_task.h"
#include "support/file_checks.h"
#include "support/program_process.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

// True while a flock(2) of this process on `path` waits to be granted: /proc/locks lists such a
// request with "->" before it, with the owner's pid and the file's device and inode.
bool lockAwaited(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        qFatal("/proc/locks cannot be read");
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(1) == "->" && fields.value(5) == pid && fields.value(6).endsWith(inode))
            return true;
    }
    return false;
}

// Takes the lock on `path` on a thread of its own, as another process would, and keeps it until
// the main thread blocks waiting for another thread (in futex(2)) once told to watch for that,
// or until it goes.
class LockHolder {
public:
    explicit LockHolder(const QString& path) : m_thread([this, path] { run(path); }) {}
    ~LockHolder()
    {
        m_done = true;
        m_thread.join();
    }
    bool holds() const { return m_holds; }
    void releaseOnceTheMainThreadWaits() { m_watch = true; }

private:
    static bool mainThreadWaits()
    {
        QFile call(u"/proc/self/task/%1/syscall"_s.arg(::getpid()));
        return call.open(QIODevice::ReadOnly) && call.readAll().split(' ').value(0) == QByteArray::number(SYS_futex);
    }

    void run(const QString& path)
    {
        FileLock lock;
        if (lock.acquire(path) != 0)
            return;
        m_holds = true;
        // Polled: nothing wakes this thread when the main one blocks.
        while (!m_done && !(m_watch && mainThreadWaits()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_holds = false;
    }

    std::atomic<bool> m_holds = false;
    std::atomic<bool> m_watch = false;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace

class AccountLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- start() --------------------------------------------------------------------------------

    void start_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");

        QTest::newRow("nothing") << u"nothing"_s << int(Phase::signedOut) << texts::accountSignedOut.toString();
        QTest::newRow("expired, paired") << u"expired"_s << int(Phase::signedOut)
                                         << texts::accountSignedOut.toString();
        QTest::newRow("valid, no store") << u"unpaired"_s << int(Phase::signedIn)
                                         << texts::accountSignedIn.toString();
        QTest::newRow("keyring locked") << u"locked"_s << int(Phase::signedOut)
                                        << texts::failureKeychain.toString();
        QTest::newRow("link in the cache folder") << u"link"_s << int(Phase::signedOut)
                                                  << texts::accountCouldNotConnect.toString();
    }

    void start()
    {
        QFETCH(QString, stored);
        QFETCH(int, phase);
        QFETCH(QString, message);

        Harness h;
        h.answerSessionChecks();
        NativeSession session = h.session(stored != u"unpaired");
        if (stored == u"expired") {
            session.expiresAt = QDateTime::fromMSecsSinceEpoch(h.now(), Qt::UTC);
            QVERIFY(h.plantCache(session));
        }
        if (stored == u"expired" || stored == u"unpaired")
            h.plant(session);
        if (stored == u"locked") {
            h.plant(session);
            h.vault->locked = true;
        }
        if (stored == u"link") {
            QCOMPARE(makeFolders(h.folder), 0);
            QVERIFY(QFile::link(h.dir.filePath(u"elsewhere"_s), h.folder + u"/x.json"_s));
        }

        NativeAccount& account = h.make();
        account.start();
        QTRY_COMPARE(int(account.phase().kind()), phase);
        QTRY_COMPARE(account.message(), message);
        QCOMPARE(h.reachability->starts, 1);
        QCOMPARE(h.manual->lastPrecision(), Qt::CoarseTimer);
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 60'000));
        QCOMPARE(lastCall(*h.vault, Op::Load)->userInitiated, false);

        if (stored == u"expired") {
            QTRY_VERIFY(!h.vault->contains(h.origin()));
            QCOMPARE(lastCall(*h.vault, Op::Remove)->userInitiated, false);
            const std::optional<NativeCacheSlot> slot = slotOf(*h.cacheOf(session));
            QVERIFY(slot && !slot->state);
        }
        // A signed-out start sends nothing; a valid session without a store only its heartbeat.
        if (stored == u"unpaired")
            QVERIFY(h.fake.waitForRequests(heartbeatPath));
        else
            QCOMPARE(h.fake.requestCount(heartbeatPath), 0);
        QCOMPARE(h.fake.requestCount(sessionPath), 0);
    }

    // ---- Reachability ------------------------------------------------------------------------------

    void firstUpdateRightAfterStartChecksOnce()
    {
        Harness h;
        h.plant(h.session());
        h.answerSessionChecks();
        NativeAccount& account = h.make();
        account.start();
        h.reachability->emitUpdate(true);
        QVERIFY(h.fake.waitForSockets());
        QCOMPARE(h.fake.requestCount(sessionPath), 1);
    }

    void updatesResumeOnChange()
    {
        Harness h;
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        QSignalSpy resumed(&account, &NativeAccount::messageChanged);
        const auto resumes = [&] {
            return int(std::count(resumed.cbegin(), resumed.cend(),
                                  QVariantList{texts::accountConnecting.toString()}));
        };

        h.reachability->emitUpdate(true);
        QCOMPARE(resumes(), 1);
        h.reachability->emitUpdate(true);
        QCOMPARE(resumes(), 1);
        h.reachability->emitUpdate(false);
        QCOMPARE(resumes(), 2);
        h.reachability->emitUpdate(true);
        QCOMPARE(resumes(), 3);
    }

    void updatesWithoutStoreDoNothing()
    {
        Harness h;
        h.plant(h.session(false));
        NativeAccount& account = h.make();
        account.start();
        QSignalSpy changes(&account, &AccountLink::changed);
        h.reachability->emitUpdate(true);
        h.reachability->emitUpdate(false);
        QCOMPARE(changes.count(), 0);
    }

    // ---- suspend() ---------------------------------------------------------------------------------

    void suspend_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");

        QTest::newRow("connected") << u"connected"_s << int(Phase::offline) << texts::accountPaused.toString();
        QTest::newRow("pairing") << u"pairing"_s << int(Phase::pairing) << texts::accountConnecting.toString();
        QTest::newRow("update required") << u"update"_s << int(Phase::updateRequired)
                                         << texts::failureUpdateRequired.toString();
        QTest::newRow("no store") << u"unpaired"_s << int(Phase::signedIn) << texts::accountSignedIn.toString();
    }

    void suspend()
    {
        QFETCH(QString, state);
        QFETCH(int, phase);
        QFETCH(QString, message);
        Harness h;
        if (state == u"update")
            h.fake.enqueue(sessionPath,
                           FakeService::Reply::json(QJsonObject{{u"error"_s, u"update_required"_s}}, 426));
        if (state == u"connected") {
            QVERIFY(h.startConnected());
        } else {
            h.plant(h.session(state != u"unpaired"));
            h.make();
            h.account->start();
        }
        NativeAccount& account = *h.account;
        if (state == u"pairing")
            account.setPhase(Phase::pairingWith(u"request-1"_s));
        if (state == u"update")
            QTRY_COMPARE(account.phase(), Phase::updateRequired);

        account.suspend();
        QCOMPARE(int(account.phase().kind()), phase);
        QCOMPARE(account.message(), message);
        if (state == u"connected") {
            QVERIFY(h.fake.sockets().first()->waitForDisconnected());
            QCOMPARE(h.fake.sockets().first()->clientCloseCode(), std::optional<quint16>(1001));
        }
    }

    // ---- The upkeep tick ------------------------------------------------------------------------

    void tickSignsOutAnExpiredSession()
    {
        Harness h;
        const NativeSession session = h.session(false);
        h.plant(session);
        NativeAccount& account = h.make();
        account.start();
        QCOMPARE(account.phase(), Phase::signedIn);

        h.clock->set(session.expiresAt.toMSecsSinceEpoch());
        QVERIFY(awaitTask(account.upkeepTick()).done);
        QCOMPARE(account.phase(), Phase::signedOut);
        QVERIFY(!h.vault->contains(h.origin()));
        QCOMPARE(lastCall(*h.vault, Op::Remove)->userInitiated, false);
    }

    void timerRunsTheTick()
    {
        Harness h;
        const NativeSession session = h.session(false);
        h.plant(session);
        NativeAccount& account = h.make();
        account.start();
        h.clock->set(session.expiresAt.toMSecsSinceEpoch() - 60'000);
        h.advance(60'000);
        QTRY_COMPARE(account.phase(), Phase::signedOut);
        // Re-armed on every firing.
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 60'000));
    }

    // At rest a tick writes nothing: the cache file is rewritten only when something in it expired.
    void tickWritesOnlyWhatExpired_data()
    {
        QTest::addColumn<bool>("expired");

        QTest::newRow("nothing expired") << false;
        QTest::newRow("an event expired") << true;
    }

    void tickWritesOnlyWhatExpired()
    {
        QFETCH(bool, expired);
        Harness h;
        h.stream.append(samples::event(1, h.now() - samples::week + 1'000));
        h.stream.append(samples::event(2, h.now() - 60'000));
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        const auto cache = h.cacheOf(h.session());
        const QString file = h.folder + u'/' + cache->key() + u".json"_s;
        QTRY_VERIFY(slotOf(*cache) && slotOf(*cache)->state && slotOf(*cache)->state->events.size() == 2);
        // The first tick after the connection settles what the delivery left.
        QVERIFY(awaitTask(account.upkeepTick()).done);
        const NativeCacheSlot before = *slotOf(*cache);
        const FileIdentity identity = fileIdentity(file);

        if (expired)
            h.clock->set(h.now() + 2'000);
        QVERIFY(awaitTask(account.upkeepTick()).done);
        const NativeCacheSlot after = *slotOf(*cache);
        QCOMPARE(fileIdentity(file) == identity, !expired);
        QCOMPARE(after.revision, before.revision + (expired ? 1 : 0));
        QCOMPARE(after.state->events.size(), expired ? 1 : 2);
        QCOMPARE(account.cached()->events.size(), expired ? 1 : 2);
    }

    void tickAndTheStoresDay_data()
    {
        QTest::addColumn<bool>("dayBehind");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<bool>("reconnects");

        QTest::newRow("connected, same day") << false << false << false;
        QTest::newRow("connected, a day behind") << true << false << true;
        QTest::newRow("offline, a day behind") << true << true << false;
    }

    void tickAndTheStoresDay()
    {
        QFETCH(bool, dayBehind);
        QFETCH(bool, suspended);
        QFETCH(bool, reconnects);
        Harness h;
        if (dayBehind) {
            const QTimeZone berlin("Europe/Berlin");
            h.stream.records.local_date =
                QDateTime::fromMSecsSinceEpoch(h.now() - day, berlin).toString(u"yyyy-MM-dd"_s);
        }
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        if (suspended)
            account.suspend();

        // Someone else moved the file on: the tick publishes what it holds now.
        const auto cache = h.cacheOf(h.session());
        NativeCacheSlot slot = *slotOf(*cache);
        NativeCachedState moved = *slot.state;
        moved.snapshot.records.today_minor += 100;
        QCOMPARE(awaitTask(cache->commit(slot.revision, moved)).value, std::optional(true));

        QVERIFY(awaitTask(account.upkeepTick()).done);
        QCOMPARE(account.cached()->snapshot.records.today_minor, moved.snapshot.records.today_minor);
        if (reconnects) {
            QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        } else {
            QCOMPARE(int(account.phase().kind()), int(suspended ? Phase::offline : Phase::connected));
            QCOMPARE(h.fake.requestCount(sessionPath), 1);
        }
    }

    // A tick that fails ends there: the saved state and the session stay as they were, and only
    // the message tells.
    void tickFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("expiry pass") << u"expiry"_s << texts::accountCouldNotConnect.toString();
        QTest::newRow("cache load") << u"load"_s << texts::failureStorage.toString();
    }

    void tickFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        Harness h;
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        const NativeCachedState shown = *account.cached();
        if (failing == u"expiry") {
            // The pass refuses a link in the cache folder; the session runs out meanwhile.
            QVERIFY(QFile::link(h.dir.filePath(u"elsewhere"_s), h.folder + u"/x.json"_s));
            h.clock->set(h.session().expiresAt.toMSecsSinceEpoch() + day);
        } else {
            // A file of another cache under this cache's name: the pass keeps it, every read
            // refuses it.
            const NativeCacheSlot stranger{nativeDigest(u"another cache"_s), 0, samples::state(9)};
            QVERIFY(writeAtomically(h.cacheOf(h.session())->filePath(), stranger.encoded()) == 0);
        }

        QVERIFY(awaitTask(account.upkeepTick()).done);
        QCOMPARE(account.message(), message);
        QCOMPARE(account.phase(), Phase::connected);
        QVERIFY(account.signedIn() && h.vault->contains(h.origin()));
        QCOMPARE(account.cached(), std::optional(shown));
    }

    // A sign-out while the tick reads the cache wins: the tick's result is stale and dropped.
    void tickLoadOvertakenBySignOutIsDropped()
    {
        Harness h;
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        TaskOutcome<void> tick;
        TaskOutcome<void> signingOut;
        std::optional<QCoro::Task<>> signOut;
        // The tick begins on the next turn and waits there for its load, which resumes it on a
        // later turn still; the sign-out, posted after the tick, comes between the two.
        auto ticking = captureOutcome(account.upkeepTick(), &tick);
        QMetaObject::invokeMethod(
            &account, [&] { signOut.emplace(captureOutcome(account.signOut(), &signingOut)); },
            Qt::QueuedConnection);
        QVERIFY(waitForOutcome(tick));
        QVERIFY(waitForOutcome(signingOut));
        QCOMPARE(account.phase(), Phase::signedOut);
        QVERIFY(!account.cached());
    }

    // ---- Invalidation against the upkeep and reachability -------------------------------------

    void reachabilityDuringThePurgeReconnectsNothing()
    {
        Harness h;
        const NativeSession session = h.session();
        h.plant(session);
        QVERIFY(h.plantCache(session));
        h.fake.enqueue(sessionPath, FakeService::Reply::withStatus(403).delayed(50));
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(h.fake.waitForRequests(sessionPath));
        QVERIFY(account.cached());

        // The purge waits for the file's lock while the test holds it.
        FileLock lock;
        QCOMPARE(lock.acquire(h.cacheOf(session)->lockPath()), 0);
        QTRY_VERIFY(!account.cached());
        h.reachability->emitUpdate(false);
        lock.release();

        QTRY_COMPARE(account.phase(), Phase::needsApproval);
        QCOMPARE(account.message(), texts::failureDenied);
        QCOMPARE(h.fake.requestCount(sessionPath), 1);
        QCOMPARE(callsOf(*h.vault, Op::Save), 1);
        QCOMPARE(lastCall(*h.vault, Op::Save)->userInitiated, true);
        const std::optional<NativeSession> kept = h.saved();
        QVERIFY(kept && !kept->scope && !kept->shopDomain);
        QCOMPARE(kept->token, token);
        QVERIFY(account.signedIn() && !account.hasPairedStore());
        const std::optional<NativeCacheSlot> slot = slotOf(*h.cacheOf(session));
        QVERIFY(slot && !slot->state);
    }

    void twoTicksOnAnExpiredSessionRemoveOnce()
    {
        Harness h;
        const NativeSession session = h.session();
        h.plant(session);
        QVERIFY(h.plantCache(session));
        NativeAccount& account = h.make();
        account.start();
        account.suspend();

        h.clock->set(session.expiresAt.toMSecsSinceEpoch());
        TaskOutcome<void> first;
        TaskOutcome<void> second;
        auto one = captureOutcome(account.upkeepTick(), &first);
        auto two = captureOutcome(account.upkeepTick(), &second);
        QVERIFY(waitForOutcome(first) && waitForOutcome(second));
        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(callsOf(*h.vault, Op::Remove), 1);
    }

    void tickLeavesAnExpiredSessionAloneWhileBusy()
    {
        Harness h;
        const NativeSession session = h.session(false);
        h.plant(session);
        h.fake.enqueue(deletePath, FakeService::Reply::json(QJsonObject{{u"success"_s, true},
                                                                       {u"appleManualRevocation"_s, false}})
                                       .delayed(100));
        NativeAccount& account = h.make();
        account.start();
        TaskOutcome<void> deletion;
        auto running = captureOutcome(account.deleteAccount(), &deletion);
        QVERIFY(account.busy());

        h.clock->set(session.expiresAt.toMSecsSinceEpoch());
        QVERIFY(awaitTask(account.upkeepTick()).done);
        QCOMPARE(callsOf(*h.vault, Op::Remove), 0);
        QVERIFY(account.signedIn());

        QVERIFY(waitForOutcome(deletion));
        QCOMPARE(callsOf(*h.vault, Op::Remove), 1);
        QCOMPARE(lastCall(*h.vault, Op::Remove)->userInitiated, true);
        QCOMPARE(account.message(), texts::accountDeleted);
    }

    // ---- The account going ------------------------------------------------------------------

    // The account goes (the program ends) while its connection's first cache load waits for the
    // lock that another holder keeps: the account waits for that file work, so none of it runs on
    // once the account is gone, while the program ends or its folder is removed.
    void goingWaitsForTheCacheWork()
    {
        Harness h;
        const NativeSession session = h.session();
        const QString lock = h.cacheOf(session)->lockPath();
        QVERIFY(QDir().mkpath(h.folder));
        LockHolder holder(lock);
        // Bounded as a loaded machine needs: a thread to start, a turn of the loop and another
        // thread that starts and opens the lock come first.
        QTRY_VERIFY_WITH_TIMEOUT(holder.holds(), 30'000);
        h.plant(session);
        h.answerSessionChecks();
        h.make().start();
        QTRY_VERIFY_WITH_TIMEOUT(lockAwaited(lock), 30'000);

        holder.releaseOnceTheMainThreadWaits();
        h.account.reset();
        QVERIFY(!lockAwaited(lock));
        QVERIFY(!holder.holds());
    }

    // The program ends while the connection waits: its tasks end with the account and free what
    // they hold, though no turn of the event loop comes after it. Each row runs in a program of its
    // own (this one, for that row alone) that ends right after the account, under LeakSanitizer:
    // a task left suspended keeps its coroutine frames, the session and the cache they hold, and
    // the sanitizer reports them as the program exits.
    void goingEndsTheConnection_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("before its first turn") << u"start"_s;
        QTest::newRow("in the session check") << u"request"_s;
        QTest::newRow("in a cache load") << u"cache"_s;
        QTest::newRow("for the first frame") << u"first frame"_s;
        QTest::newRow("for the next frame") << u"connected"_s;
        QTest::newRow("in back-off") << u"backoff"_s;
    }

    void goingEndsTheConnection()
    {
        QFETCH(QString, wait);
        if (!qEnvironmentVariableIsSet(exitRunVariable)) {
            runAlone(u"goingEndsTheConnection:"_s + QString::fromUtf8(QTest::currentDataTag()));
            return;
        }

        Harness h;
        const NativeSession session = h.session();
        std::optional<LockHolder> holder;
        if (wait == u"cache") {
            QVERIFY(QDir().mkpath(h.folder));
            holder.emplace(h.cacheOf(session)->lockPath());
            QTRY_VERIFY_WITH_TIMEOUT(holder->holds(), 30'000);
        }
        h.plant(session);
        if (wait == u"request")
            h.fake.enqueue(sessionPath, Reply::json(sessionReply(h.now() + day)).delayed(600'000));
        if (wait == u"backoff")
            h.fake.enqueue(sessionPath, Reply::withStatus(500));
        h.answerSessionChecks();
        NativeAccount& account = h.make();
        account.start();
        if (wait == u"request")
            QVERIFY(h.fake.waitForRequests(sessionPath, 1, 30'000));
        if (wait == u"cache")
            QTRY_VERIFY_WITH_TIMEOUT(lockAwaited(h.cacheOf(session)->lockPath()), 30'000);
        if (wait == u"first frame")
            QVERIFY(h.fake.waitForSockets(1, 30'000));
        if (wait == u"connected") {
            QVERIFY(h.send(0, h.ready()));
            QTRY_COMPARE_WITH_TIMEOUT(account.phase(), Phase::connected, 30'000);
        }
        if (wait == u"backoff")
            QTRY_COMPARE_WITH_TIMEOUT(h.manual->nextDue(), std::optional(h.now() + 2'500), 30'000);

        if (holder)
            holder->releaseOnceTheMainThreadWaits();
        h.account.reset();
        // Every task let go of the account's client with it, on no later turn of the event loop.
        QVERIFY(h.transport.expired());
    }

private:
    static constexpr const char* exitRunVariable = "TRELBO_TEST_EXIT_RUN";

    // Runs this program for `row` (function:tag) alone, with leak detection, and fails with its
    // error output unless it ended cleanly.
    static void runAlone(const QString& row)
    {
#if defined(__SANITIZE_ADDRESS__)
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        test::ProgramProcess run(QCoreApplication::applicationFilePath(), {row, u"-silent"_s},
                                 {{QString::fromLatin1(exitRunVariable), u"1"_s},
                                  {u"ASAN_OPTIONS"_s, (asan.isEmpty() ? QString() : asan + u':') + u"detect_leaks=1"_s}});
        QVERIFY2(run.process.waitForFinished(-1), qPrintable(run.process.errorString()));
        QVERIFY2(run.process.exitStatus() == QProcess::NormalExit && run.process.exitCode() == 0,
                 run.errorOutput().constData());
#else
        Q_UNUSED(row);
        QSKIP("LeakSanitizer checks this, in the sanitized build");
#endif
    }
};

QTEST_GUILESS_MAIN(AccountLifecycle)
#include "tst_account_lifecycle.moc"
