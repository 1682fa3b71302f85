// Measures the alert cache on the disk and the realtime delivery over loopback HTTP, and says how
// close the catch-up comes to what this machine allows:
// - catch-up speed: events per second for an empty cache and one ready frame at cursor N (500 and
//   5000) against the fake service at 50 events a page, the events an hour old so nothing alerts,
//   median of 5 runs; beside it the disk floor (one write, fsync and rename over the old file, for
//   a file of a full state's size, 500 events) and one loopback round trip to the fake service,
//   medians of 50 taken between the runs. A replay page needs at least one of each, so
//   50 events / (floor + round trip) bounds the catch-up, and its share of that bound is printed;
// - the encoding and decoding of a 500-event cache file, and one compare-and-swap commit of it;
// - a burst: 60 live order frames sent at once to two deliveries on one cache folder, each frame
//   taken by both in turn as two connections would; the time from the frames' sending to each
//   order's alert (median and maximum), where an alert later than 30 s is lost;
// - the peak resident memory of the whole run.
// Run from a Release build (scripts/bench) in a folder on a real disk, pinned to one core
// (taskset -c 0): the work folder is made inside the current one, never in /tmp, which may live in
// memory. With --smoke it runs the smallest size in the temporary folder, whose figures mean
// nothing: one catch-up of two pages, a few samples, codings and commits, a burst of five orders
// (the test that the benchmark runs).
#include "platform/file_io.h"
#include "service/native_cache.h"
#include "service/native_delivery.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/wire_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 now = 1'700'000'000'000;
constexpr qint64 pageEvents = 50;

