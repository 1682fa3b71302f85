// Measures what the program's real window costs per frame: the program itself, as a paired user
// runs it (a saved session, live orders from the loopback fake service), on an X server of the
// benchmark's own, pinned to one CPU. For an alert of each offered style, and for a hover in and
// out, it counts the repaints (frames) of the island's window through the X server and reads, at
// each frame, the CPU time and context switches of all the program's threads and the rectangles
// the frame damaged, and it counts how often the window changed size. Beside each, in the same
// run, its floor: a minimal Qt program (bench_anchor) replaying that case's frames, each frame's
// own damaged rectangles at that frame's own time, in a translucent window over the island's whole
// placement, with the same figures, and the program's CPU time over the floor's.
//
// Per frame: the median CPU time (ms, all threads), the mean over all the frames and the slowest
// frame, that one with and without the sound's own thread (which reads and decodes the order's
// sound below the island's priority, in the time the frames leave: its CPU time falls to whichever
// frame comes next, also after a second at rest), the median context switches (all, and the
// voluntary ones); frames per case and their rate; the median frame's damaged rectangle (device
// pixels); the window's changes of size in the case. The floor's frames, median and mean CPU time
// and voluntary switches; the program's median and mean over the floor's. At device pixel ratios 1
// (a 1920 × 1080 screen) and 2 (3840 × 2160, QT_SCALE_FACTOR=2); the island is the pill, 8 pixels
// under the top. Every alert is the first of its program: its first frame carries what that costs
// once (the order's sound decoded, images made), which the median leaves out and the mean and the
// slowest frame show.
//
// Build and run (Release; a keyring of its own):
//   scripts/bench
//   tests/support/hermetic-run tests/support/keyring-run build/bench/bin/bench_window_frames [--cpu N] [--program PATH]
//       [--ratio R] [--styles style,style...] [--smoke]
// The program (the Trelbo beside the benchmark unless given) is pinned to CPU N (default 0; none
// when negative); the benchmark itself should run elsewhere. The hover runs with the first style;
// one ratio and a few styles can be chosen, to profile them. --smoke runs the smallest size, whose
// figures mean nothing (the test that the benchmark runs): one style at ratio 1, its alert up to
// its first rest, and the hover.
// The program and the floor draw with the benchmarks' own font set (bench/fonts.conf), whose number
// of fonts stands in each row. With BENCH_TRACE set, every frame of every case goes to the standard
// error.

#include "paired_run.h"
#include "program_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <csignal>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

// A case as the X server saw it: what the program had used just before its first frame was asked
// for, its frames, and the window's changes of size.
struct Case {
    Usage before;
    std::vector<Windows::Frame> frames;
    int resizes = 0;
};

Case taken(const Usage& before, const Windows& windows)
{
    return {before, windows.frames(), windows.resizes()};
}

struct Figures {
    int frames = 0;
    double rate = 0;         // frames a second
    QRect damage;            // the median frame's damaged rectangle, device pixels
    double cpuMedian = 0;    // ms per frame
    double cpuMean = 0;
    double cpuMax = 0;
    double drawingMax = 0;   // the slowest frame without the sound's thread (its file read and decoded)
    double switchesMedian = 0;
    double voluntaryMedian = 0;
    int resizes = 0;
};

// With BENCH_TRACE set, each frame of a case to the standard error: its time from the first, its
// CPU time, its damaged rectangle in the window and the rectangles it took.
void trace(const QString& name, const Case& c)
{
    if (!qEnvironmentVariableIsSet("BENCH_TRACE"))
        return;
    QTextStream err(stderr);
    err << name << ", " << c.resizes << " resizes\n";
    Usage last = c.before;
    for (const Windows::Frame& frame : c.frames) {
        const Usage d = frame.usage - last;
        err << "  " << frame.time - c.frames.front().time << " ms: " << number(d.cpuMs) << " ms CPU ("
            << number(d.soundMs) << " the sound's), "
            << frame.damage.width() << 'x' << frame.damage.height() << '+' << frame.damage.x() << '+' << frame.damage.y()
            << " in " << frame.onScreen.size() << " rectangles\n";
        last = frame.usage;
    }
}

