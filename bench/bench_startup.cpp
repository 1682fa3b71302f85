// Measures the program itself, started as a user would start it: the time from exec to the
// island's panel mapped on the X server, its resident size after 10 s idle, and its CPU time and
// context switches (all threads) over the next 30 s idle. Five runs, each in fresh temporary HOME
// and XDG folders; prints each run and the medians.
//
// Build and run (Release), on an X server, session bus and HOME of its own:
//   scripts/bench
//   tests/support/hermetic-run dbus-run-session -- tests/support/xserver-run \
//       taskset -c 0 build/bench/bin/bench_startup [program]
// Without a path it runs the Trelbo (or TrelboStaging) beside itself.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <vector>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 5;
constexpr int panelWidth = 720;
constexpr int panelHeight = 760;

QString number(double value, int decimals)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds until a window of the panel's size is mapped; none after 10 s.
std::optional<double> waitForPanel(xcb_connection_t* c, const QElapsedTimer& since)
{
    const int fd = xcb_get_file_descriptor(c);
    while (since.elapsed() < 10'000) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
            std::free(event);
            if (!mapped)
                continue;
            const double at = double(since.nsecsElapsed()) / 1e6;
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
            const bool panel = geometry != nullptr && geometry->width == panelWidth && geometry->height == panelHeight;
            std::free(geometry);
            if (panel)
                return at;
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 100);
    }
    return std::nullopt;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:   value kB" line of a status file.
qint64 statusField(const QByteArray& status, QByteArrayView name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

struct Usage {
    double cpuSeconds = 0;
    QMap<QString, qint64> switches; // by thread id
};

// Context switches from `before` to `after`: each thread's own, a thread started in between
// with all of its own (one that ended in between is not seen).
qint64 switchesBetween(const Usage& before, const Usage& after)
{
    qint64 total = 0;
    for (auto it = after.switches.cbegin(); it != after.switches.cend(); ++it)
        total += it.value() - before.switches.value(it.key(), 0);
    return total;
}

// User and system time of the process, and the context switches of each of its threads.
Usage usage(qint64 pid)
{
    Usage result;
    const QString folder = u"/proc/"_s + QString::number(pid);
    const QByteArray stat = readFile(folder + u"/stat"_s);
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12)
        result.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    const QStringList tasks = QDir(folder + u"/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const QByteArray status = readFile(folder + u"/task/"_s + task + u"/status"_s);
        result.switches.insert(task, statusField(status, "voluntary_ctxt_switches:")
                                         + statusField(status, "nonvoluntary_ctxt_switches:"));
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (program.isEmpty()) {
        for (const QString& name : {u"Trelbo"_s, u"TrelboStaging"_s}) {
            const QString candidate = QCoreApplication::applicationDirPath() + u'/' + name;
            if (QFile::exists(candidate))
                program = candidate;
        }
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (program.isEmpty() || xcb_connection_has_error(c) != 0) {
        QTextStream(stderr) << "bench_startup: needs the program and an X server (see the header)\n";
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> starts, sizes, cpus, switches;
    out << "run  island mapped (ms)  RSS after 10 s (MB)  CPU over 30 s (ms)  context switches over 30 s\n";
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, folder] : {std::pair{u"HOME"_s, u"home"_s}, {u"XDG_CONFIG_HOME"_s, u"config"_s},
                                           {u"XDG_DATA_HOME"_s, u"data"_s}, {u"XDG_CACHE_HOME"_s, u"cache"_s}}) {
            QDir(home.path()).mkpath(folder);
            environment.insert(name, home.path() + u'/' + folder);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer since;
        since.start();
        process.start(program, {});
        if (!process.waitForStarted()) {
            QTextStream(stderr) << "bench_startup: cannot start " << program << '\n';
            return 1;
        }
        const std::optional<double> mapped = waitForPanel(c, since);
        if (!mapped) {
            QTextStream(stderr) << "bench_startup: no island within 10 s\n";
            return 1;
        }
        QThread::sleep(10);
        const double rss = double(statusField(readFile(u"/proc/"_s + QString::number(process.processId()) + u"/status"_s),
                                              "VmRSS:")) / 1024;
        const Usage before = usage(process.processId());
        QThread::sleep(30);
        const Usage after = usage(process.processId());
        process.terminate();
        process.waitForFinished();

        starts.push_back(*mapped);
        sizes.push_back(rss);
        cpus.push_back((after.cpuSeconds - before.cpuSeconds) * 1000);
        switches.push_back(double(switchesBetween(before, after)));
        out << run << "    " << number(*mapped, 1) << "    " << number(rss, 1) << "    " << number(cpus.back(), 0)
            << "    " << number(switches.back(), 0) << '\n';
        out.flush();
    }
    out << "median  " << number(median(starts), 1) << "    " << number(median(sizes), 1) << "    "
        << number(median(cpus), 0) << "    " << number(median(switches), 0) << '\n';
    xcb_disconnect(c);
    return 0;
}
