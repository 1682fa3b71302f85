/*
 * Runs a real program under a private X server and measures it from outside. An XServer comes
 * first, then a Windows on its connection and a Program started with that display; Windows keeps
 * references to both, so they must outlive its use of them. Measurements arrive through the Qt
 * event loop: socket notifiers drain the X connection and inotify, and waitFor() keeps that loop
 * turning while a benchmark waits. Each new repaint takes a sample of the program's usage, so two
 * samples subtracted give the cost between two frames.
 */
#include "program_probe.h"

#include "platform/audio/sound_work_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <numeric>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <xcb/damage.h>
#include <xcb/xtest.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace trelbo::bench {

QString number(double value, int decimals)
{
    char buffer[48];
    // to_chars ignores the locale, so 2.5 with three decimals is 2.500 everywhere. It writes no
    // terminating null, hence the length taken from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives index 2, the value 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double>& values)
{
    // The 0.0 keeps the sum in double; an integer 0 would cut the fraction at each step.
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

QString option(const QStringList& arguments, const QString& name, const QString& fallback)
{
    const qsizetype at = arguments.indexOf(name);
    // Index 0 is the command itself and -1 means not found, so both give the fallback, as does a
    // name with nothing after it.
    return at > 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

int option(const QStringList& arguments, const QString& name, int fallback)
{
    const QString text = option(arguments, name);
    return text.isEmpty() ? fallback : text.toInt();
}

QString programPath(const QStringList& arguments)
{
    return option(arguments, u"--program"_s, QCoreApplication::applicationDirPath() + u"/Trelbo"_s);
}

QString fontEnvironment(FontSet fonts)
{
    // For the machine's set the entry ends in "=", which Program takes as removal.
    return u"FONTCONFIG_FILE="_s + (fonts == FontSet::own ? QStringLiteral(TRELBO_BENCH_FONTS) : QString());
}

int fontCount(FontSet fonts)
{
    // A configuration of its own, read as the program reads it: the benchmarks' file, or the
    // machine's main one (fonts.conf in fontconfig's folder) when FONTCONFIG_FILE is removed.
    FcConfig* config = FcConfigCreate();
    const QByteArray file = fonts == FontSet::own ? QByteArrayLiteral(TRELBO_BENCH_FONTS) : "fonts.conf";
    // Stays -1 when the configuration can't be loaded, which tells a failure from a set of no
    // fonts.
    int count = -1;
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.constData()), FcTrue)
        && FcConfigBuildFonts(config)) {
        const FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
        count = set != nullptr ? set->nfont : 0;
    }
    FcConfigDestroy(config);
    return count;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer since;
    since.start();
    // WaitForMoreEvents sleeps until something happens. This timer wakes the loop about every 5
    // ms, so the condition and the time limit are still checked when no other event comes.
    QTimer wake;
    wake.start(5);
    // The condition is tested before the limit, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (since.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pause(int ms)
{
    QElapsedTimer since;
    since.start();
    // The extra second keeps the time limit from ending the wait before the condition does.
    waitFor([&] { return since.elapsed() >= ms; }, ms + 1000);
}

// ---- XServer ------------------------------------------------------------------------------------

XServer::XServer(QSize size)
{
    // Xvfb picks a free display and writes its number here. The pipe is not close-on-exec, because
    // Xvfb has to inherit the write end.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    const QByteArray screen = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    m_pid = ::fork();
    if (m_pid == 0) {
        // Ends with the benchmark, however the benchmark ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        // Silences the server's own output, which would otherwise mix with the benchmark's.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed by now, so if Xvfb can't start, the read meets the end of
    // the pipe instead of blocking, and the number stays empty. A full line also means that the
    // server is ready for connections.
    QByteArray number;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipeFds[0]);
    if (number.isEmpty())
        return;
    m_display = u':' + QString::fromLatin1(number);
    m_c = xcb_connect(m_display.toLatin1().constData(), nullptr);
    // xcb_connect returns an object even on failure, so the error has to be asked for and the
    // object still released. Resetting m_c makes ok() false.
    if (xcb_connection_has_error(m_c) != 0) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

XServer::~XServer()
{
    // The connection closes before its server is stopped; the wait afterwards leaves no zombie.
    if (m_c)
        xcb_disconnect(m_c);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// ---- Program ------------------------------------------------------------------------------------

Usage operator-(const Usage& a, const Usage& b)
{
    // The voluntary and sound figures cover living threads, so their difference can be negative
    // when a thread ended between the two samples.
    return {a.cpuMs - b.cpuMs, a.switches - b.switches, a.voluntary - b.voluntary, a.soundMs - b.soundMs};
}

namespace {

int counter(pid_t pid, quint64 config)
{
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = config;
    // Threads and children created later are counted too, which is why the counter must be
    // attached before the program runs.
    attr.inherit = 1;
    return int(::syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

quint64 readCounter(int fd)
{
    quint64 value = 0;
    // A counter that could not be opened reads as 0, so usage() needs no check of its own.
    if (fd < 0 || ::read(fd, &value, sizeof value) != sizeof value)
        return 0;
    return value;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:   value" line of a status file.
qint64 statusField(const QByteArray& status, QByteArrayView name)
{
    // The first match counts: "voluntary_ctxt_switches:" is also part of the nonvoluntary line,
    // which the kernel lists after it.
    const qsizetype at = status.indexOf(name);
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    // For "VmRSS:   20480 kB" the text after the name trims to "20480 kB", and its first word
    // gives 20480.
    return status.mid(at + name.size(), end - at - name.size()).trimmed().split(' ').first().toLongLong();
}

} // namespace

Program::Program(const QString& path, const QStringList& arguments, const QStringList& environment, int cpu)
{
    // Everything the child needs is made before the fork: it runs only async-signal-safe calls.
    std::vector<QByteArray> argStore{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        argStore.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // These pointers lead into argStore, which must stay unchanged until the child has called
    // execve. The same holds for envp and envStore.
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // The name keeps its "=", so an override of HOME= replaces HOME=/root but leaves
        // HOMEPAGE=x alone.
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool overridden = std::any_of(environment.begin(), environment.end(),
                                            [&](const QString& o) { return o.toLocal8Bit().startsWith(name); });
        if (!overridden)
            envStore.push_back(entry);
    }
    for (const QString& entry : environment) {
        // The inherited entry was already left out above, so skipping the bare name here removes
        // the variable altogether.
        if (!entry.endsWith(u'='))  // "NAME=" removes NAME
            envStore.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Holds the child between fork and exec until its counters are attached; otherwise the start
    // of the program could go uncounted. O_CLOEXEC keeps both ends out of the program.
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0)
        CPU_SET(cpu, &set);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        char go = 0;
        // A signal may interrupt the read before the gate opens, so EINTR tries again.
        while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
        }
        // Set before exec, the affinity passes to the program and to each thread it starts.
        if (cpu >= 0)
            ::sched_setaffinity(0, sizeof set, &set);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(gate[0]);
    if (m_pid > 0) {
        // The child is still blocked at the gate, so the counters miss none of the program's own
        // work.
        m_cpu = counter(m_pid, PERF_COUNT_SW_TASK_CLOCK);
        m_switches = counter(m_pid, PERF_COUNT_SW_CONTEXT_SWITCHES);
        // Starts just before the gate opens, so sinceExec() also includes the child's wake-up and
        // the exec itself.
        m_since.start();
    }
    const char go = 1;
    (void)::write(gate[1], &go, 1);
    ::close(gate[1]);
}

Program::~Program()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // Allows about 5 seconds (100 tries, 50 ms apart) for an orderly end before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                // The process has been reaped and its id may be reused, so -1 keeps the code below
                // from signalling it.
                m_pid = -1;
                break;
            }
            ::usleep(50'000);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_cpu >= 0)
        ::close(m_cpu);
    if (m_switches >= 0)
        ::close(m_switches);
}

bool Program::running()
{
    if (m_pid <= 0)
        return false;
    // WNOHANG returns 0 while the program lives. Once it has ended, this call reaps it and forgets
    // the pid, so the destructor sends no signal; the counters stay open, but figures read from
    // /proc become 0.
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

Usage Program::usage() const
{
    Usage u;
    // The task clock counts nanoseconds: 2,500,000 become 2.5 ms.
    u.cpuMs = double(readCounter(m_cpu)) / 1e6;
    u.switches = double(readCounter(m_switches));
    const QString folder = u"/proc/"_s + QString::number(m_pid) + u"/task"_s;
    // There is one folder for each living thread. A thread that ends between the listing and the
    // read leaves an empty text and adds 0.
    for (const QString& task : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(folder + u'/' + task + u"/status"_s);
        u.voluntary += double(statusField(status, "voluntary_ctxt_switches:"));
        // The sound's thread, by the name it gives itself: its time on a CPU in nanoseconds.
        if (status.startsWith(QByteArray("Name:\t") + SoundWorkThread::threadName + '\n'))
            u.soundMs += readFile(folder + u'/' + task + u"/schedstat"_s).split(' ').value(0).toDouble() / 1e6;
    }
    return u;
}

double Program::residentMb() const
{
    // The kernel gives kB, so 20480 becomes 20 MB.
    return double(statusField(readFile(u"/proc/"_s + QString::number(m_pid) + u"/status"_s), "VmRSS:")) / 1024;
}

QList<std::pair<QString, double>> Program::residentByMapping() const
{
    QHash<QString, double> sizes;
    QString name;
    // A mapping is a header line followed by its figures, so the name from the last header applies
    // to each Rss line until the next one. Mappings of the same file add up under one name.
    for (const QByteArray& line : readFile(u"/proc/"_s + QString::number(m_pid) + u"/smaps"_s).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A header has an address range, four more fields and perhaps a path: "7f00-7f10 r-xp 0
        // 08:01 42 /usr/lib/a b.so". Joining from the sixth field on keeps a path with spaces
        // whole; with five fields the mapping is anonymous.
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            name = fields.size() >= 6 ? QString::fromUtf8(fields.mid(5).join(' ')) : u"[anonymous]"_s;
        else if (line.startsWith("Rss:") && fields.size() >= 2)
            sizes[name] += fields[1].toDouble() / 1024;
    }
    QList<std::pair<QString, double>> sorted;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        sorted.append({it.key(), it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

// ---- FileWrites ---------------------------------------------------------------------------------

FileWrites::FileWrites(const QString& folder)
{
    // Non-blocking, because drain() reads until nothing is left and would otherwise hang on its
    // last read.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    watch(folder);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

FileWrites::~FileWrites()
{
    // The notifier goes first, so that it never watches a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileWrites::watch(const QString& folder)
{
    // An inotify watch doesn't reach into subfolders, so each folder needs its own. IN_ONLYDIR
    // refuses anything that is not a folder.
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                       IN_MOVED_TO | IN_CREATE | IN_ONLYDIR);
    if (wd < 0)
        return;
    m_folders.insert(wd, folder);
    // Listing after the watch is set leaves no gap: a folder made in between is listed, reported
    // or both. Watching it twice does no harm, since inotify gives the same descriptor again and
    // the map keeps one entry.
    for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        watch(folder + u'/' + sub);
}

void FileWrites::drain()
{
    // The kernel's records are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            const QString path = m_folders.value(event->wd) + u'/' + name;
            // A new folder gets its watch here, which also covers the subfolders it already has.
            if ((event->mask & IN_CREATE) && (event->mask & IN_ISDIR)) {
                watch(path);
            } else if (event->mask & IN_MOVED_TO) {
                // An atomic write syncs a hidden temporary file and renames it into place.
                ++m_count;
                m_names.append(path);
            }
            // Records vary in length: the fixed part is 16 bytes, and len counts the name with its
            // padding. With a len of 16 the next record starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

// ---- Windows ------------------------------------------------------------------------------------

Windows::Windows(const XServer& server) : m_server(server)
{
    xcb_connection_t* c = server.connection();
    // On the root window this mask reports the mapping, moving and resizing of its direct
    // children, the top-level windows.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, server.root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage && damage->present) {
        // The server assigns extension event numbers at run time, so the type is an offset from
        // its base. Without the extension it stays 0 and no damage is matched.
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        // The extension expects the version exchange before its other requests; only the round
        // trip matters, so the reply is freed unread.
        free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    }
    xcb_flush(c);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { read(); });
    m_sinceDamage.start();
}

Windows::~Windows()
{
    // Uses the XServer's connection, so this object has to be destroyed before the server.
    if (m_damage != 0)
        xcb_damage_destroy(m_server.connection(), m_damage);
    xcb_flush(m_server.connection());
}

void Windows::read()
{
    xcb_connection_t* c = m_server.connection();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The top bit only marks events sent by another client and would spoil the comparisons.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // The dock flag stays false until waitForWindow() reads the window's properties.
            m_mapped.append({map->window, map->override_redirect != 0, false});
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            const QSize size(configure->width, configure->height);
            // A move sends this event too, so only a changed size counts as a resize.
            if (configure->window == m_watched && size != m_size) {
                ++m_resizes;
                m_size = size;
            }
        } else if (m_damageEvent != 0 && type == m_damageEvent) {
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (notify->drawable == m_watched) {
                // The gap is measured from the last notice, not from the frame's start: times 100,
                // 103, 106 and 112 make two frames, the second at 112. Subtracting before the
                // signed cast keeps this right when the server's 32-bit clock wraps. Usage is
                // sampled once, at the frame's first notice.
                if (m_frames.empty() || qint32(notify->timestamp - m_lastDamage) > 4)
                    m_frames.push_back({notify->timestamp, m_program ? m_program->usage() : Usage{}, QRect(), {}});
                const QRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                m_frames.back().damage = m_frames.back().damage.united(area);
                // Each notice carries the window's place on the screen as it was damaged.
                m_frames.back().onScreen.append(area.translated(notify->geometry.x, notify->geometry.y));
                m_lastDamage = notify->timestamp;
                // Restarts the quiet period that waitForRest() measures.
                m_sinceDamage.start();
            }
        }
        std::free(event);
    }
}

namespace {

// A window property of 32-bit values; empty when the window has none or is gone.
std::vector<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr);
    // The length comes in bytes, hence the division by 4. The request asks for at most 64 values.
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
        values.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

std::optional<xcb_window_t> Windows::waitForWindow(const Program& program,
                                                   const std::function<bool(const Mapped&)>& which, int timeoutMs)
{
    xcb_connection_t* c = m_server.connection();
    const xcb_atom_t pid = atom(c, "_NET_WM_PID");
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    std::optional<xcb_window_t> found;
    waitFor(
        [&] {
            // While waiting for a reply, xcb may already have taken events off the socket and
            // queued them. The notifier won't fire for those, so the queue is read here as well.
            read();
            while (!m_mapped.isEmpty()) {
                // What a window carries from before it maps: Qt writes both properties then.
                Mapped mapped = m_mapped.takeFirst();
                // Windows of other processes, or without the property, are dropped for good. Those
                // still queued after a match stay for the next call.
                if (property(c, mapped.window, pid, XCB_ATOM_CARDINAL) != std::vector<quint32>{quint32(program.pid())})
                    continue;
                const std::vector<quint32> types = property(c, mapped.window, type, XCB_ATOM_ATOM);
                mapped.dock = std::find(types.begin(), types.end(), dock) != types.end();
                if (which(mapped)) {
                    // Without a clock from the caller the time is 0.
                    m_mappedAt = clock ? double(clock->nsecsElapsed()) / 1e6 : 0;
                    found = mapped.window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool isIsland(const Windows::Mapped& window)
{
    return window.overrideRedirect && window.dock;
}

// The program is kept as a bare pointer and sampled on later repaints, so it must live as long as
// the window is watched; null records zero usage.
void Windows::watch(xcb_window_t window, const Program* program)
{
    xcb_connection_t* c = m_server.connection();
    // Ends the reports for the window watched before, as one damage object is kept at a time.
    if (m_damage != 0)
        xcb_damage_destroy(c, m_damage);
    m_damage = xcb_generate_id(c);
    // Raw rectangles report each damage as it happens. The other levels hold back notices until
    // the damage is subtracted, which this code never does.
    xcb_damage_create(c, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // The current size is the starting point, so a later event with the same size is no resize.
    m_size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    m_watched = window;
    m_program = program;
    clearFrames();
}

bool Windows::waitForRest(int quietMs, int timeoutMs)
{
    // Quiet counts from this call, so even a still window takes the full quietMs. With 500 ms of
    // quiet, a repaint at 300 ms moves the earliest return to 800 ms.
    m_sinceDamage.start();
    return waitFor(
        [&] {
            read();
            return m_sinceDamage.elapsed() >= quietMs;
        },
        timeoutMs);
}

void Windows::movePointer(int x, int y)
{
    xcb_connection_t* c = m_server.connection();
    // The detail 0 makes the coordinates absolute rather than a step from the present place.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_server.root(), qint16(x), qint16(y), 0);
    xcb_flush(c);
}

void Windows::click()
{
    xcb_connection_t* c = m_server.connection();
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // No reply is awaited, so without the flush both events could stay in the client's buffer.
    xcb_flush(c);
}

} // namespace trelbo::bench
