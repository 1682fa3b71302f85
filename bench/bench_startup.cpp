// Measures the program's start-up and memory, as a user starts it, on an X server of the
// benchmark's own, pinned to one CPU: the time from exec to the island's window mapped on the X
// server (and the CPU time the program used by then, which a busy machine does not stretch) and the
// resident size 10 s later, for a first start (no session, no setup) and for a start
// with a saved, paired session (setup done, live orders from the loopback fake service); beside
// them, in the same run, the anchor (bench_anchor: a minimal Qt program with a tray icon and a
// translucent window over the island's placement) and each start over the anchor's. All of them once with
// the benchmarks' own font set (bench/fonts.conf: the fonts the program draws with) and once with
// the machine's whole font set, which a desktop's thousands of fonts make slower and larger; the
// number of fonts stands beside each figure. Five runs of each, each in fresh HOME and XDG folders;
// prints each run and the medians. Then one paired start (the benchmarks' fonts) plays 300 alerts
// (each dismissed with a click on the island once it shows, the next order sent as it goes) and
// prints the resident size after start and after the 300 alerts, with the largest mappings then.
//
// Build and run (Release; a keyring of its own):
//   scripts/bench
//   tests/support/hermetic-run tests/support/keyring-run build/bench/bin/bench_startup [--cpu N] [--alerts N]
//       [--program PATH] [--smoke]
// The program (the Trelbo beside the benchmark unless given) is pinned to CPU N (default 0; none
// when negative); the benchmark itself should run elsewhere. The island's window is the program's
// unmanaged dock; the anchor's, its one window. --smoke runs the smallest size, whose figures mean
// nothing (the test that the benchmark runs): one run with the benchmarks' fonts, the resident size
// a second after the start and right after two alerts.

#include "paired_run.h"
#include "program_probe.h"

#include <QCoreApplication>
#include <QTextStream>
#include <array>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

struct Start {
    double mapped = 0;    // ms from exec
    double cpu = 0;       // ms of CPU time (all threads) by then
    double resident = 0;  // MB, `settleMs` after the window mapped
};

// The window a start waits for.
using Which = std::function<bool(const Windows::Mapped&)>;

// The anchor shows one window.
bool anyWindow(const Windows::Mapped&)
{
    return true;
}

