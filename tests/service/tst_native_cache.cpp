/*
 * Exercises the event cache on real files: its revision counting, read checks, file modes, size
 * limit, expiry pass and locking. A slot file holds a key, a revision and either a state or
 * nothing, the latter being a tombstone. A commit names the revision it expects and writes the
 * next one only when the file still has it; a purge writes a tombstone whatever it finds, where it
 * can. The tests plant files directly, run an operation to its end through `settled`, then decode
 * the file with `stored`, which skips the cache's checks. The last test adds a second process that
 * holds the lock.
 */
#include "platform/file_io.h"
#include "service/native_cache.h"
#include "service/native_failure.h"
#include "support/await_task.h"
#include "support/file_checks.h"
#include "support/wire_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// A fixed clock, in milliseconds, handed to the operations that need the time, so that expiry does
// not depend on when the tests run.
constexpr qint64 now = 1'700'000'000'000;
constexpr qint64 highest = std::numeric_limits<qint64>::max();
constexpr qint64 noRevision = -1; // in tables: no expected revision, or no file
constexpr int storage = NativeFailure::storage;

// A failed check in here returns from this helper alone: the test is marked as failed but goes on.
// The same holds for the checks in `Fixture` and in the lambdas below.
void put(const QString& path, const QByteArray& bytes)
{
    QCOMPARE(writeAtomically(path, bytes), 0);
}

// Valid JSON text padded with spaces to exactly `size` bytes.
QByteArray padded(QByteArray text, qsizetype size)
{
    // `size` must not be below the length of `text`.
    text.append(QByteArray(size - text.size(), ' '));
    return text;
}

// A current state: one event that expires in a day, nothing in the snapshot's latest events.
NativeCachedState currentState(qint64 cursor = 10)
{
    // An event lives for a week, so one from a week ago less 86'400'000 ms has exactly a day left
    // at `now`. Its number equals the cursor, the highest that is allowed.
    return samples::state(cursor, {samples::event(cursor, now - samples::week + 86'400'000)});
}

// The slot stored at `path`, decoded without any check; none when there is no readable slot.
std::optional<NativeCacheSlot> stored(const QString& path)
{
    try {
        // A missing file, an unreadable one and broken JSON all end up as "none"; tests that care
        // about the difference look at the file itself.
        return NativeCacheSlot::decode(bytesOf(path));
    } catch (...) {
        return std::nullopt;
    }
}

// A cache in a folder whose parents do not exist yet.
struct Fixture {
    // The order of these members matters: `folder` is built from `dir`, and `cache` from `folder`
    // through `make`.
    QTemporaryDir dir;
    QString folder = dir.filePath(u"support/Trelbo/events"_s);
    std::shared_ptr<NativeCache> cache = make();

    // With the default user this gives a second, independent instance on the same key and the same
    // files.
    std::shared_ptr<NativeCache> make(const QString& user = u"user-1"_s) const
    {
        return std::make_shared<NativeCache>(folder, u"https://api.trelbo.test/"_s, user, samples::scope());
    }
    QString file() const { return cache->filePath(); }
    QString lock() const { return cache->lockPath(); }
    // Writes past the cache, without its lock or its checks, so that a test can plant a slot that
    // `commit` would refuse.
    void store(const NativeCacheSlot& slot) const
    {
        QCOMPARE(makeFolders(folder), 0);
        put(file(), slot.encoded());
    }
    void makeFolder() const { QCOMPARE(makeFolders(folder), 0); }
};

template <typename T>
TaskOutcome<T> settled(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome = awaitTask(std::move(task));
    // Ends the whole run, since the callers read the value or the error straight away and an
    // unfinished outcome has neither.
    if (!outcome.done)
        qFatal("a cache operation did not finish");
    return outcome;
}

} // namespace

class NativeCacheTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyAndPaths()
    {
        const NativeCache cache(u"/x/events"_s, u"https://o/"_s, u"u"_s, {u"w"_s, u"c"_s});
        // The key is the digest of the origin, the user and the two parts of the scope, joined by
        // line feeds.
        QCOMPARE(cache.key(), nativeDigest(u"https://o/\nu\nw\nc"_s));
        QCOMPARE(cache.filePath(), u"/x/events/"_s + cache.key() + u".json"_s);
        QCOMPARE(cache.lockPath(), u"/x/events/"_s + cache.key() + u".lock"_s);
        // Building a cache must not touch the disk; folders appear with the first operation.
        QVERIFY(!entryExists(u"/x"_s));
    }

    // Each row plants a start file, runs one operation and states both its result and the revision
    // that the file has afterwards. `after` equal to `revision` also means that not a byte of the
    // file may change.
    void operations_data()
    {
        QTest::addColumn<QString>("start");     // none, state, stale, latest or tombstone
        QTest::addColumn<qint64>("revision");   // of the stored file
        QTest::addColumn<QString>("operation"); // load, commit, commit-tombstone or purge
        QTest::addColumn<qint64>("expected");   // for commits
        QTest::addColumn<QString>("result");    // none, slot, true, false or storage
        QTest::addColumn<qint64>("after");      // the file's revision afterwards; noRevision: none

        const qint64 none = noRevision;
        QTest::newRow("load without a file") << u"none"_s << none << u"load"_s << none << u"none"_s << none;
        // Expecting no file and finding none starts the count at 0.
        QTest::newRow("first commit") << u"none"_s << none << u"commit"_s << none << u"true"_s << qint64(0);
        QTest::newRow("commit expecting a missing file")
            << u"none"_s << none << u"commit"_s << qint64(0) << u"false"_s << none;
        QTest::newRow("commit expecting no file onto a state")
            << u"state"_s << qint64(3) << u"commit"_s << none << u"false"_s << qint64(3);
        // A tombstone counts as a file: after a purge, a writer that believes there was never
        // anything is turned away, and has to name the tombstone's revision as in "commit after a
        // purge".
        QTest::newRow("commit expecting no file onto a tombstone")
            << u"tombstone"_s << qint64(3) << u"commit"_s << none << u"false"_s << qint64(3);
        QTest::newRow("commit at the stored revision")
            << u"state"_s << qint64(4) << u"commit"_s << qint64(4) << u"true"_s << qint64(5);
        QTest::newRow("commit at an older revision")
            << u"state"_s << qint64(5) << u"commit"_s << qint64(4) << u"false"_s << qint64(5);
        QTest::newRow("commit after a purge")
            << u"tombstone"_s << qint64(2) << u"commit"_s << qint64(2) << u"true"_s << qint64(3);
        // Committing no state writes a tombstone under the same revision rule as any other commit.
        QTest::newRow("commit of no state")
            << u"state"_s << qint64(4) << u"commit-tombstone"_s << qint64(4) << u"true"_s << qint64(5);
        QTest::newRow("purge without a file") << u"none"_s << none << u"purge"_s << none << u"true"_s << qint64(0);
        QTest::newRow("purge a state") << u"state"_s << qint64(7) << u"purge"_s << none << u"true"_s << qint64(8);
        QTest::newRow("purge a tombstone")
            << u"tombstone"_s << qint64(7) << u"purge"_s << none << u"true"_s << qint64(8);
        QTest::newRow("load a tombstone") << u"tombstone"_s << qint64(5) << u"load"_s << none << u"slot"_s << qint64(5);
        QTest::newRow("load a current state") << u"state"_s << qint64(5) << u"load"_s << none << u"slot"_s << qint64(5);
        // A load drops what has expired and writes the result back, so the revision goes from 5 to
        // 6. With nothing to drop, as in the row above, it stays at 5.
        QTest::newRow("load an expired event") << u"stale"_s << qint64(5) << u"load"_s << none << u"slot"_s << qint64(6);
        QTest::newRow("load latest events") << u"latest"_s << qint64(5) << u"load"_s << none << u"slot"_s << qint64(6);
        // The last step that fits: 9223372036854775806 becomes 9223372036854775807, and a further
        // one would overflow.
        QTest::newRow("commit up to the largest revision")
            << u"state"_s << highest - 1 << u"commit"_s << highest - 1 << u"true"_s << highest;
        // A revision that cannot grow fails the read checks like any broken file, so that a purge
        // can start the count again instead of the file blocking its store for good.
        QTest::newRow("commit past the largest revision")
            << u"state"_s << highest << u"commit"_s << highest << u"storage"_s << highest;
        QTest::newRow("load at the largest revision")
            << u"state"_s << highest << u"load"_s << none << u"storage"_s << highest;
        QTest::newRow("load of a tombstone at the largest revision")
            << u"tombstone"_s << highest << u"load"_s << none << u"storage"_s << highest;
        QTest::newRow("pruning load past the largest revision")
            << u"stale"_s << highest << u"load"_s << none << u"storage"_s << highest;
        QTest::newRow("purge at the largest revision starts again")
            << u"state"_s << highest << u"purge"_s << none << u"true"_s << qint64(0);
        QTest::newRow("purge of a tombstone at the largest revision starts again")
            << u"tombstone"_s << highest << u"purge"_s << none << u"true"_s << qint64(0);
    }

    void operations()
    {
        QFETCH(QString, start);
        QFETCH(qint64, revision);
        QFETCH(QString, operation);
        QFETCH(qint64, expected);
        QFETCH(QString, result);
        QFETCH(qint64, after);

        Fixture f;
        NativeCachedState state = currentState();
        // This event is exactly a week old and expires at `now` itself, which already counts as
        // expired. Number 1 goes in front of number 10 to keep the events in order.
        if (start == u"stale")
            state.events.prepend({samples::event(1, now - samples::week), true});
        if (start == u"latest")
            state.snapshot.latest.append(samples::event(10, now));
        if (start != u"none")
            f.store({f.cache->key(), revision, start == u"tombstone" ? std::nullopt : std::optional(state)});
        const QByteArray before = bytesOf(f.file());

        // Cursor 20 sets the written state apart from the planted one with cursor 10, so the file
        // shows which of the two it holds.
        const NativeCachedState written = currentState(20);
        const std::optional<qint64> expect = expected == noRevision ? std::nullopt : std::optional(expected);
        // -1 means "no failure", as `failureKind` also reports it for a success.
        int failure = -1;
        if (operation == u"load") {
            const auto outcome = settled(f.cache->load(now));
            failure = failureKind(outcome);
            if (result == u"none")
                QCOMPARE(*outcome.value, std::nullopt);
            if (result == u"slot") {
                // Two layers: the outcome's value, then the slot that `load` may or may not have
                // found. A row that expects "storage" enters neither branch, as its outcome has no
                // value.
                const NativeCacheSlot& slot = **outcome.value;
                QCOMPARE(slot.revision, after);
                QCOMPARE(slot.key, f.cache->key());
                QVERIFY(slot.state == stored(f.file())->state); // what it returns is what is stored
                if (slot.state) {
                    // The expected state is worked out from the planted one with the same `prune`;
                    // for a current state that changes nothing.
                    NativeCachedState pruned = state;
                    pruned.prune(now);
                    QVERIFY(*slot.state == pruned);
                }
            }
        } else if (operation == u"purge") {
            failure = failureKind(settled(f.cache->purge()));
        } else {
            const bool tombstone = operation == u"commit-tombstone";
            const auto outcome = settled(f.cache->commit(expect, tombstone ? std::nullopt : std::optional(written)));
            failure = failureKind(outcome);
            if (failure < 0)
                QCOMPARE(*outcome.value, result == u"true");
            if (result == u"true")
                QVERIFY(stored(f.file())->state == (tombstone ? std::nullopt : std::optional(written)));
        }
        QCOMPARE(failure, result == u"storage" ? storage : -1);

        // From here on `now` is the stored slot and hides the clock constant of the same name.
        const std::optional<NativeCacheSlot> now = stored(f.file());
        QCOMPARE(now ? now->revision : noRevision, after);
        if (operation == u"purge" && failure < 0)
            QVERIFY(!now->state);
        // Also true for rows without a file before and after, where both sides are `noRevision`.
        if (after == revision)
            QCOMPARE(bytesOf(f.file()), before); // nothing written: not even the same bytes again
        // Every operation leaves the folder and an empty lock file behind.
        QVERIFY(QFileInfo(f.folder).isDir());
        QCOMPARE(QFileInfo(f.lock()).size(), 0);
    }

    void modesAreOwnerOnly()
    {
        // This mask alone would leave new folders at 0755 and files at 0644, so owner-only modes
        // must come from the cache itself.
        const UmaskScope mask(022);
        Fixture f;
        QVERIFY(*settled(f.cache->commit(std::nullopt, currentState())).value);
        // The parents that the cache had to create are covered too, not just the last folder.
        for (const QString& folder : {f.dir.filePath(u"support"_s), f.dir.filePath(u"support/Trelbo"_s), f.folder})
            QCOMPARE(fileMode(folder), mode_t(0700));
        QCOMPARE(fileMode(f.lock()), mode_t(0600));
        QCOMPARE(QFileInfo(f.lock()).size(), 0);
        QCOMPARE(fileMode(f.file()), mode_t(0600));

        // Every later write sets the mode again, whatever the file had.
        const auto loosen = [&] { QCOMPARE(::chmod(QFile::encodeName(f.file()).constData(), 0644), 0); };
        // Sets the file to 0644, so that the next check tells whether it was written: 0600 means a
        // new file, 0644 that nobody touched it.
        loosen();
        // The revisions run on through this test: the first commit wrote 0, this one writes 1, the
        // one with latest events 2, and the load that prunes them 3.
        QVERIFY(*settled(f.cache->commit(0, currentState(11))).value);
        QCOMPARE(fileMode(f.file()), mode_t(0600));
        loosen();
        NativeCachedState withLatest = currentState(12);
        withLatest.snapshot.latest.append(samples::event(12, now));
        QVERIFY(*settled(f.cache->commit(1, withLatest)).value);
        loosen();
        QCOMPARE((*settled(f.cache->load(now)).value)->revision, 3); // pruned, so written
        QCOMPARE(fileMode(f.file()), mode_t(0600));
        loosen();
        NativeCache::expireAll(f.folder, now); // nothing expired: not written
        QCOMPARE(fileMode(f.file()), mode_t(0644));
        // Expecting 3 also confirms that the expiry pass before it left the revision alone.
        QVERIFY(*settled(f.cache->commit(3, withLatest)).value);
        loosen();
        NativeCache::expireAll(f.folder, now); // the latest events go: written
        QCOMPARE(fileMode(f.file()), mode_t(0600));
        loosen();
        QVERIFY(settled(f.cache->purge()).value);
        QCOMPARE(fileMode(f.file()), mode_t(0600));
        // No temporary file is left behind.
        QCOMPARE(QDir(f.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
    }

    void sizeLimit()
    {
        Fixture f;
        const QByteArray valid = NativeCacheSlot{f.cache->key(), 4, currentState()}.encoded();
        f.makeFolder();
        // Exactly the limit is still read. The padding is white space, so the slot decodes as
        // before, and revision 4 below shows that the load did not rewrite it.
        put(f.file(), padded(valid, NativeCache::maxFileSize));
        const auto loaded = settled(f.cache->load(now));
        QCOMPARE(failureKind(loaded), -1);
        QCOMPARE((*loaded.value)->revision, 4);

        put(f.file(), padded(valid, NativeCache::maxFileSize + 1));
        const QByteArray oversized = bytesOf(f.file());
        QCOMPARE(failureKind(settled(f.cache->load(now))), storage);
        QCOMPARE(failureKind(settled(f.cache->commit(4, currentState()))), storage);
        // Neither the failed load nor the failed commit may touch the oversized file.
        QCOMPARE(bytesOf(f.file()), oversized);
        // The expiry pass deletes what the other operations only refuse; the lock file stays.
        NativeCache::expireAll(f.folder, now);
        QVERIFY(!entryExists(f.file()));
        QVERIFY(entryExists(f.lock()));

        put(f.file(), oversized);
        QCOMPARE(failureKind(settled(f.cache->purge())), -1);
        // The old revision 4 is out of reach in a file too large to read, so the purge starts
        // again at 0.
        QCOMPARE(stored(f.file())->revision, 0);
        QVERIFY(!stored(f.file())->state);
    }

    void readChecks_data()
    {
        QTest::addColumn<QString>("fault");
        // A purge goes on counting when it can still use the old revision, here from 6 to 7. It
        // starts at 0 when the file gives none, or one that is negative or cannot grow.
        QTest::addColumn<qint64>("purged"); // the tombstone's revision; noRevision: the purge fails

        QTest::newRow("another key") << u"key"_s << qint64(7);
        QTest::newRow("negative revision") << u"revision"_s << qint64(0);
        QTest::newRow("invalid snapshot") << u"snapshot"_s << qint64(7);
        QTest::newRow("time zone no longer known") << u"timezone"_s << qint64(7);
        QTest::newRow("negative cursor") << u"cursor"_s << qint64(7);
        QTest::newRow("501 events") << u"501"_s << qint64(7);
        QTest::newRow("duplicate event id") << u"duplicate"_s << qint64(7);
        QTest::newRow("event above the cursor") << u"above"_s << qint64(7);
        QTest::newRow("other currency") << u"currency"_s << qint64(7);
        QTest::newRow("invalid event") << u"event"_s << qint64(7);
        QTest::newRow("foreign tombstone at the largest revision") << u"largest"_s << qint64(0);
        QTest::newRow("own state at the largest revision") << u"own largest"_s << qint64(0);
        QTest::newRow("undecodable") << u"undecodable"_s << qint64(0);
        QTest::newRow("symbolic link to a valid file") << u"link"_s << qint64(0);
        QTest::newRow("fifo") << u"fifo"_s << qint64(0);
        // The only entry that a purge cannot replace: the folder stays and the purge fails.
        QTest::newRow("folder") << u"folder"_s << noRevision;
    }

    void readChecks()
    {
        QFETCH(QString, fault);
        QFETCH(qint64, purged);
        Fixture f;
        f.makeFolder();

        // Starts out valid; each fault below changes one thing, so that no other check can be the
        // one that refuses the file.
        NativeCacheSlot slot{f.cache->key(), 6, currentState()};
        NativeCachedState& state = *slot.state;
        const QString elsewhere = f.dir.filePath(u"elsewhere.json"_s);
        if (fault == u"key") {
            slot.key = nativeDigest(u"someone else"_s);
        } else if (fault == u"revision") {
            slot.revision = -5;
        } else if (fault == u"snapshot") {
            state.snapshot.records.currency_exponent = 9;
        } else if (fault == u"timezone") {
            state.snapshot.records.timezone = u"Mars/Olympus_Mons"_s;
        } else if (fault == u"cursor") {
            state.cursor = -1;
            // Event 10 would lie above a cursor of -1 and be a second fault, so it goes.
            state.events.clear();
        } else if (fault == u"501") {
            // The ids 1 to 501 all lie below the cursor 600, so only the number of events is
            // wrong.
            state.cursor = 600;
            state.events.clear();
            for (int i = 1; i <= 501; ++i)
                state.events.append({samples::event(i, now), false});
        } else if (fault == u"duplicate") {
            // The first argument, 9, stays under the cursor 10, while the third gives the event
            // the id of event 10, which is already there.
            state.events.append({samples::event(9, now, 10), false});
        } else if (fault == u"above") {
            state.events.append({samples::event(11, now), false});
        } else if (fault == u"currency") {
            state.events[0].value.currency = u"USD"_s;
        } else if (fault == u"event") {
            // The expiry must match the event exactly: a single millisecond more makes the event
            // invalid.
            state.events[0].value.expires_at += 1;
        } else if (fault == u"largest") {
            // Replaces the whole slot and leaves it without a state, so the reference `state` must
            // not be used after this line.
            slot = {nativeDigest(u"someone else"_s), highest, std::nullopt};
        } else if (fault == u"own largest") {
            slot.revision = highest;
        }

        if (fault == u"undecodable") {
            put(f.file(), "{\"key\":");
        } else if (fault == u"link") {
            // The target is a valid slot of this very cache, so the link itself is the only reason
            // to refuse it.
            put(elsewhere, slot.encoded());
            QVERIFY(QFile::link(elsewhere, f.file()));
        } else if (fault == u"fifo") {
            // Opening a fifo for reading normally waits for a writer, and none ever comes here:
            // the cache has to fail instead of hanging.
            QCOMPARE(::mkfifo(QFile::encodeName(f.file()).constData(), 0600), 0);
        } else if (fault == u"folder") {
            QVERIFY(QDir().mkdir(f.file()));
        } else {
            put(f.file(), slot.encoded());
        }

        QCOMPARE(failureKind(settled(f.cache->load(now))), storage);
        // 6 is the planted revision, so the commit is not refused for being out of date. The next
        // one shows that a broken file does not pass for a missing one either.
        QCOMPARE(failureKind(settled(f.cache->commit(6, currentState()))), storage);
        QCOMPARE(failureKind(settled(f.cache->commit(std::nullopt, currentState()))), storage);

        const int failure = failureKind(settled(f.cache->purge()));
        if (purged == noRevision) {
            QCOMPARE(failure, storage);
            QVERIFY(QFileInfo(f.file()).isDir());
            // Nothing was replaced, so the checks of the tombstone do not apply.
            return;
        }
        QCOMPARE(failure, -1);
        const std::optional<NativeCacheSlot> tombstone = stored(f.file());
        // The tombstone carries this cache's key even where the file had another one.
        QCOMPARE(tombstone->key, f.cache->key());
        QCOMPARE(tombstone->revision, purged);
        QVERIFY(!tombstone->state);
        QVERIFY(QFileInfo(f.file()).isFile() && !QFileInfo(f.file()).isSymLink());
        if (fault == u"link")
            QCOMPARE(bytesOf(elsewhere), slot.encoded()); // the link was replaced, not its target

        // The cache works again from the tombstone on.
        QVERIFY(*settled(f.cache->commit(purged, currentState())).value);
        QCOMPARE((*settled(f.cache->load(now)).value)->revision, purged + 1);
    }

    void symbolicLinkInPlaceOfTheLock()
    {
        Fixture f;
        f.store({f.cache->key(), 2, currentState()});
        const QString target = f.dir.filePath(u"target"_s);
        put(target, "");
        // The target is a normal empty file that could be locked, so the refusal is for the link
        // alone.
        QVERIFY(QFile::link(target, f.lock()));
        const QByteArray before = bytesOf(f.file());

        QCOMPARE(failureKind(settled(f.cache->load(now))), storage);
        QCOMPARE(failureKind(settled(f.cache->commit(2, currentState()))), storage);
        // A purge replaces a broken slot file but not a broken lock: without the lock it must not
        // write at all.
        QCOMPARE(failureKind(settled(f.cache->purge())), storage);
        QCOMPARE(bytesOf(f.file()), before);
        QVERIFY(QFileInfo(f.lock()).isSymLink());
    }

    void expireAllWithoutFolder()
    {
        QTemporaryDir dir;
        // No folder means nothing to expire: no error, and the folder is not created. The next
        // call does the same with a missing parent.
        NativeCache::expireAll(dir.filePath(u"events"_s), now);
        NativeCache::expireAll(dir.filePath(u"events/deeper"_s), now);
        QVERIFY(!entryExists(dir.filePath(u"events"_s)));
    }

    void expireAll_data()
    {
        QTest::addColumn<QString>("entries");
        // "file" stands for a `FileError`, "storage" for a `NativeFailure` of that kind, and empty
        // for a pass that threw nothing.
        QTest::addColumn<QString>("failure"); // empty, "file" or "storage"

        QTest::newRow("only good files") << QString() << QString();
        QTest::newRow("other names ignored") << u"ignored"_s << QString();
        QTest::newRow("tombstone left alone") << u"tombstone"_s << QString();
        QTest::newRow("hidden file") << u"hidden"_s << QString();
        QTest::newRow("undecodable removed") << u"undecodable"_s << QString();
        QTest::newRow("oversized removed") << u"oversized"_s << QString();
        QTest::newRow("symbolic link") << u"link"_s << u"file"_s;
        QTest::newRow("folder") << u"folder"_s << u"file"_s;
        QTest::newRow("fifo") << u"fifo"_s << u"file"_s;
        QTest::newRow("symbolic link as lock") << u"lock"_s << u"storage"_s;
        QTest::newRow("largest revision removed") << u"largest"_s << QString();
        // Several bad entries in one pass still raise just one error, and the checks at the end
        // show that the remaining files were dealt with all the same.
        QTest::newRow("link, folder, fifo and oversized together")
            << u"link folder fifo oversized"_s << u"file"_s;
    }

    void expireAll()
    {
        QFETCH(QString, entries);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"events"_s);
        QCOMPARE(makeFolders(folder), 0);
        const auto path = [&](const QString& name) { return folder + u'/' + name; };

        // Good files on both sides of every bad one: one with an expired event, rewritten at its
        // next revision, and one of another key where nothing expires, left as it is.
        NativeCachedState stale = currentState();
        stale.events.prepend({samples::event(1, now - samples::week), true});
        // The key "first" does not match the name `a.json`, and the file is still rewritten: the
        // pass does not hold a slot's key against its file name.
        const NativeCacheSlot first{u"first"_s, 3, stale};
        const NativeCacheSlot last{nativeDigest(u"last"_s), 0, currentState()};
        put(path(u"a.json"_s), first.encoded());

        const QByteArray garbage = "not json";
        const QString target = dir.filePath(u"target.json"_s);
        QMap<QString, QByteArray> untouched; // name → bytes that must stay as they are
        // For files that the pass must leave alone; files that it may rewrite or delete are
        // written with `put` and not recorded.
        const auto plant = [&](const QString& name, const QByteArray& bytes) {
            put(path(name), bytes);
            untouched.insert(name, bytes);
        };
        plant(u"z.json"_s, last.encoded());
        const QStringList kinds = entries.split(u' ', Qt::SkipEmptyParts);
        for (const QString& kind : kinds) {
            if (kind == u"ignored") {
                // Near misses of the pattern: another ending, capitals, a temporary name with a
                // suffix after `.json`, and `.json` with nothing in front. Their content would not
                // decode, so a pass that took them for slots would delete them.
                for (const QString& name : {u"x.lock"_s, u"x.JSON"_s, u"x.txt"_s, u".a.json.Xy12Ab"_s,
                                            u"x.json.bak"_s, u".json"_s})
                    plant(name, garbage);
            } else if (kind == u"tombstone") {
                // A tombstone has no events that could expire, so there is no reason to write it
                // again.
                plant(u"t.json"_s, NativeCacheSlot{u"t"_s, 9, std::nullopt}.encoded());
            } else if (kind == u"hidden") {
                // A leading dot does not exempt a file: this one has an expired event and must go
                // from revision 3 to 4.
                put(path(u".h.json"_s), first.encoded());
            } else if (kind == u"undecodable") {
                put(path(u"u.json"_s), garbage);
            } else if (kind == u"oversized") {
                put(path(u"o.json"_s), padded(first.encoded(), NativeCache::maxFileSize + 1));
            } else if (kind == u"link") {
                // Undecodable on purpose: a pass that followed the link would find a file to
                // delete.
                put(target, garbage);
                QVERIFY(QFile::link(target, path(u"s.json"_s)));
            } else if (kind == u"folder") {
                QVERIFY(QDir().mkdir(path(u"d.json"_s)));
            } else if (kind == u"fifo") {
                QCOMPARE(::mkfifo(QFile::encodeName(path(u"f.json"_s)).constData(), 0600), 0);
            } else if (kind == u"lock") {
                // This slot has an expired event and would be rewritten, but its lock is a link
                // and cannot be taken, so its bytes must stay.
                plant(u"l.json"_s, first.encoded());
                put(dir.filePath(u"lock-target"_s), "");
                QVERIFY(QFile::link(dir.filePath(u"lock-target"_s), path(u"l.lock"_s)));
            } else if (kind == u"largest") {
                // Both a state and a tombstone: neither revision can grow, so both files are
                // removed.
                put(path(u"m.json"_s), NativeCacheSlot{u"m"_s, highest, currentState()}.encoded());
                put(path(u"n.json"_s), NativeCacheSlot{u"n"_s, highest, std::nullopt}.encoded());
            }
        }

        // Stays empty when nothing is thrown, which matches the rows with an empty `failure`.
        QString raised;
        try {
            NativeCache::expireAll(folder, now);
        } catch (const NativeFailure& error) {
            raised = error.kind() == NativeFailure::storage ? u"storage"_s : u"other failure"_s;
        } catch (const FileError&) {
            raised = u"file"_s;
        }
        QCOMPARE(raised, failure);

        NativeCachedState pruned = stale;
        pruned.prune(now);
        // `a.json` must be pruned in every row, whatever the pass met elsewhere in the folder.
        const std::optional<NativeCacheSlot> rewritten = stored(path(u"a.json"_s));
        QVERIFY(rewritten);
        QCOMPARE(rewritten->key, first.key);
        QCOMPARE(rewritten->revision, first.revision + 1);
        QVERIFY(rewritten->state == pruned);
        for (auto it = untouched.cbegin(); it != untouched.cend(); ++it)
            QCOMPARE(bytesOf(path(it.key())), it.value());
        if (kinds.contains(u"hidden"))
            QCOMPARE(stored(path(u".h.json"_s))->revision, 4);
        // The names, without their ending, that must be gone for each kind of entry.
        const QMap<QString, QStringList> removedNames{
            {u"undecodable"_s, {u"u"_s}}, {u"oversized"_s, {u"o"_s}}, {u"largest"_s, {u"m"_s, u"n"_s}}};
        for (auto it = removedNames.cbegin(); it != removedNames.cend(); ++it) {
            if (!kinds.contains(it.key()))
                continue;
            for (const QString& name : it.value()) {
                QVERIFY2(!entryExists(path(name + u".json"_s)), qPrintable(name));
                // The lock files outlive their slots. If one were deleted while another process
                // held it, a newcomer would create and lock a different file, and both would
                // believe they were alone.
                QVERIFY(entryExists(path(name + u".lock"_s)));
            }
        }
        if (kinds.contains(u"link")) {
            QVERIFY(QFileInfo(path(u"s.json"_s)).isSymLink());
            // The link is still there and its target unread or at least unchanged.
            QCOMPARE(bytesOf(target), garbage);
        }
        if (kinds.contains(u"folder"))
            QVERIFY(QFileInfo(path(u"d.json"_s)).isDir());
        if (kinds.contains(u"fifo"))
            QVERIFY(entryExists(path(u"f.json"_s)));
    }

    // What the cache's own read would refuse is never written: the file would fail every later
    // operation until an expiry pass or a purge.
    void commitRefusesWhatItsReadRefuses_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("event in another currency") << u"currency"_s;
        QTest::newRow("event above the cursor") << u"above"_s;
        QTest::newRow("two events with one id") << u"duplicate"_s;
        QTest::newRow("invalid snapshot") << u"snapshot"_s;
    }

    void commitRefusesWhatItsReadRefuses()
    {
        QFETCH(QString, fault);
        Fixture f;
        f.store({f.cache->key(), 3, currentState()});
        const QByteArray before = bytesOf(f.file());

        // Valid at first, with event 20 at cursor 20; each fault then breaks one rule.
        NativeCachedState state = currentState(20);
        if (fault == u"currency")
            state.events[0].value.currency = u"USD"_s;
        else if (fault == u"above")
            state.events.append({samples::event(21, now), false});
        else if (fault == u"duplicate")
            state.events.append({samples::event(19, now, 20), false});
        else
            state.snapshot.records.currency_exponent = 9;
        // 3 is the stored revision, so only the content of the state can be the reason for the
        // failure.
        QCOMPARE(failureKind(settled(f.cache->commit(3, state))), storage);
        QCOMPARE(bytesOf(f.file()), before);
        // The earlier state is still readable, so a refused commit costs nothing.
        QCOMPARE((*settled(f.cache->load(now)).value)->revision, 3);
    }

    // Commits take the text of unchanged events from the file before; the file must still be
    // exactly the slot's own encoding.
    void commitsWriteTheSlotsOwnText()
    {
        Fixture f;
        // Only the cursor 3 and the snapshot are used from here; the events are replaced by three
        // of their own.
        NativeCachedState state = currentState(3);
        state.events = {{samples::event(1, now), false}, {samples::event(2, now), true}, {samples::event(3, now), false}};
        // Three states are collected as copies. The first has events 1, 2 and 3, the second 2, 3
        // and 4 with two flags turned round, and the third the same with another amount in event
        // 2.
        QList<NativeCachedState> states{state};
        state.events[1].notified = false; // a flag cleared, another set, one event gone, one new
        state.events[2].notified = true;
        state.events.removeFirst();
        state.events.append({samples::event(4, now), false});
        state.cursor = 4;
        states.append(state);
        // Event 1 is gone by now, so index 0 is event 2. Text reused by id alone would keep the
        // old amount.
        state.events[0].value.amount_minor = 7; // same id, other content
        states.append(state);
        std::optional<qint64> expected;
        qint64 revision = 0;
        for (const NativeCachedState& next : states) {
            QVERIFY(*settled(f.cache->commit(expected, next)).value);
            QCOMPARE(bytesOf(f.file()), (NativeCacheSlot{f.cache->key(), revision, next}.encoded()));
            // `expected` becomes the revision just written, and `revision` the next one to come.
            // After the three commits they are 2 and 3.
            expected = revision++;
        }
        // Also after a tombstone, and from a file this cache only read.
        QVERIFY(settled(f.cache->purge()).value);
        // The purge wrote its tombstone at revision 3, so this commit writes 4 and the one by
        // `reader` 5.
        QVERIFY(*settled(f.cache->commit(revision, states.first())).value);
        QCOMPARE(bytesOf(f.file()), (NativeCacheSlot{f.cache->key(), revision + 1, states.first()}.encoded()));
        // A fresh instance has no text from commits of its own, so whatever it reuses can only
        // come from the file.
        const std::shared_ptr<NativeCache> reader = f.make();
        QVERIFY(*settled(reader->commit(revision + 1, states.last())).value);
        QCOMPARE(bytesOf(f.file()), (NativeCacheSlot{f.cache->key(), revision + 2, states.last()}.encoded()));
    }

    void twoInstancesOfOneKey()
    {
        Fixture f;
        const std::shared_ptr<NativeCache> other = f.make();
        QCOMPARE(other->key(), f.cache->key());
        QVERIFY(*settled(f.cache->commit(std::nullopt, currentState())).value);

        // The file is at revision `round` when a round starts, and its single winner takes it one
        // further.
        for (int round = 0; round < 20; ++round) {
            TaskOutcome<bool> one;
            TaskOutcome<bool> two;
            // Both commits are started before either is awaited, and both expect the same
            // revision, so they compete for one write.
            auto first = captureOutcome(f.cache->commit(round, currentState(20 + round)), &one);
            auto second = captureOutcome(other->commit(round, currentState(40 + round)), &two);
            QVERIFY(waitForOutcome(one) && waitForOutcome(two));
            QCOMPARE(failureKind(one), -1);
            QCOMPARE(failureKind(two), -1);
            // Exactly one wins. The loser reports false, which is not a failure.
            QCOMPARE(int(*one.value) + int(*two.value), 1);
            // One instance uses the cursors 20 to 39, the other 40 to 59, so the stored state
            // tells whose write it was.
            const NativeCachedState winner = currentState(*one.value ? 20 + round : 40 + round);
            QVERIFY(stored(f.file())->state == winner);
            QCOMPARE(stored(f.file())->revision, round + 1);
        }
    }

    // Another process holds the lock while a commit waits for it, and writes the next revision
    // meanwhile: the commit then finds that revision and writes nothing.
    void anotherProcessHoldsTheLock()
    {
        Fixture f;
        QVERIFY(*settled(f.cache->commit(std::nullopt, currentState())).value);
        // Revision 1 is what the waiting commit would write itself; cursor 30 instead of 20 shows
        // whose state is in the file.
        const NativeCacheSlot theirs{f.cache->key(), 1, currentState(30)};
        // In the same folder as the slot, so that the child can put it in place with a single
        // rename.
        const QString prepared = f.folder + u"/prepared"_s;
        put(prepared, theirs.encoded());

        // Everything the child needs is prepared before fork: it only makes system calls.
        const QByteArray lockPath = QFile::encodeName(f.lock());
        const QByteArray from = QFile::encodeName(prepared);
        const QByteArray to = QFile::encodeName(f.file());
        // One pipe for each direction: over `locked` the child reports that it has the lock, over
        // `go` the parent tells it to write and finish.
        int locked[2];
        int go[2];
        QCOMPARE(::pipe(locked), 0);
        QCOMPARE(::pipe(go), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child leaves through `_exit` on every path, so it never runs the parent's
        // destructors, which would delete the temporary folder. Its exit code names the step that
        // failed: 1 the lock, 2 the pipes, 3 the rename.
        if (child == 0) {
            // Its own descriptor: one inherited from the parent would share the parent's lock.
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            // The child keeps the lock from here until it exits, so the rename is done before the
            // waiting commit can get in.
            char signal = 'L';
            if (::write(locked[1], &signal, 1) != 1 || ::read(go[0], &signal, 1) != 1)
                ::_exit(2);
            ::_exit(::rename(from.constData(), to.constData()) == 0 ? 0 : 3);
        }
        ::close(locked[1]);
        ::close(go[0]);
        // Waits ten seconds at most. Should the child fail early, its end of the pipe closes,
        // `poll` returns, and the read below gets 0 bytes instead of 1.
        pollfd ready{locked[0], POLLIN, 0};
        QCOMPARE(::poll(&ready, 1, 10'000), 1);
        char signal = 0;
        QCOMPARE(::read(locked[0], &signal, 1), 1);

        TaskOutcome<bool> commit;
        // Expects revision 0, which is still in the file at this moment but no longer once the
        // lock is free.
        auto committing = captureOutcome(f.cache->commit(0, currentState(20)), &commit);
        QCoreApplication::processEvents();
        // The commit had a chance to run and is still waiting for the child's lock.
        QVERIFY(!commit.done);
        // Lets the child go on: it renames its file into place and gives up the lock by exiting.
        QCOMPARE(::write(go[1], &signal, 1), 1);
        QVERIFY(waitForOutcome(commit));
        QCOMPARE(failureKind(commit), -1);
        // The revision is compared after the lock is taken, so the commit finds 1 instead of 0 and
        // writes nothing.
        QCOMPARE(*commit.value, false);

        int status = 0;
        // Collects the child, so that its exit code can show whether it really held the lock and
        // replaced the file.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(stored(f.file())->state == theirs.state);
        ::close(locked[0]);
        ::close(go[1]);
    }
};

QTEST_GUILESS_MAIN(NativeCacheTest)
#include "tst_native_cache.moc"