Figures figures(const Case& c)
{
    Figures f;
    f.frames = int(c.frames.size());
    f.resizes = c.resizes;
    std::vector<double> cpu, switches, voluntary;
    Usage last = c.before;
    for (const Windows::Frame& frame : c.frames) {
        const Usage d = frame.usage - last;
        cpu.push_back(d.cpuMs);
        f.drawingMax = std::max(f.drawingMax, d.cpuMs - d.soundMs);
        switches.push_back(d.switches);
        voluntary.push_back(d.voluntary);
        last = frame.usage;
    }
    f.cpuMedian = median(cpu);
    f.cpuMean = mean(cpu);
    f.cpuMax = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    f.switchesMedian = median(switches);
    f.voluntaryMedian = median(voluntary);
    if (c.frames.size() > 1) {
        const double span = double(c.frames.back().time - c.frames.front().time);
        f.rate = span > 0 ? double(c.frames.size() - 1) * 1000 / span : 0;
        std::vector<QRect> damages;
        for (const Windows::Frame& frame : c.frames)
            damages.push_back(frame.damage);
        std::sort(damages.begin(), damages.end(), [](const QRect& a, const QRect& b) {
            return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
        });
        f.damage = damages[damages.size() / 2];
    }
    return f;
}

const char* const header =
    "case               fonts frames   rate     damage resizes  cpu/frame    mean     max  w/o snd switches  vol."
    "   floor:frames  cpu/frame    mean  vol.   x floor:median    mean\n";

QString row(const QString& name, const Figures& f, const Figures& floor)
{
    static const int fonts = fontCount(FontSet::own);
    const auto ratio = [](double a, double b) { return b > 0 ? number(a / b, 2) : u"-"_s; };
    return name.leftJustified(18) + QString::number(fonts).rightJustified(6) + QString::number(f.frames).rightJustified(7)
        + number(f.rate, 1).rightJustified(7)
        + (QString::number(f.damage.width()) + u'x' + QString::number(f.damage.height())).rightJustified(11)
        + QString::number(f.resizes).rightJustified(8) + number(f.cpuMedian).rightJustified(11)
        + number(f.cpuMean).rightJustified(8) + number(f.cpuMax).rightJustified(8)
        + number(f.drawingMax).rightJustified(9)
        + number(f.switchesMedian, 1).rightJustified(9) + number(f.voluntaryMedian, 1).rightJustified(6)
        + QString::number(floor.frames).rightJustified(15) + number(floor.cpuMedian).rightJustified(11)
        + number(floor.cpuMean).rightJustified(8) + number(floor.voluntaryMedian, 1).rightJustified(6)
        + ratio(f.cpuMedian, floor.cpuMedian).rightJustified(17) + ratio(f.cpuMean, floor.cpuMean).rightJustified(8);
}

// The frames of a case as bench_anchor replays them: milliseconds from the first frame, then each
// rectangle it damaged on the screen.
QByteArray schedule(const std::vector<Windows::Frame>& frames)
{
    QByteArray text;
    for (const Windows::Frame& frame : frames) {
        text += QByteArray::number(frame.time - frames.front().time);
        for (const QRect& r : frame.onScreen)
            text += ' ' + QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width())
                + ' ' + QByteArray::number(r.height());
        text += '\n';
    }
    return text;
}

