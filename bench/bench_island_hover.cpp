// Measures the island's hover: a hover-in and a hover-out with five orders listed, frame by frame
// at 60 Hz of animation time, each timed from the animation step to the end of painting the
// region that frame changed into a canvas-sized image, on the pill at device pixel ratios 1 and 2.
// Five hovers in and out per ratio; prints the median, 95th percentile and maximum per frame (by
// the wall clock, and by the process's CPU time, which leaves out what other processes take from
// the core on a shared machine), the first hover's slowest frame (its shadow outlines are blurred
// then), and the cold first frame (a new island made and painted whole).
//
// Build and run (Release, one core):
//   scripts/bench && taskset -c 0 build/bench/bin/bench_island_hover [--smoke]
// --smoke hovers twice, whose figures mean nothing: the test that the benchmark runs.

#include "allocation_count.h"
#include "bench_support.h"
#include "island/island_view.h"
#include "island/motion_preference.h"
#include "model/money.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"
#include "store/store.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr double frameTime = 1.0 / 60;
// Hovers in and out per ratio (--smoke: two, the first and one after it).
int s_hovers = 5;

QList<Order> fiveOrders(qint64 now)
{
    QList<Order> orders;
    for (int i = 0; i < 5; ++i) {
        Order o;
        o.id = u"order-%1"_s.arg(i);
        o.created = QDateTime::fromMSecsSinceEpoch(now - qint64(i + 1) * 7 * 60'000, Qt::UTC);
        o.amount = 19.99 + 113 * i;
        o.currency = u"EUR"_s;
        o.title = u"Order received"_s;
        orders.append(o);
    }
    return orders;
}

struct Island {
    double seconds = 0;
    HitArea hit;
    MotionPreference motion{false};
    std::unique_ptr<IslandView> view;
    QRegion pending;

    explicit Island(Store& store)
    {
        const QList<Order> orders = fiveOrders(wallClockMs());
        IslandView::Options options;
        options.motion = &motion;
        options.clock = [this] { return seconds; };
        options.amend = [orders](IslandInputs& in) { in.lastFive = orders; };
        view = std::make_unique<IslandView>(store, NotchGeometry::pill(), hit, canvasSize, std::function<void()>{},
                                            std::function<void()>{}, std::move(options));
        QObject::connect(view.get(), &IslandView::damaged, view.get(),
                         [this](const QRegion& region) { pending += region; });
    }

    void paint(QImage& image)
    {
        QPainter painter(&image);
        view->paint(painter, pending);
        pending = QRegion();
    }
};

struct Result {
    std::vector<double> times;  // wall clock
    std::vector<double> cpu;    // the process's CPU time
    std::vector<quint64> allocations;  // after the first hover
    double firstHoverMax = 0;
};

double percentile(const std::vector<double>& sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * p))];
}

Result measure(Store& store, double ratio)
{
    Island island(store);
    QImage screen = canvas(ratio);
    island.pending = QRegion(0, 0, 720, 760);
    island.paint(screen);
    Result result;
    QElapsedTimer clock;
    for (int round = 0; round < s_hovers; ++round) {
        for (const bool hovering : {true, false}) {
            store.setHovering(hovering);
            island.paint(screen);
            while (island.view->driver().running()) {
                clock.start();
                const double cpu = processMilliseconds();
                const quint64 allocated = allocationCount();
                island.seconds += frameTime;
                island.view->driver().tick();
                island.paint(screen);
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                result.times.push_back(ms);
                result.cpu.push_back(processMilliseconds() - cpu);
                if (round > 0)
                    result.allocations.push_back(allocationCount() - allocated);
                if (qEnvironmentVariableIsSet("BENCH_TRACE") && round == 1)
                    QTextStream(stderr) << ratio << (hovering ? " in " : " out ") << island.view->driver().time() << ' ' << ms << " size " << island.view->presentedSize().width() << 'x' << island.view->presentedSize().height() << " dash " << island.view->dashboardOpacity() << '\n';
                if (round == 0)
                    result.firstHoverMax = std::max(result.firstHoverMax, ms);
            }
        }
    }
    std::sort(result.times.begin(), result.times.end());
    std::sort(result.cpu.begin(), result.cpu.end());
    std::sort(result.allocations.begin(), result.allocations.end());
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenUnlessChosen();
    QApplication app(argc, argv);
    FontKit::registerFonts();
    QTemporaryDir dir;
    UserDefaults defaults(dir.path(), u"dev.bench"_s);
    Preferences preferences(defaults, ReleaseFeatures::v1());
    Store store(&preferences, true);
    store.usePreviewSample();
    if (QCoreApplication::arguments().contains(u"--smoke"_s))
        s_hovers = 2;
    QTextStream out(stdout);

    for (const double ratio : {1.0, 2.0}) {
        QElapsedTimer clock;
        clock.start();
        Island island(store);
        QImage screen = canvas(ratio);
        island.pending = QRegion(0, 0, 720, 760);
        island.paint(screen);
        out << "cold first frame, ratio " << ratio << ": " << milliseconds(double(clock.nsecsElapsed()) / 1e6) << " ms\n";
    }
    for (const double ratio : {1.0, 2.0}) {
        const Result r = measure(store, ratio);
        const std::vector<double>& t = r.times;
        out << "hover in and out, five orders, ratio " << ratio << ": " << t.size() << " frames, median "
            << milliseconds(percentile(t, 0.5)) << " ms, p95 " << milliseconds(percentile(t, 0.95)) << " ms, max "
            << milliseconds(t.back()) << " ms (CPU median " << milliseconds(percentile(r.cpu, 0.5)) << ", p95 "
            << milliseconds(percentile(r.cpu, 0.95)) << "; first hover's slowest " << milliseconds(r.firstHoverMax)
            << " ms)\n";
        const std::vector<quint64>& a = r.allocations;
        out << "  heap allocations per frame after the first hover: median " << a[a.size() / 2] << ", max " << a.back()
            << ", frames with none " << std::count(a.begin(), a.end(), quint64(0)) << " of " << a.size() << '\n';
    }
    return 0;
}
