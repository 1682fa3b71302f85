#include "platform/clock.h"
#include "platform/file_io.h"
#include "service/native_cache.h"
#include "service/native_delivery.h"
#include "service/native_endpoints.h"
#include "service/native_failure.h"
#include "service/native_transport.h"
#include "service/strict_json.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/file_checks.h"
#include "support/wire_samples.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 start = 1'700'000'000'000;
constexpr qint64 hourAgo = start - 3'600'000;
const QString token = u"session-token"_s;
constexpr int invalid = NativeFailure::invalidResponse;
constexpr int superseded = NativeFailure::superseded;
constexpr int storage = NativeFailure::storage;

// A change to the JSON of one reply of the fake.
using Edit = std::function<void(QJsonObject&)>;

// The real cache with seams between the delivery's steps: writes by someone else just before a
// commit, commits that lose or fail, loads that fail, and calls after a commit that wrote.
class StagedCache final : public NativeCacheStore {
public:
    explicit StagedCache(std::shared_ptr<NativeCacheStore> inner) : m_inner(std::move(inner)) {}

    QList<std::function<void()>> beforeCommit; // each runs before one commit, in order
    QList<std::function<void()>> afterWrite;   // each runs after one commit that wrote
    int loseCommits = 0;                       // the next commits give false, writing nothing
    int failCommits = 0;                       // the next commits fail with storage
    int failLoads = 0;                         // the next loads fail with storage
    int loads = 0;
    int commits = 0;
    int purges = 0;
    QList<std::optional<qint64>> expected; // of every commit

    QCoro::Task<std::optional<NativeCacheSlot>> load(qint64 now) override
    {
        ++loads;
        if (failLoads > 0 && failLoads--)
            throw NativeFailure(NativeFailure::storage);
        QCoro::Task<std::optional<NativeCacheSlot>> load = m_inner->load(now);
        std::optional<NativeCacheSlot> slot = co_await load;
        co_return slot;
    }

    QCoro::Task<bool> commit(std::optional<qint64> revision, std::optional<NativeCachedState> state) override
    {
        ++commits;
        expected.append(revision);
        if (!beforeCommit.isEmpty())
            beforeCommit.takeFirst()();
        if (failCommits > 0 && failCommits--)
            throw NativeFailure(NativeFailure::storage);
        if (loseCommits > 0 && loseCommits--)
            co_return false;
        QCoro::Task<bool> commit = m_inner->commit(revision, std::move(state));
        const bool wrote = co_await commit;
        if (wrote && !afterWrite.isEmpty())
            afterWrite.takeFirst()();
        co_return wrote;
    }

    QCoro::Task<> purge() override
    {
        ++purges;
        QCoro::Task<> purge = m_inner->purge();
        co_await purge;
    }

private:
    std::shared_ptr<NativeCacheStore> m_inner;
};

// A delivery on the loopback fake with a real cache file, the manual clock and recording
// callbacks.
struct Harness {
    ManualClock clock{start};
    QTemporaryDir dir;
    FakeService fake;
    FakeStream stream{fake};
    const QString folder = dir.filePath(u"events"_s);
    std::shared_ptr<NativeCache> cache = newCache();
    std::shared_ptr<StagedCache> staged = std::make_shared<StagedCache>(cache);
    bool active = true;
    QList<NativeCachedState> displays;
    QList<std::pair<NativeEvent, qint64>> alerts;
    std::function<void(const NativeEvent&)> duringAlert;
    CancelToken cancel;
    NativeSession session{fake.api().origin().key(), token, u"user-1"_s,
                          QDateTime::fromMSecsSinceEpoch(start + 86'400'000, Qt::UTC), samples::scope()};
    std::unique_ptr<NativeDelivery> delivery = make();

    std::shared_ptr<NativeCache> newCache() const
    {
        return std::make_shared<NativeCache>(folder, u"origin"_s, u"user-1"_s, samples::scope());
    }

    std::unique_ptr<NativeDelivery> make(std::shared_ptr<NativeCacheStore> store = {})
    {
        return std::make_unique<NativeDelivery>(
            fake.api(), session, samples::scope(), store ? store : staged, [this] { return active; },
            [this](const NativeCachedState& state) { displays.append(state); },
            [this](const NativeEvent& event, qint64 exponent) {
                alerts.append({event, exponent});
                if (duringAlert)
                    duringAlert(event);
            },
            cancel);
    }

