#pragma once

// What the benchmarks of the real program share: an X server of their own, a program started
// pinned to one CPU with counters over all of its threads, its resident size and file writes, the
// windows it maps and each repaint of one of them, and the pointer. Nothing beyond the kernel and
// the X server: the counters come from perf_event_open, voluntary switches from /proc, repaints
// from the X server's DAMAGE extension, file writes from inotify.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace trelbo::bench {

// Three decimals (or `decimals`), locale-free.
QString number(double value, int decimals = 3);
double median(std::vector<double> values);
double mean(const std::vector<double>& values);

// The value after `name` among the command's arguments, or `fallback`.
QString option(const QStringList& arguments, const QString& name, const QString& fallback = {});
int option(const QStringList& arguments, const QString& name, int fallback);
// The program measured: the one after --program, else the Trelbo beside the benchmark.
QString programPath(const QStringList& arguments);

// The fonts a program of the benchmark sees: the benchmarks' own set (bench/fonts.conf: the fonts
// the program draws with), the same on every machine, or the machine's whole set, which on a
// desktop holds thousands and costs start-up time and memory of its own.
enum class FontSet { own, machine };
// The FONTCONFIG_FILE entry for a program's environment ("NAME=" removes it: the machine's set).
QString fontEnvironment(FontSet fonts);
// How many fonts the set holds, as fontconfig lists them to the program.
int fontCount(FontSet fonts);

// The longest a benchmark waits for what it needs (a window, a connection, a frame): a bound that
// holds for a sanitizer build on a busy two-core machine, never a delay.
constexpr int waitBound = 60'000;

// Runs the event loop until `done` holds or `timeoutMs` pass; whether it held.
bool waitFor(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for `ms`.
void pause(int ms);

// Xvfb on the first free display, `size` pixels at 24 bits, never resetting; stopped with this.
class XServer {
public:
    explicit XServer(QSize size);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return m_c != nullptr; }
    const QString& display() const { return m_display; }
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

private:
    pid_t m_pid = 0;
    QString m_display;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

// What a program used since it started, over all of its threads, the ended ones too.
struct Usage {
    double cpuMs = 0;       // user and system time
    double switches = 0;    // context switches, voluntary and not
    double voluntary = 0;   // of those, voluntary ones, of the threads alive now
    double soundMs = 0;     // of the CPU time, the sound's own thread's (its file read and decoded)
};
Usage operator-(const Usage& a, const Usage& b);

// A program started with `arguments` and `environment` (NAME=value entries that override the
// benchmark's own), pinned to `cpu` (none when negative), with its counters attached before its
// first instruction. Stopped (SIGTERM, then waited for) with this.
class Program {
public:
    Program(const QString& path, const QStringList& arguments, const QStringList& environment, int cpu);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return m_pid > 0 && m_cpu >= 0; }
    pid_t pid() const { return m_pid; }
    // Milliseconds since exec.
    double sinceExec() const { return double(m_since.nsecsElapsed()) / 1e6; }
    bool running();
    Usage usage() const;
    double residentMb() const;
    // The resident size (MB) of each mapping's file (anonymous ones under their kind), largest first.
    QList<std::pair<QString, double>> residentByMapping() const;

private:
    pid_t m_pid = -1;
    int m_cpu = -1;       // counter descriptors
    int m_switches = -1;
    QElapsedTimer m_since;
};

// Files written under a folder and every folder made in it later, as the program's atomic writes
// make them (a temporary file synced, then renamed into place): each rename is one fsync.
class FileWrites {
public:
    explicit FileWrites(const QString& folder);
    ~FileWrites();
    int count() const { return m_count; }
    QStringList names() const { return m_names; }

private:
    void watch(const QString& folder);
    void drain();
    int m_fd = -1;
    QHash<int, QString> m_folders;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_count = 0;
    QStringList m_names;
};

// The top-level windows an X server maps and the repaints of one of them, seen on a connection of
// its own; the event loop reads them as they come.
class Windows {
public:
    explicit Windows(const XServer& server);
    ~Windows();

    // A repaint: the server's time (ms) of its first damage, what the program used by then, the
    // bounding rectangle of what it damaged (device pixels of the window) and the rectangles it
    // damaged on the screen (device pixels of the root, where the window stood then).
    struct Frame {
        quint32 time;
        Usage usage;
        QRect damage;
        QList<QRect> onScreen;
    };

    // A top-level window as it maps, with what tells whose and which it is.
    struct Mapped {
        xcb_window_t window = 0;
        bool overrideRedirect = false;  // outside the window manager's hands
        bool dock = false;              // typed as a dock (_NET_WM_WINDOW_TYPE)
    };
    // Waits for a window of `program` (its _NET_WM_PID) to map that `which` accepts; its id, none
    // after `timeoutMs`.
    std::optional<xcb_window_t> waitForWindow(const Program& program, const std::function<bool(const Mapped&)>& which,
                                              int timeoutMs);
    // Milliseconds on the caller's clock when that window was seen mapped.
    double mappedAt() const { return m_mappedAt; }

    // Counts each repaint of `window` (damage within 4 ms of the last one is the same repaint),
    // sampling `program` at each, and each change of its size.
    void watch(xcb_window_t window, const Program* program);
    const std::vector<Frame>& frames() const { return m_frames; }
    // Times the window changed size since it was watched or the frames were last cleared.
    int resizes() const { return m_resizes; }
    // Starts a new count of frames and resizes.
    void clearFrames()
    {
        m_frames.clear();
        m_resizes = 0;
    }
    // Waits until `window` has not been repainted for `quietMs`; false after `timeoutMs`.
    bool waitForRest(int quietMs, int timeoutMs);

    // Moves the pointer to a point of the root window, in device pixels.
    void movePointer(int x, int y);
    // A left click where the pointer is.
    void click();

    const QElapsedTimer* clock = nullptr;

private:
    void read();
    const XServer& m_server;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint8 m_damageEvent = 0;
    quint32 m_damage = 0;
    xcb_window_t m_watched = 0;
    const Program* m_program = nullptr;
    std::vector<Frame> m_frames;
    quint32 m_lastDamage = 0;
    QElapsedTimer m_sinceDamage;
    QSize m_size;  // of the watched window
    int m_resizes = 0;
    QList<Mapped> m_mapped;
    double m_mappedAt = 0;
};

// The island's window: unmanaged (override-redirect) and typed as a dock, as the program keeps it
// above the other windows. Its size follows what the island draws, so it tells nothing.
bool isIsland(const Windows::Mapped& window);

} // namespace trelbo::bench
