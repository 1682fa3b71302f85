// Measures the alert cache on the disk and the realtime delivery over loopback HTTP:
// - catch-up speed: events per second for an empty cache and one ready frame at cursor N (500 and
//   5000) against the fake service at 50 events a page, the events an hour old so nothing alerts,
//   median of 5 runs;
// - the median cost of one compare-and-swap commit of a 500-event state, with the file's size;
// - the file system of the folder, since fsync dominates both.
// Run from a Release build (scripts/bench) in a folder on a real disk: the work folder is made
// inside the current one, never in /tmp, which may live in memory.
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
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 now = 1'700'000'000'000;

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

void measureCommits(const QString& folder)
{
    constexpr int commits = 200;
    NativeCache cache(folder, u"https://api.trelbo.test/"_s, u"user-1"_s, samples::scope());
    QList<NativeEvent> events;
    for (int i = 1; i <= 500; ++i)
        events.append(samples::event(i, now - 3'600'000));
    NativeCachedState state = samples::state(500, events);
    await(cache.commit(std::nullopt, state));

    std::vector<double> costs;
    QElapsedTimer timer;
    for (int i = 0; i < commits; ++i) {
        state.events[i % state.events.size()].notified = true;
        timer.start();
        const bool wrote = await(cache.commit(i, state));
        costs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!wrote)
            qFatal("a commit lost its compare-and-swap");
    }
    std::printf("commit of a 500-event state: median %.3f ms over %d commits, file %lld bytes\n",
                median(costs), commits, qlonglong(QFileInfo(cache.filePath()).size()));
}

// One catch-up from an empty cache to cursor `count`; its duration in seconds.
double catchUp(const QString& folder, qint64 count)
{
    const qint64 now = nativeNow();
    FakeService fake;
    FakeStream stream(fake);
    for (qint64 cursor = 1; cursor <= count; ++cursor)
        stream.append(samples::event(cursor, now - 3'600'000));
    // The snapshot stands before the first event: every event comes by replay.
    stream.records.cursor = 0;
    const NativeSession session{fake.api().origin().key(), u"token"_s, u"user-1"_s,
                                QDateTime::fromMSecsSinceEpoch(now + 86'400'000, Qt::UTC), samples::scope()};
    auto cache = std::make_shared<NativeCache>(folder, u"origin"_s, u"user-1"_s, samples::scope());
    int displays = 0;
    NativeDelivery delivery(
        fake.api(), session, samples::scope(), cache, [] { return true; },
        [&displays](const NativeCachedState&) { ++displays; },
        [](const NativeEvent&, qint64) { qFatal("an hour-old event alerted"); });

    QElapsedTimer timer;
    timer.start();
    const TaskOutcome<void> outcome = awaitTask(delivery.receive(samples::readyFrame(count, now)), 600'000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!outcome.done || outcome.error || displays != 1 || stream.replays().size() != count / 50)
        qFatal("the catch-up failed");
    return seconds;
}

void measureCatchUp(const QString& folder)
{
    for (const qint64 count : {qint64(500), qint64(5'000)}) {
        std::vector<double> rates;
        for (int run = 0; run < 5; ++run) {
            const QString runFolder = folder + u"/catch-up-"_s + QString::number(count) + u'-' + QString::number(run);
            rates.push_back(double(count) / catchUp(runFolder, count));
        }
        std::printf("catch-up of %lld events (%lld pages of 50): median %.0f events/s over 5 runs\n",
                    qlonglong(count), qlonglong(count / 50), median(rates));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::current().filePath(u"bench-alert-cache-XXXXXX"_s));
    if (!work.isValid())
        qFatal("cannot make a work folder here");
    std::printf("folder %s on %s\n", qPrintable(work.path()), fileSystemOf(work.path()).constData());
    measureCatchUp(work.path());
    measureCommits(work.filePath(u"events"_s));
    return 0;
}
