// Measures what the program's real window costs per frame: the program itself, as a paired user
// runs it (a saved session, live orders from the loopback fake service), on an X server of the
// benchmark's own, pinned to one CPU. For an alert of each offered style, and for a hover in and
// out, it counts the island panel's repaints (frames) through the X server and reads, at each
// frame, the CPU time and context switches of all the program's threads, and the rectangle the
// frame damaged. Beside each, in the same run, its floor: a minimal Qt program (bench_anchor)
// repainting that case's median damaged rectangle in a translucent window of the panel's size at
// that case's frame rate, with the same figures, and the program's CPU time over the floor's.
//
// Per frame: the median CPU time (ms, all threads) and context switches (all, and the voluntary
// ones), the mean CPU time over all the frames, and the slowest frame; frames per alert and their
// rate; the median damaged rectangle (device pixels). At device pixel ratios 1 (a 1920 × 1080
// screen) and 2 (3840 × 2160, QT_SCALE_FACTOR=2); the island is the pill, 8 pixels under the top.
// Every alert is the first of its program: its first frame carries what that costs once (the
// order's sound decoded, images made), which the median leaves out and the slowest frame shows.
//
// Build and run (Release; a keyring of its own):
//   scripts/bench
//   tests/support/hermetic-run tests/support/keyring-run build/bench/bin/bench_window_frames [--cpu N] [--program PATH]
//       [--ratio R] [--styles style,style...]
// The program (the Trelbo beside the benchmark unless given) is pinned to CPU N (default 0); the
// benchmark itself should run elsewhere. The hover runs with the first style; one ratio and a few
// styles can be chosen, to profile them. The program and the floor draw with the benchmarks' own
// font set (bench/fonts.conf), whose number of fonts stands in each row.

#include "paired_run.h"
#include "program_probe.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

struct Figures {
    int frames = 0;
    double rate = 0;         // frames a second
    QRect damage;            // the median frame's damaged rectangle, device pixels
    double cpuMedian = 0;    // ms per frame
    double cpuMean = 0;
    double cpuMax = 0;
    double switchesMedian = 0;
    double voluntaryMedian = 0;
};

// The frames seen since `before` (a sample taken just before the first of them was asked for).
Figures figures(const Usage& before, const std::vector<Windows::Frame>& frames)
{
    Figures f;
    f.frames = int(frames.size());
    std::vector<double> cpu, switches, voluntary;
    Usage last = before;
    for (const Windows::Frame& frame : frames) {
        const Usage d = frame.usage - last;
        cpu.push_back(d.cpuMs);
        switches.push_back(d.switches);
        voluntary.push_back(d.voluntary);
        last = frame.usage;
    }
    f.cpuMedian = median(cpu);
    f.cpuMean = mean(cpu);
    f.cpuMax = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    f.switchesMedian = median(switches);
    f.voluntaryMedian = median(voluntary);
    if (frames.size() > 1) {
        const double span = double(frames.back().time - frames.front().time);
        f.rate = span > 0 ? double(frames.size() - 1) * 1000 / span : 0;
        std::vector<QRect> damages;
        for (const Windows::Frame& frame : frames)
            damages.push_back(frame.damage);
        std::sort(damages.begin(), damages.end(), [](const QRect& a, const QRect& b) {
            return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
        });
        f.damage = damages[damages.size() / 2];
    }
    return f;
}

QString row(const QString& name, const Figures& f, const Figures* floor)
{
    static const int fonts = fontCount(FontSet::own);
    QString text = name.leftJustified(18) + QString::number(fonts).rightJustified(6) + QString::number(f.frames).rightJustified(7)
        + number(f.rate, 1).rightJustified(7)
        + (QString::number(f.damage.width()) + u'x' + QString::number(f.damage.height())).rightJustified(11)
        + number(f.cpuMedian).rightJustified(10) + number(f.cpuMean).rightJustified(8) + number(f.cpuMax).rightJustified(8)
        + number(f.switchesMedian, 1).rightJustified(9) + number(f.voluntaryMedian, 1).rightJustified(6);
    if (floor) {
        text += number(floor->cpuMedian).rightJustified(10) + number(floor->switchesMedian, 1).rightJustified(9);
        if (floor->cpuMedian > 0)
            text += number(f.cpuMedian / floor->cpuMedian, 2).rightJustified(8);
    }
    return text;
}