// How much each part measures.
struct Sizes {
    QList<qint64> catchUps{500, 5'000};  // events
    int runs = 5;                        // of each catch-up
    int samples = 10;                    // of the floor and the round trip before each run
    int codings = 50;
    int commits = 200;
    int orders = 60;                     // in the burst
};
// The smallest size, for the test that the benchmark runs.
const Sizes smallest{{100}, 1, 2, 2, 5, 5};

// The file system type of the mount that holds `path`, from /proc/self/mountinfo.
QByteArray fileSystemOf(const QString& path)
{
    const QByteArray target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QFile mounts(u"/proc/self/mountinfo"_s);
    if (!mounts.open(QIODevice::ReadOnly))
        return "unknown";
    QByteArray best;
    QByteArray type = "unknown";
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        QByteArray point = fields[4];
        point.replace("\\040", " ");
        const bool inside = target == point || target.startsWith(point.endsWith('/') ? point : point + '/');
        if (inside && point.size() >= best.size()) {
            best = point;
            type = fields[dash + 1];
        }
    }
    return type;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    const TaskOutcome<T> outcome = awaitTask(std::move(task), 60'000);
    if (!outcome.done || outcome.error)
        qFatal("a cache operation failed");
    if constexpr (!std::is_void_v<T>)
        return *outcome.value;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A full state: 500 events an hour old.
NativeCachedState fullState()
{
    QList<NativeEvent> events;
    for (int i = 1; i <= 500; ++i)
        events.append(samples::event(i, now - 3'600'000));
    return samples::state(500, events);
}

// The disk floor: writes, fsyncs and renames over the previous file, as every commit does.
class Floor {
public:
    Floor(const QString& folder, QByteArray bytes) : m_file(folder + u"/floor.json"_s), m_bytes(std::move(bytes))
    {
        if (makeFolders(folder) != 0 || writeAtomically(m_file, m_bytes) != 0)
            qFatal("cannot write the floor's file");
    }

    // `count` more samples.
    void sample(int count)
    {
        QElapsedTimer timer;
        for (int i = 0; i < count; ++i) {
            timer.start();
            if (writeAtomically(m_file, m_bytes) != 0)
                qFatal("cannot write the floor's file");
            m_costs.push_back(millisecondsSince(timer));
        }
    }
    double median() const { return ::median(m_costs); }
    size_t samples() const { return m_costs.size(); }

private:
    QString m_file;
    QByteArray m_bytes;
    std::vector<double> m_costs;
};

// One request to the fake service and its reply, as the catch-up makes them.
class RoundTrip {
public:
    RoundTrip()
    {
        m_fake.route(u"/ping"_s, [](const FakeService::Request&) { return FakeService::Reply::json(QJsonObject()); });
        for (int i = 0; i < 5; ++i) // the first ones open the connection
            once();
    }

    void sample(int count)
    {
        for (int i = 0; i < count; ++i)
            m_costs.push_back(once());
    }
    double median() const { return ::median(m_costs); }

private:
    double once()
    {
        QElapsedTimer timer;
        timer.start();
        await(m_api.requestJson(u"/ping"_s, QJsonObject(), u"token"_s));
        return millisecondsSince(timer);
    }

    FakeService m_fake;
    NativeAPI m_api = m_fake.api();
    std::vector<double> m_costs;
};

void measureCoding(const QString& key, int codings)
{
    const NativeCacheSlot slot{key, 7, fullState()};
    std::vector<double> encodes;
    std::vector<double> decodes;
    QElapsedTimer timer;
    QByteArray bytes;
    for (int i = 0; i < codings; ++i) {
        timer.start();
        bytes = slot.encoded();
        encodes.push_back(millisecondsSince(timer));
        timer.start();
        const NativeCacheSlot back = NativeCacheSlot::decode(bytes);
        decodes.push_back(millisecondsSince(timer));
        if (back.state->events.size() != 500)
            qFatal("the file did not decode");
    }
    std::printf("500-event cache file of %lld bytes: encode median %.3f ms, decode median %.3f ms over %d\n",
                qlonglong(bytes.size()), median(encodes), median(decodes), codings);
}

void measureCommits(const QString& folder, int commits)
{
    NativeCache cache(folder, u"https://api.trelbo.test/"_s, u"user-1"_s, samples::scope());
    NativeCachedState state = fullState();
    await(cache.commit(std::nullopt, state));

    std::vector<double> costs;
    QElapsedTimer timer;
    for (int i = 0; i < commits; ++i) {
        state.events[i % state.events.size()].notified = true;
        timer.start();
        const bool wrote = await(cache.commit(i, state));
        costs.push_back(millisecondsSince(timer));
        if (!wrote)
            qFatal("a commit lost its compare-and-swap");
    }
    std::printf("commit of a 500-event state: median %.3f ms over %d commits, file %lld bytes\n",
                median(costs), commits, qlonglong(QFileInfo(cache.filePath()).size()));
}

NativeSession sessionOf(const FakeService& fake, qint64 at)
{
    return {fake.api().origin().key(), u"token"_s, u"user-1"_s,
            QDateTime::fromMSecsSinceEpoch(at + 86'400'000, Qt::UTC), samples::scope()};
}

// The real cache, timing its commits and loads as the delivery awaits them.
class TimedCache final : public NativeCacheStore {
public:
    explicit TimedCache(std::shared_ptr<NativeCache> inner) : m_inner(std::move(inner)) {}

    double commitMs = 0;
    double loadMs = 0;

    QCoro::Task<std::optional<NativeCacheSlot>> load(qint64 at) override
    {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<std::optional<NativeCacheSlot>> load = m_inner->load(at);
        std::optional<NativeCacheSlot> slot = co_await load;
        loadMs += millisecondsSince(timer);
        co_return slot;
    }

    QCoro::Task<bool> commit(std::optional<qint64> expected, std::optional<NativeCachedState> state) override
    {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<bool> commit = m_inner->commit(expected, std::move(state));
        const bool wrote = co_await commit;
        commitMs += millisecondsSince(timer);
        co_return wrote;
    }

    QCoro::Task<> purge() override
    {
        QCoro::Task<> purge = m_inner->purge();
        co_await purge;
    }

private:
    std::shared_ptr<NativeCache> m_inner;
};

struct CatchUp {
    double seconds = 0;
    double commitMs = 0; // per page
    double loadMs = 0;   // per page
};

// One catch-up from an empty cache to cursor `count`.
CatchUp catchUp(const QString& folder, qint64 count)
{
    const qint64 at = nativeNow();
    FakeService fake;
    FakeStream stream(fake);
    for (qint64 cursor = 1; cursor <= count; ++cursor)
        stream.append(samples::event(cursor, at - 3'600'000));
    // The snapshot stands before the first event: every event comes by replay.
    stream.records.cursor = 0;
    auto cache = std::make_shared<TimedCache>(
        std::make_shared<NativeCache>(folder, u"origin"_s, u"user-1"_s, samples::scope()));
    int displays = 0;
    NativeDelivery delivery(
        fake.api(), sessionOf(fake, at), samples::scope(), cache, [] { return true; },
        [&displays](const NativeCachedState&) { ++displays; },
        [](const NativeEvent&, qint64) { qFatal("an hour-old event alerted"); });

    QElapsedTimer timer;
    timer.start();
    const TaskOutcome<void> outcome = awaitTask(delivery.receive(samples::readyFrame(count, at)), 600'000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!outcome.done || outcome.error || displays != 1 || stream.replays().size() != count / pageEvents)
        qFatal("the catch-up failed");
    const double pages = double(count / pageEvents);
    return {seconds, cache->commitMs / pages, cache->loadMs / pages};
}

// The catch-up of 500 and 5000 events, five runs each, with the floor and the round trip sampled
// ten times before each run: the disk of a shared machine changes its pace within minutes.
void measureCatchUp(const QString& folder, const QByteArray& full, const Sizes& sizes)
{
    for (const qint64 count : sizes.catchUps) {
        Floor floor(folder + u"/floor-"_s + QString::number(count), full);
        RoundTrip trip;
        std::vector<double> rates;
        std::vector<double> commits;
        std::vector<double> loads;
        for (int run = 0; run < sizes.runs; ++run) {
            floor.sample(sizes.samples);
            trip.sample(sizes.samples);
            const QString runFolder = folder + u"/catch-up-"_s + QString::number(count) + u'-' + QString::number(run);
            const CatchUp result = catchUp(runFolder, count);
            rates.push_back(double(count) / result.seconds);
            commits.push_back(result.commitMs);
            loads.push_back(result.loadMs);
        }
        const double bound = double(pageEvents) / ((floor.median() + trip.median()) / 1000);
        const double rate = median(rates);
        std::printf("catch-up of %lld events (%lld pages of 50), %d runs:\n"
                    "  disk floor (write, fsync and rename of %lld bytes) %.3f ms, loopback round trip %.3f ms,"
                    " medians of %d\n"
                    "  bound 50 events / (floor + round trip) = %.0f events/s\n"
                    "  median %.0f events/s, %.0f %% of the bound; per page %.2f ms in all, %.2f ms commit,"
                    " %.2f ms reload\n",
                    qlonglong(count), qlonglong(count / pageEvents), sizes.runs, qlonglong(full.size()), floor.median(),
                    trip.median(), sizes.runs * sizes.samples, bound, rate, 100 * rate / bound,
                    1000 * pageEvents / rate, median(commits), median(loads));
    }
}

// Takes the frames one after another, as a connection loop does.
QCoro::Task<> consume(NativeDelivery* delivery, QList<NativeFrame> frames)
{
    for (const NativeFrame& frame : frames) {
        QCoro::Task<> receive = delivery->receive(frame);
        co_await receive;
    }
}

void measureBurst(const QString& folder, int orders)
{
    const qint64 at = nativeNow();
    FakeService fake;
    FakeStream stream(fake);
    QHash<QString, double> alerted; // event id → ms from the sending
    int twice = 0;
    QElapsedTimer sent;
    const auto make = [&] {
        return std::make_unique<NativeDelivery>(
            fake.api(), sessionOf(fake, at), samples::scope(),
            std::make_shared<NativeCache>(folder, u"origin"_s, u"user-1"_s, samples::scope()), [] { return true; },
            [](const NativeCachedState&) {},
            [&](const NativeEvent& event, qint64) {
                if (alerted.contains(event.event_id))
                    ++twice;
                alerted.insert(event.event_id, millisecondsSince(sent));
            });
    };
    // Two connections on one cache folder, each with its own cache instance, as two processes
    // would have; both ready before the orders come.
    const std::unique_ptr<NativeDelivery> one = make();
    const std::unique_ptr<NativeDelivery> two = make();
    for (NativeDelivery* delivery : {one.get(), two.get()})
        await(delivery->receive(samples::readyFrame(0, at - 1'000)));

    QList<NativeFrame> frames;
    const qint64 occurred = nativeNow();
    for (int i = 0; i < orders; ++i) {
        const NativeEvent event = samples::event(stream.head() + 1, occurred);
        stream.append(event);
        frames.append(samples::eventFrame(event));
    }
    sent.start();
    TaskOutcome<void> first;
    TaskOutcome<void> second;
    auto running = captureOutcome(consume(one.get(), frames), &first);
    auto alsoRunning = captureOutcome(consume(two.get(), frames), &second);
    if (!waitForOutcome(first, 120'000) || !waitForOutcome(second, 120'000) || first.error || second.error)
        qFatal("the burst failed");

    std::vector<double> times(alerted.cbegin(), alerted.cend());
    std::printf("burst of %d orders to two deliveries: %lld alerted (%d twice, %lld lost); "
                "frame to alert median %.1f ms, max %.1f ms\n",
                orders, qlonglong(alerted.size()), twice, qlonglong(orders - alerted.size()),
                times.empty() ? 0.0 : median(times),
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = QCoreApplication::arguments().contains(u"--smoke"_s);
    const Sizes sizes = smoke ? smallest : Sizes();
    QTemporaryDir work((smoke ? QDir::temp() : QDir::current()).filePath(u"bench-alert-cache-XXXXXX"_s));
    if (!work.isValid())
        qFatal("cannot make a work folder here");
    std::printf("folder %s on %s\n", qPrintable(work.path()), fileSystemOf(work.path()).constData());

    const NativeCache sample(work.filePath(u"events"_s), u"origin"_s, u"user-1"_s, samples::scope());
    const QByteArray full = NativeCacheSlot{sample.key(), 7, fullState()}.encoded();
    measureCatchUp(work.path(), full, sizes);
    measureCoding(sample.key(), sizes.codings);
    measureCommits(work.filePath(u"events"_s), sizes.commits);
    measureBurst(work.filePath(u"burst"_s), sizes.orders);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", double(usage.ru_maxrss) / 1024);
    return 0;
}