    int receive(const NativeFrame& frame, NativeDelivery* other = nullptr)
    {
        return failureKind(awaitTask((other ? other : delivery.get())->receive(frame), 60'000));
    }

    // `count` events an hour old at cursors 1 to count, the records at the last.
    void seed(qint64 count)
    {
        for (qint64 cursor = 1; cursor <= count; ++cursor)
            stream.append(samples::event(cursor, hourAgo));
    }

    // The ready frame of a connection that started a second ago, at the stream's head.
    NativeFrame ready() const { return samples::readyFrame(stream.head(), start - 1'000); }

    // A new order at the head of the stream, and its live frame.
    NativeFrame order(qint64 occurredAt = start - 500)
    {
        const NativeEvent event = samples::event(stream.head() + 1, occurredAt);
        stream.append(event);
        return samples::eventFrame(event);
    }

    std::optional<NativeCacheSlot> file() const
    {
        try {
            return NativeCacheSlot::decode(bytesOf(cache->filePath()));
        } catch (...) {
            return std::nullopt;
        }
    }

    void store(const NativeCacheSlot& slot) const
    {
        QCOMPARE(makeFolders(folder), 0);
        QCOMPARE(writeAtomically(cache->filePath(), slot.encoded()), 0);
    }

    // Writes the file as another writer would between two steps: the next revision with the
    // state changed by `change`.
    void foreignWrite(const std::function<void(NativeCachedState&)>& change) const
    {
        NativeCacheSlot slot = *file();
        change(*slot.state);
        ++slot.revision;
        store(slot);
    }

    // Whether the file holds the event at `cursor` marked notified.
    bool notified(qint64 cursor) const
    {
        const std::optional<NativeCacheSlot> slot = file();
        if (!slot || !slot->state)
            return false;
        for (const NativeCachedEvent& event : slot->state->events) {
            if (event.value.cursor == cursor)
                return event.notified;
        }
        return false;
    }

    int notifiedCount() const
    {
        const std::optional<NativeCacheSlot> slot = file();
        if (!slot || !slot->state)
            return 0;
        int count = 0;
        for (const NativeCachedEvent& event : slot->state->events)
            count += event.notified;
        return count;
    }

    // Puts an order into the cache file as if an earlier connection had caught it up, unclaimed,
    // and into the stream.
    NativeEvent cachedOrder()
    {
        const NativeEvent event = samples::event(stream.head() + 1, start - 500);
        foreignWrite([&](NativeCachedState& state) {
            state.events.append({event, false});
            state.cursor = event.cursor;
        });
        stream.append(event);
        return event;
    }
};

} // namespace

Q_DECLARE_METATYPE(Edit)

class NativeDeliveryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Intake ---------------------------------------------------------------------------

    void intake_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("failure");

        QTest::newRow("second ready") << u"second ready"_s << invalid;
        QTest::newRow("event before ready") << u"event first"_s << invalid;
        QTest::newRow("records before ready") << u"records first"_s << invalid;
        QTest::newRow("frame breaking a rule") << u"broken"_s << invalid;
        QTest::newRow("other generation") << u"generation"_s << superseded;
        QTest::newRow("other privacy epoch") << u"epoch"_s << superseded;
        QTest::newRow("inactive") << u"inactive"_s << superseded;
        QTest::newRow("session expired") << u"session"_s << superseded;
        QTest::newRow("ready frame lapsed") << u"lapsed"_s << superseded;
    }

    void intake()
    {
        QFETCH(QString, scenario);
        QFETCH(int, failure);
        Harness h;
        h.seed(3);
        const NativeFrame ready = h.ready();
        const bool connected = scenario == u"second ready" || scenario == u"generation" || scenario == u"epoch"
                            || scenario == u"lapsed";
        if (connected)
            QCOMPARE(h.receive(ready), -1);
        const int loads = h.staged->loads;
        const int commits = h.staged->commits;
        const QByteArray before = bytesOf(h.cache->filePath());
        const qint64 revision = connected ? h.file()->revision : -1;

        NativeFrame frame = samples::recordsFrame(3, 3);
        if (scenario == u"second ready") {
            frame = samples::readyFrame(3, start);
        } else if (scenario == u"event first") {
            frame = samples::eventFrame(samples::event(4, start));
        } else if (scenario == u"broken") {
            frame = ready;
            frame.protocol = 2;
        } else if (scenario == u"generation") {
            frame.generation = 2;
        } else if (scenario == u"epoch") {
            frame.privacy_epoch = 1;
        } else if (scenario == u"inactive") {
            frame = ready;
            h.active = false;
        } else if (scenario == u"session") {
            frame = ready;
            h.clock.set(h.session.expiresAt.toMSecsSinceEpoch());
        } else if (scenario == u"lapsed") {
            h.clock.set(*ready.expires_at);
        }
        QCOMPARE(h.receive(frame), failure);
        QCOMPARE(h.displays.size(), connected ? 1 : 0);
        QVERIFY(h.delivery->live().empty());

        if (scenario == u"generation" || scenario == u"epoch") {
            // The stream moved on: the next connection must start from a new snapshot.
            QCOMPARE(h.staged->purges, 1);
            QCOMPARE(h.file()->revision, revision + 1);
            QVERIFY(!h.file()->state);
            return;
        }
        // Nothing else touched the cache; a connection that never got ready made no lock file.
        QCOMPARE(h.staged->loads, loads);
        QCOMPARE(h.staged->commits, commits);
        QCOMPARE(h.staged->purges, 0);
        QCOMPARE(bytesOf(h.cache->filePath()), before);
        if (!connected)
            QVERIFY(!entryExists(h.cache->lockPath()));
        if (scenario == u"second ready")
            QCOMPARE(h.delivery->ready()->connected_at, ready.connected_at);
        else if (!connected)
            QVERIFY(!h.delivery->ready());
    }

    void buffering_data()
    {
        QTest::addColumn<qint64>("cursor"); // relative to the ready frame's
        QTest::addColumn<QString>("live");  // "true", "false" or "absent"
        QTest::addColumn<bool>("buffered");

        QTest::newRow("live, past the ready cursor") << qint64(1) << u"true"_s << true;
        QTest::newRow("live, at the ready cursor") << qint64(0) << u"true"_s << false;
        QTest::newRow("live, before the ready cursor") << qint64(-1) << u"true"_s << false;
        QTest::newRow("not live") << qint64(1) << u"false"_s << false;
        QTest::newRow("records frame") << qint64(1) << u"absent"_s << false;
    }

    void buffering()
    {
        QFETCH(qint64, cursor);
        QFETCH(QString, live);
        QFETCH(bool, buffered);
        Harness h;
        h.seed(5);
        QCOMPARE(h.receive(h.ready()), -1);

        NativeFrame frame = samples::eventFrame(samples::event(5 + cursor, start), live == u"true");
        if (live == u"absent")
            frame = samples::recordsFrame(5 + cursor, 5 + cursor);
        // The frame is kept or not before the cache is read; a failing read shows what was kept.
        h.staged->failLoads = 1;
        QCOMPARE(h.receive(frame), storage);
        QCOMPARE(h.delivery->live().size(), buffered ? 1u : 0u);
        if (buffered)
            QCOMPARE(h.delivery->live().at(5 + cursor).event_id, frame.event_id);
    }

    void bufferBound()
    {
        Harness h;
        h.seed(1);
        QCOMPARE(h.receive(h.ready()), -1);
        const auto live = [](qint64 cursor, qint64 seed) {
            return samples::eventFrame(samples::event(cursor, start, seed));
        };
        h.staged->failLoads = 1'000;
        for (qint64 cursor = 2; cursor < 2 + 256; ++cursor)
            QCOMPARE(h.receive(live(cursor, 0)), storage); // kept, then the cache read fails
        QCOMPARE(h.delivery->live().size(), 256u);
        // The same cursor again replaces its frame: the later one stays.
        QCOMPARE(h.receive(live(2, 9'999)), storage);
        QCOMPARE(h.delivery->live().size(), 256u);
        QCOMPARE(h.delivery->live().at(2).event_id, samples::eventId(9'999));
        // A new cursor is one too many; it stays in the buffer and the cache is not read.
        const int loads = h.staged->loads;
        QCOMPARE(h.receive(live(1'000, 0)), invalid);
        QCOMPARE(h.delivery->live().size(), 257u);
        QCOMPARE(h.staged->loads, loads);
    }

    // ---- Catch-up -------------------------------------------------------------------------

    void firstConnection()
    {
        Harness h;
        h.seed(130);
        h.stream.records.cursor = 20; // the counters lag behind the stream
        QCOMPARE(h.receive(h.ready()), -1);

        QCOMPARE(h.stream.recordsRequests(), 1);
        QCOMPARE(h.staged->expected.first(), std::nullopt); // a new file
        const QList<QJsonObject> replays = h.stream.replays();
        QCOMPARE(replays.size(), 3); // 110 events at 50 a page
        qint64 after = 20;
        for (const QJsonObject& body : replays) {
            QCOMPARE(body.value("after"_L1).toInteger(), after);
            QCOMPARE(body.value("through"_L1).toInteger(), 130);
            QCOMPARE(body.value("generation"_L1).toInteger(), 1);
            QCOMPARE(body.value("privacy_epoch"_L1).toInteger(), 0);
            QCOMPARE(body.value("workspace_id"_L1).toString(), samples::scope().workspace_id);
            after = std::min<qint64>(after + 50, 130);
        }
        for (const QString& bearer : h.stream.bearers())
            QCOMPARE(bearer, u"Bearer "_s + token);

        QCOMPARE(h.displays.size(), 1);
        const NativeCachedState& shown = h.displays.first();
        QCOMPARE(shown.cursor, 130);
        QVERIFY(shown.snapshot.latest.isEmpty());
        QCOMPARE(shown.events.size(), 5 + 110); // the snapshot's latest five, then the replayed
        QCOMPARE(shown.events.first().value.cursor, 16);
        QCOMPARE(shown.events.last().value.cursor, 130);
        QVERIFY(shown == *h.file()->state);
        QVERIFY(h.alerts.isEmpty()); // history never alerts
        QVERIFY(h.delivery->live().empty());

        // A live order then catches up by one page and alerts; nothing stays buffered at or
        // below the shown cursor.
        QCOMPARE(h.receive(h.order()), -1);
        QCOMPARE(h.alerts.size(), 1);
        QCOMPARE(h.displays.last().cursor, 131);
        QVERIFY(h.delivery->live().empty());
    }

    void rewindAndRefresh_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("records");   // records requests of the second frame
        QTest::addColumn<QString>("cache"); // afterwards: "snapshot", "kept", "unchanged" or "purged"

        QTest::newRow("ready behind the cache: full snapshot") << u"behind"_s << -1 << 1 << u"snapshot"_s;
        QTest::newRow("ready at the cache: refresh") << u"at"_s << -1 << 1 << u"kept"_s;
        QTest::newRow("refresh with older records") << u"older"_s << superseded << 1 << u"unchanged"_s;
        QTest::newRow("refresh with the same records") << u"same"_s << -1 << 1 << u"kept"_s;
        QTest::newRow("refresh of another generation") << u"refresh generation"_s << superseded << 1
                                                       << u"unchanged"_s;
        QTest::newRow("snapshot of another generation") << u"snapshot generation"_s << superseded << 1
                                                        << u"purged"_s;
        QTest::newRow("reset page of another generation") << u"reset generation"_s << superseded << 0
                                                          << u"purged"_s;
        QTest::newRow("newer records: refetch") << u"newer"_s << -1 << 1 << u"kept"_s;
        QTest::newRow("same records: no refetch") << u"current"_s << -1 << 0 << u"kept"_s;
        QTest::newRow("refetch of another generation") << u"refetch generation"_s << superseded << 1
                                                       << u"unchanged"_s;
        QTest::newRow("refetch with older records") << u"refetch older"_s << superseded << 1
                                                    << u"unchanged"_s;
    }

    void rewindAndRefresh()
    {
        QFETCH(QString, scenario);
        QFETCH(int, failure);
        QFETCH(int, records);
        QFETCH(QString, cache);
        Harness h;
        h.seed(10);
        QCOMPARE(h.receive(h.ready()), -1);
        // A second connection over the cache the first one left behind; the cache also holds an
        // event the service's snapshot does not list.
        h.foreignWrite([](NativeCachedState& state) { state.events.prepend({samples::event(1, hourAgo), true}); });
        h.delivery = h.make();
        NativeFrame frame = h.ready();
        if (scenario == u"behind") {
            frame.cursor = 9;
        } else if (scenario == u"older") {
            h.stream.records.version = 9;
            h.stream.records.cursor = 9;
        } else if (scenario == u"refresh generation") {
            h.stream.generation = 2;
        } else if (scenario == u"snapshot generation") {
            // The cache is of another generation than the connection, and so is the snapshot.
            frame.generation = 2;
        } else if (scenario != u"at" && scenario != u"same") {
            QCOMPARE(h.receive(frame), -1); // the ready frame with its refresh first
            frame = samples::recordsFrame(10, 14);
            h.stream.records.version = 14;
            if (scenario == u"reset generation") {
                // Behind on the stream, and the page resets to another generation.
                frame = samples::recordsFrame(12, 12);
                h.stream.editNextPage([](QJsonObject& page) {
                    page = {{"reset"_L1, true}, {"snapshot"_L1, samples::snapshot(12, 2).toJson()}};
                });
            } else if (scenario == u"current") {
                frame = samples::recordsFrame(10, 10);
                h.stream.records.version = 10;
            } else if (scenario == u"refetch generation") {
                h.stream.generation = 2;
            } else if (scenario == u"refetch older") {
                h.stream.records.version = 9;
                h.stream.records.cursor = 9;
            }
        }
        const int requestsBefore = h.stream.recordsRequests();
        const qsizetype displays = h.displays.size();
        const std::optional<NativeCacheSlot> before = h.file();
        const QByteArray bytes = bytesOf(h.cache->filePath());

        QCOMPARE(h.receive(frame), failure);
        QCOMPARE(h.stream.recordsRequests() - requestsBefore, records);
        QCOMPARE(h.displays.size(), displays + (failure < 0 ? 1 : 0));
        QCOMPARE(h.staged->purges, cache == u"purged" ? 1 : 0);
        const std::optional<NativeCacheSlot> after = h.file();
        if (cache == u"unchanged") {
            QCOMPARE(bytesOf(h.cache->filePath()), bytes);
        } else if (cache == u"purged") {
            QVERIFY(!after->state);
            QCOMPARE(after->revision, before->revision + 1);
        } else {
            // A snapshot rebuilds the state from the service's latest events; a refresh keeps the
            // cached events, the one the snapshot does not list included.
            QCOMPARE(after->state->events.first().value.cursor, cache == u"kept" ? 1 : 6);
            QVERIFY(h.displays.last() == *after->state);
            QCOMPARE(after->state->snapshot.records.version, h.stream.records.version);
        }
    }

    void replayRules_data()
    {
        QTest::addColumn<Edit>("edit");

        const auto set = [](QLatin1StringView key, QJsonValue value) {
            return Edit([key, value](QJsonObject& page) { page.insert(key, value); });
        };
        const auto drop = [](QLatin1StringView key) {
            return Edit([key](QJsonObject& page) { page.remove(key); });
        };
        // The cache stands at 10, the frame's target is 12, the fake serves events 11 and 12.
        const auto page = [](qint64 next, bool more, const QList<NativeEvent>& list) {
            const QJsonValue events = json::encode(list);
            return Edit([=](QJsonObject& p) {
                p.insert("next_cursor"_L1, next);
                p.insert("has_more"_L1, more);
                p.insert("events"_L1, events);
            });
        };
        const NativeEvent e11 = samples::event(11, hourAgo);
        const NativeEvent e12 = samples::event(12, hourAgo);
        NativeEvent usd = e12;
        usd.currency = u"USD"_s;
        NativeEvent broken = e12;
        broken.display_label = u"Order"_s;
        NativeEvent cachedId = e11;
        cachedId.event_id = samples::eventId(9); // the cache holds it at cursor 9
        NativeEvent twice = e12;
        twice.event_id = e11.event_id;

        QTest::newRow("generation missing") << drop("generation"_L1);
        QTest::newRow("generation other") << set("generation"_L1, 2);
        QTest::newRow("generation as text") << set("generation"_L1, u"1"_s);
        QTest::newRow("privacy epoch missing") << drop("privacy_epoch"_L1);
        QTest::newRow("privacy epoch other") << set("privacy_epoch"_L1, 1);
        QTest::newRow("high water missing") << drop("high_water"_L1);
        QTest::newRow("high water other") << set("high_water"_L1, 13);
        QTest::newRow("next cursor missing") << drop("next_cursor"_L1);
        QTest::newRow("has more missing") << drop("has_more"_L1);
        QTest::newRow("events missing") << drop("events"_L1);
        QTest::newRow("events null") << set("events"_L1, QJsonValue::Null);
        QTest::newRow("next cursor below the cache") << page(9, false, {});
        QTest::newRow("next cursor above the target") << page(13, false, {e11, e12});
        QTest::newRow("final page short of the target") << page(11, false, {e11});
        QTest::newRow("more at the cached cursor") << page(10, true, {});
        QTest::newRow("more without events") << page(11, true, {});
        QTest::newRow("more, last cursor elsewhere") << page(12, true, {e11});
        QTest::newRow("repeated cursor") << page(12, false, {e12, e12});
        QTest::newRow("backwards") << page(12, false, {e12, e11});
        QTest::newRow("not above the cache") << page(12, false, {samples::event(10, hourAgo, 77), e12});
        QTest::newRow("above next cursor") << page(11, true, {e12});
        QTest::newRow("other currency") << page(12, false, {e11, usd});
        QTest::newRow("invalid event") << page(12, false, {e11, broken});
        QTest::newRow("id cached under another cursor") << page(12, false, {cachedId, e12});
        QTest::newRow("one id twice") << page(12, false, {e11, twice});
        QTest::newRow("reset without snapshot") << Edit([](QJsonObject& p) { p = {{"reset"_L1, true}}; });
        QTest::newRow("reset with an invalid snapshot") << Edit([](QJsonObject& p) {
            NativeSnapshot snapshot = samples::snapshot(12);
            snapshot.cursor = 11;
            p = {{"reset"_L1, true}, {"snapshot"_L1, snapshot.toJson()}};
        });

        // 51 events: the fake serves them in one page.
        QTest::newRow("51 events") << Edit();
    }

    void replayRules()
    {
        QFETCH(Edit, edit);
        Harness h;
        h.seed(10);
        QCOMPARE(h.receive(h.ready()), -1);
        const qint64 revision = h.file()->revision;
        qint64 target = 12;
        if (edit) {
            h.stream.append(samples::event(11, hourAgo));
            h.stream.append(samples::event(12, hourAgo));
            h.stream.editNextPage(edit);
        } else {
            for (qint64 cursor = 11; cursor <= 61; ++cursor)
                h.stream.append(samples::event(cursor, hourAgo));
            h.stream.pageSize = 51;
            target = 61;
        }
        QCOMPARE(h.receive(samples::recordsFrame(target, target)), invalid);
        QCOMPARE(h.file()->revision, revision);
        QCOMPARE(h.displays.size(), 1);

        if (!edit) {
            // 50 a page pass.
            h.stream.pageSize = 50;
            QCOMPARE(h.receive(samples::recordsFrame(target, target)), -1);
            QCOMPARE(h.displays.last().cursor, 61);
        }
    }

    void acceptedPages()
    {
        Harness h;
        h.seed(10);
        QCOMPARE(h.receive(h.ready()), -1);
        // Nothing happened up to the target: an empty final page moves the cursor there.
        h.stream.records.version = 14;
        QCOMPARE(h.receive(samples::recordsFrame(14, 14)), -1);
        QCOMPARE(h.displays.last().cursor, 14);
        QCOMPARE(h.displays.last().events.size(), 5);

        // A reset page starts again from its snapshot, which may stand past the target.
        NativeSnapshot reset = samples::snapshot(20, 1, 0, 20, {samples::event(19, hourAgo, 500)});
        h.stream.editNextPage([reset](QJsonObject& page) {
            page = {{"reset"_L1, true}, {"snapshot"_L1, reset.toJson()}};
        });
        QCOMPARE(h.receive(samples::recordsFrame(16, 16)), -1);
        QCOMPARE(h.displays.last().cursor, 20);
        QCOMPARE(h.displays.last().events.size(), 1);
        QCOMPARE(h.displays.last().events.first().value.event_id, samples::eventId(500));
    }

    // ---- Alerts ---------------------------------------------------------------------------

    void alertWindow_data()
    {
        QTest::addColumn<qint64>("age");         // of the order when the frame arrives
        QTest::addColumn<qint64>("connected");   // the connection's start, before now
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("alerts");

        QTest::newRow("30 s old") << qint64(30'000) << qint64(60'000) << QString() << true;
        QTest::newRow("30.001 s old") << qint64(30'001) << qint64(60'000) << QString() << false;
        QTest::newRow("before the connection") << qint64(2'001) << qint64(2'000) << QString() << false;
        QTest::newRow("at the connection's start") << qint64(2'000) << qint64(2'000) << QString() << true;
        QTest::newRow("adjusted") << qint64(500) << qint64(2'000) << u"adjusted"_s << false;
        QTest::newRow("replayed without a live frame") << qint64(500) << qint64(2'000) << u"replayed"_s << false;
        QTest::newRow("live frame of another event") << qint64(500) << qint64(2'000) << u"other id"_s << false;
        QTest::newRow("not live") << qint64(500) << qint64(2'000) << u"not live"_s << false;
        QTest::newRow("aged during the claim") << qint64(30'000) << qint64(60'000) << u"aging"_s << false;
    }

    void alertWindow()
    {
        QFETCH(qint64, age);
        QFETCH(qint64, connected);
        QFETCH(QString, variant);
        QFETCH(bool, alerts);
        Harness h;
        h.seed(4);
        h.stream.records.currency_exponent = 3;
        QCOMPARE(h.receive(samples::readyFrame(4, start - connected)), -1);

        NativeEvent event = samples::event(5, start - age);
        if (variant == u"adjusted")
            event.kind = u"adjusted"_s;
        h.stream.append(event);
        NativeFrame frame = samples::eventFrame(event, variant != u"not live");
        if (variant == u"replayed")
            frame = samples::recordsFrame(5, 5);
        if (variant == u"other id")
            frame.event_id = samples::eventId(999);
        if (variant == u"aging") {
            // The marks commit is the second commit of this frame, after the replayed page.
            h.staged->afterWrite = {[] {}, [&h] { h.clock.advance(1); }};
        }
        QCOMPARE(h.receive(frame), -1);
        QCOMPARE(h.alerts.size(), alerts ? 1 : 0);
        if (alerts) {
            QCOMPARE(h.alerts.first().first, event);
            QCOMPARE(h.alerts.first().second, 3);
        }
        // Only a claimed event is marked; one that aged during its claim stays claimed.
        QCOMPARE(h.notified(5), alerts || variant == u"aging");
    }

    void exactlyOnce()
    {
        Harness h;
        h.seed(4);
        QCOMPARE(h.receive(h.ready()), -1);
        const NativeFrame frame = h.order();
        bool markedBeforeAlert = false;
        h.duringAlert = [&](const NativeEvent& event) { markedBeforeAlert = h.notified(event.cursor); };
        QCOMPARE(h.receive(frame), -1);
        QCOMPARE(h.alerts.size(), 1);
        QVERIFY(markedBeforeAlert);
        QCOMPARE(h.notifiedCount(), 1);

        // The same frame again, or the event replayed to a new connection: no second alert.
        QCOMPARE(h.receive(frame), -1);
        h.delivery = h.make();
        QCOMPARE(h.receive(h.ready()), -1);
        QCOMPARE(h.receive(frame), -1);
        QCOMPARE(h.alerts.size(), 1);
    }

    void twoDeliveriesOneFile()
    {
        Harness h;
        h.seed(4);
        const std::unique_ptr<NativeDelivery> other = h.make(h.newCache());
        QCOMPARE(h.receive(h.ready()), -1);
        QCOMPARE(h.receive(h.ready(), other.get()), -1);
        const NativeFrame frame = h.order();

        TaskOutcome<void> one;
        TaskOutcome<void> two;
        auto first = captureOutcome(h.delivery->receive(frame), &one);
        auto second = captureOutcome(other->receive(frame), &two);
        QVERIFY(waitForOutcome(one) && waitForOutcome(two));
        QCOMPARE(failureKind(one), -1);
        QCOMPARE(failureKind(two), -1);
        QCOMPARE(h.alerts.size(), 1);
    }

    void lostClaim_data()
    {
        QTest::addColumn<bool>("theyMark");
        QTest::newRow("the winner did not mark the event") << false;
        QTest::newRow("the winner marked the event") << true;
    }

    void lostClaim()
    {
        QFETCH(bool, theyMark);
        Harness h;
        h.seed(4);
        QCOMPARE(h.receive(h.ready()), -1);
        const NativeFrame frame = h.order();
        const int commits = h.staged->commits;
        int commitAtAlert = -1;
        h.duringAlert = [&](const NativeEvent&) { commitAtAlert = h.staged->commits - commits; };
        // Just before the marks commit (the second of the frame) someone else writes the file.
        h.staged->beforeCommit = {[] {}, [&h, theyMark] {
            h.foreignWrite([theyMark](NativeCachedState& state) { state.events.last().notified = theyMark; });
        }};
        QCOMPARE(h.receive(frame), -1);
        QCOMPARE(h.alerts.size(), theyMark ? 0 : 1);
        if (!theyMark)
            QCOMPARE(commitAtAlert, 3); // the page, the lost claim, the claim on the next pass
        QVERIFY(h.notified(5));
    }

    void supersededOrFailedClaim_data()
    {
        QTest::addColumn<QString>("after"); // what happens around the marks commit
        QTest::addColumn<int>("failure");
        QTest::newRow("inactive right after the claim") << u"inactive"_s << superseded;
        QTest::newRow("the claim fails") << u"fails"_s << storage;
    }

    void supersededOrFailedClaim()
    {
        QFETCH(QString, after);
        QFETCH(int, failure);
        Harness h;
        h.seed(5);
        QCOMPARE(h.receive(h.ready()), -1);
        // With the order cached already, the marks commit is the frame's first commit.
        const NativeEvent event = h.cachedOrder();
        if (after == u"inactive")
            h.staged->afterWrite = {[&h] { h.active = false; }};
        else
            h.staged->failCommits = 1;
        QCOMPARE(h.receive(samples::eventFrame(event)), failure);
        QVERIFY(h.alerts.isEmpty());
        QCOMPARE(h.notified(6), after == u"inactive");

        // The frame once more: a committed claim never alerts again, a failed one is claimed now.
        h.active = true;
        QCOMPARE(h.receive(samples::eventFrame(event)), -1);
        QCOMPARE(h.alerts.size(), after == u"inactive" ? 0 : 1);
    }

    // Another process holds the file's lock while the marks commit waits for it, and marks the
    // event itself meanwhile: the commit loses and nothing alerts here.
    void anotherProcessClaims()
    {
        Harness h;
        h.seed(5);
        QCOMPARE(h.receive(h.ready()), -1);
        const NativeEvent event = h.cachedOrder();

        NativeCacheSlot theirs = *h.file();
        theirs.state->events.last().notified = true;
        ++theirs.revision;
        const QString prepared = h.folder + u"/prepared"_s;
        QCOMPARE(writeAtomically(prepared, theirs.encoded()), 0);
        const QByteArray lockPath = QFile::encodeName(h.cache->lockPath());
        const QByteArray from = QFile::encodeName(prepared);
        const QByteArray to = QFile::encodeName(h.cache->filePath());
        int locked[2];
        int go[2];
        QCOMPARE(::pipe(locked), 0);
        QCOMPARE(::pipe(go), 0);
        pid_t child = -1;
        h.staged->beforeCommit = {[&] {
            child = ::fork();
            if (child == 0) {
                // Only system calls, on a descriptor of its own.
                const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
                char signal = 'L';
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(locked[1], &signal, 1) != 1
                    || ::read(go[0], &signal, 1) != 1)
                    ::_exit(1);
                ::_exit(::rename(from.constData(), to.constData()) == 0 ? 0 : 2);
            }
            pollfd ready{locked[0], POLLIN, 0};
            char signal = 0;
            if (::poll(&ready, 1, 10'000) != 1 || ::read(locked[0], &signal, 1) != 1)
                qFatal("the child did not take the lock");
            // Let the child write once the commit is queued behind its lock.
            QTimer::singleShot(0, [&] { (void)!::write(go[1], "G", 1); });
        }};
        QCOMPARE(h.receive(samples::eventFrame(event)), -1);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(h.alerts.isEmpty());
        QVERIFY(h.notified(6));
        for (int fd : {locked[0], locked[1], go[0], go[1]})
            ::close(fd);
    }

    // Connection A claims order X; connection B, whose ready frame was issued before X, rewinds
    // and rebuilds the state from a snapshot. The claim survives the rebuild, so X's live frame
    // does not alert again on B.
    void claimSurvivesARewind_data()
    {
        QTest::addColumn<bool>("snapshotListsX");
        QTest::newRow("the snapshot lists the order") << true;
        QTest::newRow("the snapshot stands before the order") << false;
    }

    void claimSurvivesARewind()
    {
        QFETCH(bool, snapshotListsX);
        Harness h;
        h.seed(4);
        const NativeFrame ready = h.ready();
        QCOMPARE(h.receive(ready), -1);
        const NativeFrame x = h.order();
        QCOMPARE(h.receive(x), -1);
        QCOMPARE(h.alerts.size(), 1);

        const std::unique_ptr<NativeDelivery> b = h.make(h.newCache());
        if (!snapshotListsX)
            h.stream.records.cursor = 4; // the counters lag behind the order
        QCOMPARE(h.receive(ready, b.get()), -1);
        QVERIFY(h.notified(5));
        QCOMPARE(h.receive(x, b.get()), -1);
        QCOMPARE(h.alerts.size(), 1);
        QVERIFY(h.notified(5));
    }

    // A reset page rebuilds the state from its snapshot; the claims the cache held stay, also of
    // an order the snapshot leaves out while it may still alert.
    void claimSurvivesAResetPage_data()
    {
        QTest::addColumn<bool>("resetListsX");
        QTest::newRow("the reset snapshot lists the order") << true;
        QTest::newRow("the reset snapshot leaves the order out") << false;
    }

    void claimSurvivesAResetPage()
    {
        QFETCH(bool, resetListsX);
        Harness h;
        h.seed(4);
        QCOMPARE(h.receive(h.ready()), -1);
        const NativeFrame x = h.order();
        const NativeEvent order = h.stream.events.last();
        QCOMPARE(h.receive(x), -1);
        QCOMPARE(h.alerts.size(), 1);

        const NativeEvent next = samples::event(6, hourAgo);
        h.stream.append(next);
        QList<NativeEvent> latest{next};
        if (resetListsX)
            latest.prepend(order);
        const NativeSnapshot reset = samples::snapshot(6, 1, 0, 6, latest);
        h.stream.editNextPage([reset](QJsonObject& page) {
            page = {{"reset"_L1, true}, {"snapshot"_L1, reset.toJson()}};
        });
        QCOMPARE(h.receive(samples::recordsFrame(6, 6)), -1);
        QVERIFY(h.notified(5));
        QCOMPARE(h.receive(x), -1);
        QCOMPARE(h.alerts.size(), 1);
    }

    // Another process claims X and writes the file while this one waits for the lock to read it;
    // this connection, whose ready frame was issued before X, then rewinds over that file: the
    // claim stays, and X never alerts here.
    void anotherProcessClaimsBeforeARewind()
    {
        Harness h;
        h.seed(4);
        const NativeFrame ready = h.ready();
        QCOMPARE(h.receive(ready), -1);
        const NativeFrame x = h.order();
        NativeCacheSlot theirs = *h.file();
        theirs.state->events.append({h.stream.events.last(), true});
        theirs.state->cursor = 5;
        ++theirs.revision;
        const QString prepared = h.folder + u"/prepared"_s;
        QCOMPARE(writeAtomically(prepared, theirs.encoded()), 0);

        // Everything the child needs is prepared before fork: it only makes system calls.
        const QByteArray lockPath = QFile::encodeName(h.cache->lockPath());
        const QByteArray from = QFile::encodeName(prepared);
        const QByteArray to = QFile::encodeName(h.cache->filePath());
        int locked[2];
        int go[2];
        QCOMPARE(::pipe(locked), 0);
        QCOMPARE(::pipe(go), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
            char signal = 'L';
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(locked[1], &signal, 1) != 1
                || ::read(go[0], &signal, 1) != 1)
                ::_exit(1);
            ::_exit(::rename(from.constData(), to.constData()) == 0 ? 0 : 2);
        }
        pollfd held{locked[0], POLLIN, 0};
        char signal = 0;
        QCOMPARE(::poll(&held, 1, 10'000), 1);
        QCOMPARE(::read(locked[0], &signal, 1), 1);

        const std::unique_ptr<NativeDelivery> b = h.make(h.newCache());
        TaskOutcome<void> rewound;
        auto rewinding = captureOutcome(b->receive(ready), &rewound);
        QCoreApplication::processEvents();
        QVERIFY(!rewound.done); // its first read waits for the other process
        QCOMPARE(::write(go[1], &signal, 1), 1);
        QVERIFY(waitForOutcome(rewound));
        QCOMPARE(failureKind(rewound), -1);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        QCOMPARE(h.receive(x, b.get()), -1);
        QVERIFY(h.alerts.isEmpty());
        QVERIFY(h.notified(5));
        for (int fd : {locked[0], locked[1], go[0], go[1]})
            ::close(fd);
    }

    // The store's currency changes: the service's records come in another currency than the
    // cached events. The cache takes the new snapshot's events and stays readable.
    void currencyChange_data()
    {
        QTest::addColumn<bool>("onReady");
        QTest::newRow("ready refresh of the next connection") << true;
        QTest::newRow("records refetch on the connection") << false;
    }

    void currencyChange()
    {
        QFETCH(bool, onReady);
        Harness h;
        h.seed(4);
        QCOMPARE(h.receive(h.ready()), -1);
        QCOMPARE(h.receive(h.order()), -1); // an order in euros, claimed
        QCOMPARE(h.alerts.size(), 1);

        h.stream.records.currency = u"USD"_s;
        for (qint64 cursor = 6; cursor <= 10; ++cursor) {
            NativeEvent event = samples::event(cursor, hourAgo);
            event.currency = u"USD"_s;
            h.stream.append(event);
        }
        NativeFrame frame = samples::recordsFrame(5, 10);
        if (onReady) {
            h.delivery = h.make();
            frame = h.ready();
        }
        QCOMPARE(h.receive(frame), -1);
        QCOMPARE(h.displays.last().snapshot.records.currency, u"USD"_s);
        QCOMPARE(h.displays.last().cursor, 10);

        // A plain load of the file and the next connection both read it.
        const TaskOutcome<std::optional<NativeCacheSlot>> loaded = awaitTask(h.newCache()->load(nativeNow()));
        QCOMPARE(failureKind(loaded), -1);
        const NativeCachedState& state = *(*loaded.value)->state;
        QCOMPARE(state.events.size(), 5);
        for (const NativeCachedEvent& event : state.events)
            QCOMPARE(event.value.currency, u"USD"_s);
        h.delivery = h.make();
        QCOMPARE(h.receive(h.ready()), -1);
        QCOMPARE(h.alerts.size(), 1);
    }

    void passLimit_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("failure");
        QTest::newRow("settles on the last pass") << 998 << -1;
        QTest::newRow("would need one pass more") << 999 << invalid;
    }

    void passLimit()
    {
        QFETCH(int, lost);
        QFETCH(int, failure);
        Harness h;
        h.seed(5);
        h.stream.records.version = 10; // the frame brings no newer records: no refetch pass
        QCOMPARE(h.receive(h.ready()), -1);
        const NativeEvent event = h.cachedOrder();
        // Every lost claim costs one pass; the claim that wins takes one more, settling another.
        h.staged->loseCommits = lost;
        const int commits = h.staged->commits;
        QCOMPARE(h.receive(samples::eventFrame(event)), failure);
        QCOMPARE(h.staged->commits - commits, lost + 1);
        QCOMPARE(h.alerts.size(), 1);
    }

    void cancelledRequest()
    {
        Harness h;
        h.seed(3);
        h.fake.enqueue(QString(endpoint::nativeRecords), FakeService::Reply::silent());
        TaskOutcome<void> outcome;
        auto run = captureOutcome(h.delivery->receive(h.ready()), &outcome);
        QVERIFY(h.fake.waitForRequests(QString(endpoint::nativeRecords)));
        h.cancel.cancel();
        QVERIFY(waitForOutcome(outcome));
        const std::optional<TransportError> error = outcome.thrown<TransportError>();
        QVERIFY(error);
        QVERIFY(error->cancelled());
        QVERIFY(h.displays.isEmpty());
    }
};

QTEST_GUILESS_MAIN(NativeDeliveryTest)
#include "tst_native_delivery.moc"
