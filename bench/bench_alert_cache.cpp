// Measures the alert cache on the disk: the median cost of one compare-and-swap commit of a
// 500-event state, with the file's size and the folder's file system. Run from a Release build
// (scripts/bench) in a folder on a real disk: the work folder is made inside the current one,
// never in /tmp, which may live in memory.
#include "service/native_cache.h"
#include "support/task_probe.h"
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
    const auto probe = startTask(std::move(task));
    if (!probe->wait(60'000) || probe->error)
        qFatal("a cache operation failed");
    if constexpr (!std::is_void_v<T>)
        return *probe->value;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::current().filePath(u"bench-alert-cache-XXXXXX"_s));
    if (!work.isValid())
        qFatal("cannot make a work folder here");
    std::printf("folder %s on %s\n", qPrintable(work.path()), fileSystemOf(work.path()).constData());
    measureCommits(work.filePath(u"events"_s));
    return 0;
}