// The island panel: the program's top-level window as wide as the canvas.
std::optional<xcb_window_t> panel(Windows& windows, double ratio)
{
    return windows.waitForWindow([ratio](QSize size) { return size.width() == int(720 * ratio); }, 20'000);
}

// The floor of a case: the minimal program repainting the case's median damaged rectangle at the
// case's rate, three seconds of its repaints; none when it shows no window.
std::optional<Figures> floorOf(const XServer& server, const QString& anchorProgram, const Figures& of, double ratio,
                               int cpu)
{
    const QRect logical = QRectF(of.damage.x() / ratio, of.damage.y() / ratio, of.damage.width() / ratio,
                                 of.damage.height() / ratio).toAlignedRect();
    const QString rect = QString::number(logical.x()) + u',' + QString::number(logical.y()) + u',' +
        QString::number(logical.width()) + u',' + QString::number(logical.height());
    PairedRun folders(false);
    Windows windows(server);
    Program process(anchorProgram, {u"--rect"_s, rect, u"--rate"_s, number(of.rate > 0 ? of.rate : 60, 2)},
                    folders.environment(server, ratio), cpu);
    const std::optional<xcb_window_t> window = panel(windows, ratio);
    if (!window)
        return std::nullopt;
    pause(1000);
    windows.watch(*window, &process);
    const Usage before = process.usage();
    pause(3000);
    return figures(before, windows.frames());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int cpu = option(arguments, u"--cpu"_s, 0);
    const QString program = programPath(arguments);
    const QString anchorProgram = QCoreApplication::applicationDirPath() + u"/bench_anchor"_s;
    QTextStream out(stdout);
    const QStringList styles =
        option(arguments, u"--styles"_s, u"floodRich,tickerRich,glowRich,receipt,tally"_s).split(u',');
    const QString ratioText = option(arguments, u"--ratio"_s);
    const QList<double> ratios = ratioText.isEmpty() ? QList<double>{1.0, 2.0} : QList<double>{ratioText.toDouble()};

    for (const double ratio : ratios) {
        XServer server(QSize(1920, 1080) * ratio);
        if (!server.ok()) {
            QTextStream(stderr) << "bench_window_frames: Xvfb did not start\n";
            return 1;
        }
        out << "ratio " << ratio << ", program pinned to CPU " << cpu << "\n"
            << "case               fonts frames   rate     damage  cpu/frame    mean     max switches  vol."
               "     floor  switches  x floor\n";
        out.flush();

        for (const QString& style : styles) {
            // One program per style.
            Figures alert;
            std::optional<Figures> hover;
            const auto measure = [&]() -> bool {
                PairedRun run(true, style);
                Windows windows(server);
                Program process(program, {}, run.environment(server, ratio), cpu);
                const std::optional<xcb_window_t> window = panel(windows, ratio);
                if (!window || !run.connect())
                    return false;
                windows.watch(*window, &process);
                windows.waitForRest(1000, 20'000);

                windows.clearFrames();
                Usage before = process.usage();
                run.sendOrder();
                if (!waitFor([&] { return !windows.frames().empty(); }, 10'000))
                    return false;
                // Its whole life: a style's alert may hold still for a while before it collapses.
                pause(5000);
                windows.waitForRest(600, 30'000);
                alert = figures(before, windows.frames());

                if (style == styles.first()) {
                    // A hover in and out, on the island at rest, with the pointer from far away.
                    windows.movePointer(0, int(1000 * ratio));
                    windows.waitForRest(600, 10'000);
                    windows.clearFrames();
                    before = process.usage();
                    windows.movePointer(int(960 * ratio), int(26 * ratio));
                    if (!waitFor([&] { return !windows.frames().empty(); }, 5'000))
                        return false;
                    windows.waitForRest(600, 10'000);
                    windows.movePointer(int(960 * ratio), int(1000 * ratio));
                    windows.waitForRest(800, 10'000);
                    hover = figures(before, windows.frames());
                }
                return true;
            };
            if (!measure()) {
                QTextStream(stderr) << "bench_window_frames: the program shows no island, does not connect or "
                                       "plays no alert\n";
                return 1;
            }
            // The floors, once the program is gone.
            const std::optional<Figures> alertFloor = floorOf(server, anchorProgram, alert, ratio, cpu);
            const std::optional<Figures> hoverFloor =
                hover ? floorOf(server, anchorProgram, *hover, ratio, cpu) : std::nullopt;
            if (!alertFloor || (hover && !hoverFloor)) {
                QTextStream(stderr) << "bench_window_frames: the floor shows no window\n";
                return 1;
            }
            out << row(style, alert, &*alertFloor) << '\n';
            if (hover)
                out << row(u"hover in and out"_s, *hover, &*hoverFloor) << '\n';
            out.flush();
        }
        out << '\n';
    }
    return 0;
}