// A start of `path` on `server` with a font set, in folders of its own, with a saved paired
// session when `paired`; none when `which` window does not map.
std::optional<Start> start(const XServer& server, const QString& path, const Which& which, bool paired, int cpu,
                           FontSet fonts, int settleMs)
{
    PairedRun run(paired);
    Windows windows(server);
    QElapsedTimer clock;
    Program process(path, {}, run.environment(server, 1, fonts), cpu);
    windows.clock = &clock;
    clock.start();
    if (!windows.waitForWindow(process, which, waitBound))
        return std::nullopt;
    Start s;
    s.mapped = windows.mappedAt();
    s.cpu = process.usage().cpuMs;
    if (paired && !run.connect(waitBound))
        return std::nullopt;
    pause(settleMs);
    s.resident = process.residentMb();
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool smoke = arguments.contains(u"--smoke"_s);
    const int cpu = option(arguments, u"--cpu"_s, 0);
    const int alerts = smoke ? 2 : option(arguments, u"--alerts"_s, 300);
    const int runs = smoke ? 1 : 5;
    const int settleMs = smoke ? 1000 : 10'000;
    const QString program = programPath(arguments);
    const QString anchorProgram = QCoreApplication::applicationDirPath() + u"/bench_anchor"_s;
    QTextStream out(stdout);

    XServer server(QSize(1920, 1080));
    if (!server.ok()) {
        QTextStream(stderr) << "bench_startup: Xvfb did not start\n";
        return 1;
    }

    // The anchor, a first start and a saved session, with each font set.
    struct Column {
        QString name;
        std::vector<double> mapped, cpu, resident;
    };
    const std::vector<FontSet> sets =
        smoke ? std::vector<FontSet>{FontSet::own} : std::vector<FontSet>{FontSet::own, FontSet::machine};
    const std::array<int, 2> fontCounts{fontCount(FontSet::own), fontCount(FontSet::machine)};
    std::array<std::array<Column, 3>, 2> columns;
    for (auto& set : columns)
        set = {Column{u"anchor"_s}, Column{u"first start"_s}, Column{u"saved session"_s}};
    out << "fonts: the benchmarks' own set " << fontCounts[0] << ", the machine's whole set " << fontCounts[1] << '\n';
    out << "run (fonts)  [anchor, first start, saved session]: mapped after exec (ms), CPU by then (ms), resident after "
        << settleMs / 1000 << " s (MB)\n";
    for (int r = 1; r <= runs; ++r) {
        for (std::size_t f = 0; f < sets.size(); ++f) {
            const std::optional<Start> anchor = start(server, anchorProgram, anyWindow, false, cpu, sets[f], settleMs);
            const std::optional<Start> first = start(server, program, isIsland, false, cpu, sets[f], settleMs);
            const std::optional<Start> saved = start(server, program, isIsland, true, cpu, sets[f], settleMs);
            if (!anchor || !first || !saved) {
                QTextStream(stderr) << "bench_startup: no window or no connection\n";
                return 1;
            }
            out << r << " (" << fontCounts[f] << " fonts)";
            const std::array<const Start*, 3> starts{&*anchor, &*first, &*saved};
            for (std::size_t i = 0; i < starts.size(); ++i) {
                columns[f][i].mapped.push_back(starts[i]->mapped);
                columns[f][i].cpu.push_back(starts[i]->cpu);
                columns[f][i].resident.push_back(starts[i]->resident);
                out << "    " << number(starts[i]->mapped, 1) << ", " << number(starts[i]->cpu, 1) << ", "
                    << number(starts[i]->resident, 1);
            }
            out << '\n';
            out.flush();
        }
    }
    for (std::size_t f = 0; f < sets.size(); ++f) {
        const Column& anchor = columns[f][0];
        out << "median (" << fontCounts[f] << " fonts)";
        for (const Column& column : columns[f]) {
            out << "    " << column.name << ": " << number(median(column.mapped), 1) << " ms (x"
                << number(median(column.mapped) / median(anchor.mapped), 2) << "), CPU " << number(median(column.cpu), 1)
                << " ms (x" << number(median(column.cpu) / median(anchor.cpu), 2) << "), "
                << number(median(column.resident), 1) << " MB";
        }
        out << '\n';
    }
    out.flush();

    // Memory over many alerts, each dismissed with a click on the island once it shows.
    PairedRun run(true);
    Windows windows(server);
    Program process(program, {}, run.environment(server, 1), cpu);
    const std::optional<xcb_window_t> window = windows.waitForWindow(process, isIsland, waitBound);
    if (!window || !run.connect(waitBound)) {
        QTextStream(stderr) << "bench_startup: the program shows no island or does not connect\n";
        return 1;
    }
    windows.watch(*window, nullptr);
    pause(settleMs);
    const double afterStart = process.residentMb();
    out << "with " << fontCounts[0] << " fonts, the largest parts after start (MB):";
    for (const auto& [mapping, size] : process.residentByMapping().mid(0, 14))
        out << "  " << QString(mapping).section(u'/', -1) << ' ' << number(size, 1);
    out << '\n';
    out.flush();
    windows.movePointer(960, 1000);
    for (int i = 0; i < alerts; ++i) {
        windows.waitForRest(300, waitBound);
        windows.clearFrames();
        run.sendOrder();
        if (!waitFor([&] { return windows.frames().size() >= 3; }, waitBound)) {
            QTextStream(stderr) << "bench_startup: alert " << i + 1 << " did not show\n";
            return 1;
        }
        windows.movePointer(960, 26);
        windows.click();
        windows.movePointer(960, 1000);
    }
    windows.waitForRest(1000, waitBound);
    pause(smoke ? 0 : 2000);
    out << "resident (MB, " << fontCounts[0] << " fonts): after start " << number(afterStart, 1) << ", after " << alerts
        << " alerts " << number(process.residentMb(), 1) << '\n';
    out << "the largest parts after them (MB):";
    for (const auto& [mapping, size] : process.residentByMapping().mid(0, 14))
        out << "  " << QString(mapping).section(u'/', -1) << ' ' << number(size, 1);
    out << '\n';
    return 0;
}
