// Measures the arrival surface playing each style's real timeline: a frame per 1/60 s of media time
// over the style's whole duration, each timed from render() to the end of painting the region that
// frame changed into a canvas-sized image, on the pill at device pixel ratios 1 and 2. Prints the
// median, 95th percentile and maximum per style and ratio, and this process's cold first frame (a
// new surface configured and painted whole, before anything was cached). Then the heap allocations
// per frame (every thread of the process, the painting thread's included), at ratio 2: the
// median, the most, and how many frames made none.
//
// Build and run (Release, one core):
//   scripts/bench && taskset -c 0 build/bench/bin/bench_arrival_surface [style,style...] [--smoke]
// --smoke plays the first style alone, whose figures mean nothing: the test that the benchmark runs.
// With BENCH_TRACE set, each frame's time and repainted region go to the standard error.

#include "allocation_count.h"
#include "arrival/arrival_fixture.h"
#include "bench_support.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <charconv>
#include <vector>

using namespace trelbo;
using namespace trelbo::bench;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

constexpr double frameTime = 1.0 / 60;

struct Result {
    double median;
    double p95;
    double max;
    int frames;
    std::vector<quint64> allocations;  // per frame, sorted
};

// One alert of `style` played from its start to its end on a new surface.
Result play(OrderStyle style, double ratio)
{
    ManualClock wall;
    double media = 1000;
    QWidget host;
    OrderArrivalSurface surface(&host, BrandMark::image(), [&] { return media; });
    surface.configure(inputsFor(alertOf(style, wall.now())));
    QImage screen = canvas(ratio);
    QPainter painter(&screen);
    surface.paint(painter, QRegion(0, 0, 720, 760));
    painter.end();

    std::vector<double> times;
    std::vector<quint64> allocations;
    QElapsedTimer clock;
    for (int i = 1; i * frameTime <= duration(style) + frameTime / 2; ++i) {
        const quint64 allocated = allocationCount();
        clock.start();
        surface.render(i * frameTime);
        const QRegion dirty = surface.pendingRegion();
        painter.begin(&screen);
        surface.paint(painter, surface.pendingRegion());
        painter.end();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        allocations.push_back(allocationCount() - allocated);
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
            qint64 area = 0;
            for (const QRect& r : dirty)
                area += qint64(r.width()) * r.height();
            QTextStream(stderr) << i * frameTime << ' ' << times.back() << " ms, " << dirty.rectCount() << " rects, " << area << " pt2 " << dirty.boundingRect().x() << ',' << dirty.boundingRect().y() << ' ' << dirty.boundingRect().width() << 'x' << dirty.boundingRect().height() << '\n';
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(allocations.begin(), allocations.end());
    return {times[times.size() / 2], times[std::size_t(double(times.size()) * 0.95)], times.back(), int(times.size()),
            std::move(allocations)};
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenUnlessChosen();
    QApplication app(argc, argv);
    FontKit::registerFonts();
    const auto all = allCases<OrderStyle>();
    QList<OrderStyle> styles(all.begin(), all.end());
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool smoke = arguments.removeAll(u"--smoke"_s) > 0;
    if (!arguments.isEmpty()) {
        styles.clear();
        for (const QString& name : arguments.first().split(u',')) {
            for (OrderStyle style : allCases<OrderStyle>()) {
                if (id(style) == name)
                    styles.append(style);
            }
        }
    }
    if (smoke)
        styles = styles.mid(0, 1);
    QTextStream out(stdout);

    {
        QElapsedTimer clock;
        clock.start();
        ManualClock wall;
        QWidget host;
        OrderArrivalSurface surface(&host, BrandMark::image(), [] { return 1000.0; });
        const double made = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        surface.configure(inputsFor(alertOf(OrderStyle::floodRich, wall.now())));
        QImage screen = canvas(2);
        QPainter painter(&screen);
        surface.paint(painter, QRegion(0, 0, 720, 760));
        painter.end();
        out << "cold first frame (floodRich, ratio 2): surface made in " << milliseconds(made) << " ms, configured and painted in "
            << milliseconds(double(clock.nsecsElapsed()) / 1e6) << " ms\n";
    }

    out << "arrival surface on the pill, 720 x 760, a frame per 1/60 s of media time, dirty region only (ms)\n";
    const auto cell = [](const QString& text, int width) { return text.rightJustified(width); };
    out << QString(u"style"_s).leftJustified(12) << cell(u"median@1"_s, 10) << cell(u"p95@1"_s, 9) << cell(u"max@1"_s, 9)
        << cell(u"median@2"_s, 10) << cell(u"p95@2"_s, 9) << cell(u"max@2"_s, 9) << '\n';
    std::vector<std::pair<OrderStyle, std::vector<quint64>>> allocations;
    for (OrderStyle style : styles) {
        out << id(style).toString().leftJustified(12);
        for (const double ratio : {1.0, 2.0}) {
            Result r = play(style, ratio);
            out << cell(milliseconds(r.median), 10) << cell(milliseconds(r.p95), 9) << cell(milliseconds(r.max), 9);
            if (ratio == 2)
                allocations.emplace_back(style, std::move(r.allocations));
        }
        out << '\n';
        out.flush();
    }

    out << "heap allocations per frame, ratio 2\n"
        << QString(u"style"_s).leftJustified(12) << cell(u"frames"_s, 7) << cell(u"median"_s, 8) << cell(u"max"_s, 7)
        << cell(u"none"_s, 6) << '\n';
    for (const auto& [style, counts] : allocations) {
        const auto none = std::count(counts.begin(), counts.end(), quint64(0));
        out << id(style).toString().leftJustified(12) << cell(QString::number(counts.size()), 7)
            << cell(QString::number(counts[counts.size() / 2]), 8) << cell(QString::number(counts.back()), 7)
            << cell(QString::number(none), 6) << '\n';
    }
    return 0;
}
