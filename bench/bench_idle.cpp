// Measures the program at rest: started as a paired user runs it (a saved session, setup done, a
// live connection to the loopback fake service) on an X server of the benchmark's own, pinned to
// one CPU, the island shown and the pointer away. After 10 s to settle it counts, over the next
// 120 s (two upkeep ticks), the CPU time and context switches of all of the program's threads,
// the voluntary ones by thread, and the files it writes (each with its fsync) under its HOME and
// XDG folders. The program draws with the benchmarks' own font set (bench/fonts.conf), whose
// number of fonts it prints.
//
// Build and run (Release; a keyring of its own):
//   scripts/bench
//   tests/support/hermetic-run tests/support/keyring-run build/bench/bin/bench_idle [--cpu N] [--seconds S]
//       [--program PATH] [--smoke]
// The program is pinned to CPU N (default 0; none when negative). --smoke runs the smallest size,
// whose figures mean nothing (the test that the benchmark runs): a second to settle, a second
// counted.

#include "paired_run.h"
#include "program_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTextStream>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

// Voluntary context switches of each live thread, by thread id, with its name.
QMap<QString, std::pair<QString, qint64>> threads(pid_t pid)
{
    QMap<QString, std::pair<QString, qint64>> result;
    const QString folder = u"/proc/"_s + QString::number(pid) + u"/task/"_s;
    for (const QString& task : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(folder + task + u"/comm"_s);
        QFile status(folder + task + u"/status"_s);
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("\nvoluntary_ctxt_switches:");
        const qint64 count = at < 0 ? 0 : text.mid(at + 25, text.indexOf('\n', at + 1) - at - 25).trimmed().toLongLong();
        result.insert(task, {QString::fromUtf8(comm.readAll().trimmed()), count});
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool smoke = arguments.contains(u"--smoke"_s);
    const int cpu = option(arguments, u"--cpu"_s, 0);
    const int seconds = smoke ? 1 : option(arguments, u"--seconds"_s, 120);
    QTextStream out(stdout);

    const QString program = programPath(arguments);
    XServer server(QSize(1920, 1080));
    if (!server.ok()) {
        QTextStream(stderr) << "bench_idle: Xvfb did not start\n";
        return 1;
    }
    PairedRun run(true);
    Windows windows(server);
    Program process(program, {}, run.environment(server, 1), cpu);
    if (!windows.waitForWindow(process, isIsland, waitBound) || !run.connect(waitBound)) {
        QTextStream(stderr) << "bench_idle: the program shows no island or does not connect\n";
        return 1;
    }
    windows.movePointer(960, 1000);
    pause(smoke ? 1000 : 10'000);

    FileWrites writes(run.home());
    const Usage before = process.usage();
    const auto threadsBefore = threads(process.pid());
    pause(seconds * 1000);
    const Usage used = process.usage() - before;
    const auto threadsAfter = threads(process.pid());

    out << "at rest for " << seconds << " s with " << fontCount(FontSet::own) << " fonts: CPU " << number(used.cpuMs, 1) << " ms, context switches "
        << number(used.switches, 0) << " (" << number(used.switches * 60 / seconds, 1) << " a minute; voluntary "
        << number(used.voluntary, 0) << "), files written (each synced) " << writes.count() << '\n';
    for (const QString& name : writes.names())
        out << "  wrote " << QString(name).remove(run.home()) << '\n';
    out << "voluntary switches by thread:\n";
    for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it) {
        const qint64 delta = it->second - threadsBefore.value(it.key(), {QString(), 0}).second;
        if (delta != 0)
            out << "  " << it->first << " (" << it.key() << "): " << delta << '\n';
    }
    return 0;
}
