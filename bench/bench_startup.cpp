// Measures the program's start-up and memory, as a user starts it, on an X server of the
// benchmark's own, pinned to one CPU: the time from exec to the island's panel mapped on the X
// server and the resident size 10 s later, for a first start (no session, no setup) and for a start
// with a saved, paired session (setup done, live orders from the loopback fake service); beside
// them, in the same run, the anchor (bench_anchor: a minimal Qt program with a tray icon and a
// translucent window of the panel's size) and each start over the anchor's. Five runs of each,
// each in fresh HOME and XDG folders; prints each run and the medians. Then one paired start
// plays 300 alerts (each dismissed with a click on the island once it shows, the next order sent
// as it goes) and prints the resident size after start and after the 300 alerts.
//
// Build and run (Release; a keyring of its own):
//   scripts/bench
//   tests/support/hermetic-run tests/support/keyring-run build/bench/bin/bench_startup [--cpu N] [--alerts N]
// The program is pinned to CPU N (default 0); the benchmark itself should run elsewhere.

#include "paired_run.h"
#include "program_probe.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 5;

struct Start {
    double mapped = 0;  // ms from exec
    double resident = 0; // MB, 10 s after the panel mapped
};

bool isPanel(QSize size)
{
    return size.width() == 720;
}

// One start of `path` on `server`; none when no panel maps within 20 s.
std::optional<Start> start(const XServer& server, const QString& path, const QStringList& arguments,
                           PairedRun& run, int cpu, bool connect)
{
    Windows windows(server);
    QElapsedTimer clock;
    Program process(path, arguments, run.environment(server, 1), cpu);
    windows.clock = &clock;
    clock.start();
    if (!windows.waitForWindow(isPanel, 20'000))
        return std::nullopt;
    Start s;
    s.mapped = windows.mappedAt();
    if (connect && !run.connect())
        return std::nullopt;
    pause(10'000);
    s.resident = process.residentMb();
    return s;
}

int option(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int cpu = option(arguments, u"--cpu"_s, 0);
    const int alerts = option(arguments, u"--alerts"_s, 300);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = folder + u"/Trelbo"_s;
    const QString anchorProgram = folder + u"/bench_anchor"_s;
    QTextStream out(stdout);

    XServer server(QSize(1920, 1080));
    if (!server.ok()) {
        QTextStream(stderr) << "bench_startup: Xvfb did not start\n";
        return 1;
    }

    std::vector<double> anchorMapped, anchorResident, firstMapped, firstResident, savedMapped, savedResident;
    out << "run  mapped after exec (ms): anchor  first start  saved session    resident after 10 s (MB): anchor  first start  saved session\n";
    for (int r = 1; r <= runs; ++r) {
        PairedRun anchorFolders(false);
        const std::optional<Start> anchor = start(server, anchorProgram, {}, anchorFolders, cpu, false);
        PairedRun fresh(false);
        const std::optional<Start> first = start(server, program, {}, fresh, cpu, false);
        PairedRun paired(true);
        const std::optional<Start> saved = start(server, program, {}, paired, cpu, true);
        if (!anchor || !first || !saved) {
            QTextStream(stderr) << "bench_startup: no panel within 20 s\n";
            return 1;
        }
        anchorMapped.push_back(anchor->mapped);
        anchorResident.push_back(anchor->resident);
        firstMapped.push_back(first->mapped);
        firstResident.push_back(first->resident);
        savedMapped.push_back(saved->mapped);
        savedResident.push_back(saved->resident);
        out << r << "    " << number(anchor->mapped, 1) << "  " << number(first->mapped, 1) << "  "
            << number(saved->mapped, 1) << "    " << number(anchor->resident, 1) << "  " << number(first->resident, 1)
            << "  " << number(saved->resident, 1) << '\n';
        out.flush();
    }
    const double anchorStart = median(anchorMapped);
    out << "median  " << number(anchorStart, 1) << "  " << number(median(firstMapped), 1) << " (x"
        << number(median(firstMapped) / anchorStart, 2) << ")  " << number(median(savedMapped), 1) << " (x"
        << number(median(savedMapped) / anchorStart, 2) << ")    " << number(median(anchorResident), 1) << "  "
        << number(median(firstResident), 1) << "  " << number(median(savedResident), 1) << '\n';
    out.flush();

    // Memory over many alerts, each dismissed with a click on the island once it shows.
    PairedRun run(true);
    Windows windows(server);
    Program process(program, {}, run.environment(server, 1), cpu);
    const std::optional<xcb_window_t> window = windows.waitForWindow(isPanel, 20'000);
    if (!window || !run.connect()) {
        QTextStream(stderr) << "bench_startup: the program shows no island or does not connect\n";
        return 1;
    }
    windows.watch(*window, nullptr);
    pause(10'000);
    const double afterStart = process.residentMb();
    windows.movePointer(960, 1000);
    int shown = 0;
    for (int i = 0; i < alerts; ++i) {
        windows.waitForRest(300, 20'000);
        windows.clearFrames();
        run.sendOrder();
        if (!waitFor([&] { return windows.frames().size() >= 3; }, 10'000))
            continue;
        ++shown;
        windows.movePointer(960, 26);
        windows.click();
        windows.movePointer(960, 1000);
    }
    windows.waitForRest(1000, 20'000);
    pause(2000);
    out << "resident (MB): after start " << number(afterStart, 1) << ", after " << shown << " alerts "
        << number(process.residentMb(), 1) << '\n';
    return 0;
}