// The floor of a case: the minimal program replaying the case's frames; none when it shows no
// window or the case has no frames.
std::optional<Case> floorOf(const XServer& server, const QString& anchorProgram, const Case& of, double ratio, int cpu)
{
    if (of.frames.empty())
        return std::nullopt;
    PairedRun folders(false);
    const QString path = folders.home() + u"/frames"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(schedule(of.frames)) < 0 || !file.flush())
        return std::nullopt;
    Windows windows(server);
    Program process(anchorProgram, {u"--frames"_s, path}, folders.environment(server, ratio), cpu);
    const auto any = [](const Windows::Mapped&) { return true; };
    const std::optional<xcb_window_t> window = windows.waitForWindow(process, any, waitBound);
    if (!window)
        return std::nullopt;
    windows.watch(*window, &process);
    // Its first paint done, the replay starts.
    windows.waitForRest(300, waitBound);
    windows.clearFrames();
    const Usage before = process.usage();
    ::kill(process.pid(), SIGUSR1);
    pause(int(of.frames.back().time - of.frames.front().time));
    windows.waitForRest(300, waitBound);
    return taken(before, windows);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool smoke = arguments.contains(u"--smoke"_s);
    const int cpu = option(arguments, u"--cpu"_s, 0);
    const QString program = programPath(arguments);
    const QString anchorProgram = QCoreApplication::applicationDirPath() + u"/bench_anchor"_s;
    QTextStream out(stdout);
    QStringList styles =
        option(arguments, u"--styles"_s, u"floodRich,tickerRich,glowRich,receipt,tally"_s).split(u',');
    const QString ratioText = option(arguments, u"--ratio"_s);
    QList<double> ratios = ratioText.isEmpty() ? QList<double>{1.0, 2.0} : QList<double>{ratioText.toDouble()};
    if (smoke) {
        styles = styles.mid(0, 1);
        ratios = ratios.mid(0, 1);
    }

    for (const double ratio : ratios) {
        XServer server(QSize(1920, 1080) * ratio);
        if (!server.ok()) {
            QTextStream(stderr) << "bench_window_frames: Xvfb did not start\n";
            return 1;
        }
        out << "ratio " << ratio << ", program " << (cpu >= 0 ? u"pinned to CPU "_s + QString::number(cpu) : u"not pinned"_s)
            << "\n" << header;
        out.flush();

        for (const QString& style : styles) {
            // One program per style.
            Case alert;
            std::optional<Case> hover;
            const auto measure = [&]() -> bool {
                PairedRun run(true, style);
                Windows windows(server);
                Program process(program, {}, run.environment(server, ratio), cpu);
                const std::optional<xcb_window_t> window = windows.waitForWindow(process, isIsland, waitBound);
                if (!window || !run.connect(waitBound))
                    return false;
                windows.watch(*window, &process);
                windows.waitForRest(1000, waitBound);

                windows.clearFrames();
                Usage before = process.usage();
                run.sendOrder();
                if (!waitFor([&] { return !windows.frames().empty(); }, waitBound))
                    return false;
                // Its whole life: a style's alert may hold still for a while before it collapses
                // (the smoke run takes it up to its first rest).
                pause(smoke ? 0 : 5000);
                windows.waitForRest(600, waitBound);
                alert = taken(before, windows);

                if (style == styles.first()) {
                    // A hover in and out, on the island at rest, with the pointer from far away.
                    windows.movePointer(0, int(1000 * ratio));
                    windows.waitForRest(600, waitBound);
                    windows.clearFrames();
                    before = process.usage();
                    windows.movePointer(int(960 * ratio), int(26 * ratio));
                    if (!waitFor([&] { return !windows.frames().empty(); }, waitBound))
                        return false;
                    windows.waitForRest(600, waitBound);
                    windows.movePointer(int(960 * ratio), int(1000 * ratio));
                    windows.waitForRest(800, waitBound);
                    hover = taken(before, windows);
                }
                return true;
            };
            if (!measure()) {
                QTextStream(stderr) << "bench_window_frames: the program shows no island, does not connect or "
                                       "plays no alert\n";
                return 1;
            }
            // The floors, once the program is gone.
            const std::optional<Case> alertFloor = floorOf(server, anchorProgram, alert, ratio, cpu);
            const std::optional<Case> hoverFloor = hover ? floorOf(server, anchorProgram, *hover, ratio, cpu) : std::nullopt;
            if (!alertFloor || (hover && !hoverFloor)) {
                QTextStream(stderr) << "bench_window_frames: the floor shows no window\n";
                return 1;
            }
            trace(style, alert);
            trace(style + u", floor"_s, *alertFloor);
            out << row(style, figures(alert), figures(*alertFloor)) << '\n';
            if (hover) {
                trace(u"hover in and out"_s, *hover);
                trace(u"hover in and out, floor"_s, *hoverFloor);
                out << row(u"hover in and out"_s, figures(*hover), figures(*hoverFloor)) << '\n';
            }
            out.flush();
        }
        out << '\n';
    }
    return 0;
}
