#include "account_harness.h"
#include "platform/user_defaults.h"
#include "platform/xdg_paths.h"
#include "service/native_helpers.h"
#include "service/native_keychain.h"
#include "support/program_process.h"
#include "support/session_bus.h"
#include "support/x11_probe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;
using test::X11Probe;

namespace {

// The island's canvas at scale 1, where the program places it (its window is no larger than what the
// island draws and takes there), and what the island's resting pill and its open dashboard take
// of the input part (the clickable rectangle grown by 2 points).
constexpr QSize panelSize(720, 760);
constexpr int pillHeight = 40;
constexpr int dashboardHeight = 200; // at least
// What the island's shadow takes around its body, below more than on the sides.
constexpr QMargins shadowMargins(36, 36, 36, 56);
// The test's window under the island, in one colour.
constexpr quint32 belowColour = 0x2f7fd0;
// It reaches the screen's top, under the island's window at rest.
constexpr QRect belowRect(60, 0, 1800, 1080);
// A point of the screen on the window below, clear of the island's panel and the setup guide.
constexpr QPoint awayPoint(200, 950);

enum : quint32 { keyTab = 0xff09, keyShiftLeft = 0xffe1, keyAltLeft = 0xffe9, keyEscape = 0xff1b };

// In a started process: it is asked to stop when the test ends, however the test ends (a process
// left running holds the test's output open).
void endWithTheTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// The desktop under test (TRELBO_DESKTOP): its window manager, a panel with a tray where it has
// one, or a Wayland compositor with its X server for X clients; each started here on the test's
// X server and session bus, and stopped by its process id.
struct Desktop {
    QString name;
    bool wayland = false;        // the program is a client of Xwayland in a Wayland session
    QString programDisplay;      // DISPLAY for the program
    QString programAuthority;    // XAUTHORITY for the program, where its X server asks for one
    QString waylandDisplay;      // WAYLAND_DISPLAY for the program and the window below
    QString westonLog;
    // The program learns that the pointer went on from the island to a Wayland window: not in the
    // sessions of mutter, GNOME Shell and KWin, where Xwayland tells the island's window nothing
    // (the README says so). There an open dashboard stays open once the pointer has left it, and
    // the checks that need it closed again are left out.
    bool seesLeavingOntoWayland() const { return !wayland || name == u"weston"; }
    std::vector<std::unique_ptr<QProcess>> processes;

    ~Desktop()
    {
        // Helpers the desktop had the bus start (KWin's shortcut daemon, the settings daemon of
        // Xfce) end with the desktop.
        for (const QString& helper : services()) {
            const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(helper);
            if (owner.isValid() && owner.value() > 0)
                stopByPid(pid_t(owner.value()));
        }
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            QProcess& process = **it;
            if (process.state() == QProcess::NotRunning)
                continue;
            process.terminate();
            if (!process.waitForFinished(60'000))
                process.kill();
            process.waitForFinished();
        }
    }

    // Asks a process that is not this one's child to stop, and kills it if it has not within 10 s.
    static void stopByPid(pid_t pid)
    {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0u));
        ::kill(pid, SIGTERM);
        if (fd < 0)
            return;
        pollfd ended{fd, POLLIN, 0};
        if (::poll(&ended, 1, 60'000) == 0)
            ::kill(pid, SIGKILL);
        ::close(fd);
    }

    QProcess& run(const QString& program, const QStringList& arguments, const QHash<QString, QString>& set = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_s); // the tests' offscreen default
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            environment.insert(it.key(), it.value());
        process->setProcessEnvironment(environment);
        process->setChildProcessModifier(&endWithTheTest);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // The machine's session services the desktop asks the bus to start: the test's session bus
    // starts nothing of the machine's but these.
    QStringList services() const
    {
        if (name.startsWith(u"kwin"))
            return {u"org.kde.kglobalaccel"_s};
        if (name == u"xfwm4")
            return {u"org.xfce.Xfconf"_s};
        return {};
    }

    // Starts the desktop; true once its window manager (or compositor) has taken the screen.
    bool start(X11Probe& host)
    {
        programDisplay = qEnvironmentVariable("DISPLAY");
        for (const QString& service : services()) {
            if (!test::provideMachineService(service))
                return false;
        }
        // What the bus starts for the desktop (KWin's shortcut daemon, Xfce's settings daemon)
        // takes the display from the bus's activation environment, and runs on X like the rest.
        QProcess update;
        update.start(u"dbus-update-activation-environment"_s, {u"DISPLAY"_s, u"HOME"_s, u"XDG_CONFIG_HOME"_s,
                                                                u"XDG_RUNTIME_DIR"_s, u"QT_QPA_PLATFORM=xcb"_s});
        if (!update.waitForFinished(60'000) || update.exitCode() != 0)
            return false;
        // The server's core keyboard takes the keymap of the device a key last came from, and
        // tells its clients so when the first key comes through XTEST; mutter then lets go of
        // every key binding and grabs them again, and a Tab pressed meanwhile under load reached
        // the focused window instead of starting Alt-Tab. A key before the desktop starts settles
        // that, as a real keyboard has long done by the time anyone presses Alt-Tab.
        host.key(keyShiftLeft, true);
        host.key(keyShiftLeft, false);

        if (name == u"kwin")
            run(u"kwin_x11"_s, {u"--replace"_s});
        else if (name == u"kwin-no-compositing")
            run(u"kwin_x11"_s, {u"--replace"_s}, {{u"KWIN_COMPOSE"_s, u"N"_s}});
        else if (name == u"kwin-failing-compositing")
            // KWin's OpenGL ES scene does not start on this software renderer: KWin keeps the
            // compositing manager's selection and composites nothing.
            run(u"kwin_x11"_s, {u"--replace"_s}, {{u"KWIN_COMPOSE"_s, u"O2ES"_s}});
        else if (name == u"mutter")
            run(u"mutter"_s, {u"--x11"_s, u"--replace"_s});
        else if (name == u"xfwm4")
            run(u"xfwm4"_s, {u"--replace"_s});
        else if (name == u"openbox")
            run(u"openbox"_s, {});
        else if (name == u"weston")
            return startWeston();
        else if (name == u"mutter-wayland" || name == u"gnome-shell" || name == u"kwin-wayland")
            return startNested();
        else
            return false;
        const bool managed = QTest::qWaitFor([&] { return windowManagerRuns(host); }, 60'000);
        if (!managed || name != u"xfwm4")
            return managed;
        return startPanel(host);
    }

    // The window manager has announced itself and manages windows: a window of the test's is
    // shown. Mapped again until it is, since a window manager may drop what comes while it
    // starts (openbox does: a window mapped then is never managed); mapping a mapped window does
    // nothing.
    static bool windowManagerRuns(X11Probe& x)
    {
        const QList<quint32> check = x.property(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        if (check.size() != 1 || x.property(check.first(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW) != check)
            return false;
        static xcb_window_t asking = XCB_WINDOW_NONE;
        if (asking == XCB_WINDOW_NONE)
            asking = x.makeWindow(QRect(0, 0, 8, 8), 0, "asking", false);
        if (!x.viewable(asking)) {
            x.map(asking);
            return false;
        }
        x.destroy(asking);
        return true;
    }

    // xfce4-panel at the top with a tray and nothing else, from a configuration of its own.
    bool startPanel(X11Probe& host)
    {
        const QString folder = xdgConfigHome() + u"/xfce4/xfconf/xfce-perchannel-xml"_s;
        QFile config(folder + u"/xfce4-panel.xml"_s);
        if (!QDir().mkpath(folder) || !config.open(QIODevice::WriteOnly))
            return false;
        config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
        config.close();
        run(u"xfce4-panel"_s, {});
        // The tray takes items once it watches for them; the panel reserves its strip.
        return QTest::qWaitFor(
            [&] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s)
                       && workArea(host).top() > 0;
            },
            60'000);
    }

    // xfce4-panel started again, with `set` in its environment (a theme, say): a new tray.
    bool restartPanel(const QHash<QString, QString>& set)
    {
        for (const std::unique_ptr<QProcess>& process : processes) {
            if (process->program() == u"xfce4-panel" && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(60'000))
                    return false;
            }
        }
        run(u"xfce4-panel"_s, {}, set);
        return QTest::qWaitFor(
            [&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s); },
            60'000);
    }

    // weston on the test's X server (a window a little smaller than the screen, so that the
    // pointer can enter it), with Xwayland for X clients. Its desktop shell's panel would take the
    // top of the screen's input without telling X clients (see the README): none here. Nor its
    // fades: the screen read before the program ran would catch the desktop fading in.
    bool startWeston()
    {
        wayland = true;
        QFile config(xdgConfigHome() + u"/weston.ini"_s);
        if (!QDir().mkpath(xdgConfigHome()) || !config.open(QIODevice::WriteOnly))
            return false;
        config.write("[shell]\npanel-position=none\nstartup-animation=none\nanimation=none\nclose-animation=none\n");
        config.close();
        waylandDisplay = u"wayland-trelbo"_s;
        westonLog = qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/weston.log"_s;
        run(u"weston"_s, {u"--backend=x11-backend.so"_s, u"--xwayland"_s, u"--use-pixman"_s, u"--width=1900"_s,
                          u"--height=1060"_s, u"--socket="_s + waylandDisplay, u"--log="_s + westonLog});
        static const QRegularExpression listening(u"xserver listening on display (:\\d+)"_s);
        return QTest::qWaitFor(
            [&] {
                QFile log(westonLog);
                if (!log.open(QIODevice::ReadOnly))
                    return false;
                const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log.readAll()));
                programDisplay = match.captured(1);
                return match.hasMatch();
            },
            60'000);
    }

    // A Wayland session nested on the test's X server, its output a window a little smaller than
    // the screen (so that the pointer can enter it) at the screen's top left, with Xwayland for X
    // clients: mutter, GNOME Shell or KWin. Each runs in a mount namespace of its own: they pick
    // their Xwayland display counting up from :0 by the sockets and lock files they see (mutter
    // gives up after 50), and the sockets they make there are reached through their abstract
    // names; GNOME Shell stops when logind lists seats, so it sees an empty /run/systemd.
    bool startNested()
    {
        wayland = true;
        waylandDisplay = u"wayland-trelbo"_s;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString log = runtime + u"/compositor.log"_s;
        const QString told = runtime + u"/xwayland-display"_s;
        QStringList command;
        QHash<QString, QString> set{{u"MUTTER_DEBUG_DUMMY_MODE_SPECS"_s, u"1900x1060"_s}};
        if (name == u"kwin-wayland") {
            // The installed binary carries a file capability that a container refuses at exec; a
            // copy has none. KWin tells its Xwayland display to the program it starts (a script
            // here: KWin splits the words of what it starts itself).
            const QString copy = runtime + u"/kwin_wayland"_s;
            const QString teller = runtime + u"/tell-display"_s;
            QFile script(teller);
            if (!QFile::copy(u"/usr/bin/kwin_wayland"_s, copy) || !script.open(QIODevice::WriteOnly))
                return false;
            script.write("#!/bin/sh\necho \"$DISPLAY\" >\"$0.part\" && echo \"$XAUTHORITY\" >>\"$0.part\" && mv \"$0.part\" \""
                         + told.toLocal8Bit() + "\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            command = {copy, u"--x11-display"_s, programDisplay, u"--xwayland"_s, u"--socket"_s, waylandDisplay,
                       u"--width"_s, u"1900"_s, u"--height"_s, u"1060"_s, u"--no-lockscreen"_s, teller};
            set.insert(u"KWIN_COMPOSE"_s, u"Q"_s);
        } else {
            if (name == u"gnome-shell") {
                // A system bus of its own, which the shell needs and finds empty: a bus of the
                // suite's configuration, with no service to start.
                const QString folder = runtime + u"/system-bus"_s;
                const QString systemBus = u"unix:path="_s + folder + u"/socket"_s;
                if (!QDir().mkpath(folder + u"/services"_s)
                    || !QFile::copy(QStringLiteral(TRELBO_BUS_CONFIG), folder + u"/bus.conf"_s))
                    return false;
                run(u"dbus-daemon"_s, {u"--config-file="_s + folder + u"/bus.conf"_s, u"--nofork"_s, u"--nopidfile"_s,
                                       u"--address="_s + systemBus});
                if (!QTest::qWaitFor([&] { return QFile::exists(folder + u"/socket"_s); }, 60'000))
                    return false;
                set.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemBus);
                command = {u"gnome-shell"_s, u"--nested"_s, u"--wayland"_s};
            } else {
                command = {u"mutter"_s, u"--nested"_s, u"--wayland"_s};
            }
            command << u"--wayland-display="_s + waylandDisplay;
        }
        const QString inNamespace = uR"(mount -t tmpfs none /tmp/.X11-unix || exit 1
if [ -d /run/systemd ]; then mount -t tmpfs none /run/systemd || exit 1; fi
exec "$@" >"$TRELBO_COMPOSITOR_LOG" 2>&1)"_s;
        set.insert(u"TRELBO_COMPOSITOR_LOG"_s, log);
        QStringList arguments{u"--mount"_s, u"--propagation"_s, u"private"_s};
        if (::geteuid() != 0)
            arguments << u"--map-root-user"_s;
        arguments << u"sh"_s << u"-c"_s << inNamespace << u"sh"_s << command;
        run(u"unshare"_s, arguments, set);

        static const QRegularExpression mutterSaid(u"Using public X11 display (:\\d+)"_s);
        const bool started = QTest::qWaitFor(
            [&] {
                if (name == u"kwin-wayland") {
                    QFile file(told);
                    if (!file.open(QIODevice::ReadOnly))
                        return false;
                    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
                    programDisplay = lines.value(0);
                    programAuthority = lines.value(1);
                    return !programDisplay.isEmpty();
                }
                QFile file(log);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QRegularExpressionMatch match = mutterSaid.match(QString::fromUtf8(file.readAll()));
                if (!match.hasMatch())
                    return false;
                // mutter's Xwayland asks for the cookie it writes into the runtime folder.
                const QStringList cookies = QDir(runtime).entryList({u".mutter-Xwaylandauth.*"_s}, QDir::Hidden | QDir::Files);
                if (cookies.isEmpty())
                    return false;
                programDisplay = match.captured(1);
                programAuthority = runtime + u'/' + cookies.first();
                return true;
            },
            120'000);
        if (!started) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                qWarning().noquote() << "the compositor said:" << QString::fromUtf8(file.readAll().right(4000));
        }
        return started;
    }

    // The screen without the panels' strips, as the window manager reports it; the whole screen
    // without a report.
    static QRect workArea(const X11Probe& x)
    {
        const QList<quint32> area = x.property(x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        if (area.size() < 4)
            return x.rectOnScreen(x.root());
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    }
};

// The Wayland window below the island in a Wayland session (tests/desktop/wayland_below.py), in
// the colour of the test's own window below, whose output tells the enters, leaves, presses and
// wheel steps it receives.
struct WaylandBelow {
    QProcess process;
    QByteArray log;

    bool start(const Desktop& desktop)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WAYLAND_DISPLAY"_s, desktop.waylandDisplay);
        environment.insert(u"GDK_BACKEND"_s, u"wayland"_s);
        environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier(&endWithTheTest);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The system's Python, where python3-gi installs.
        QStringList arguments{QStringLiteral(TRELBO_WAYLAND_BELOW)};
        // weston keeps no X window above a Wayland window the user activates: there the window
        // stands clear of the island's place.
        if (desktop.name == u"weston")
            arguments << u"--size=1800x1000"_s;
        process.start(u"/usr/bin/python3"_s, arguments);
        return process.waitForStarted();
    }
    // Whether a line holding `text` has come.
    bool told(const QByteArray& text)
    {
        log += process.readAllStandardOutput();
        return log.contains(text);
    }
    ~WaylandBelow()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
};

// Waits until a condition holds, read once each time: what is read here from the screen and the
// window manager may change again at once (an alert starting, the window manager's own steps),
// and QTRY_VERIFY reads its condition again after its wait and fails on a change in between.
#define WAIT_UNTIL(condition) QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, 60'000), #condition)
// Fails with the text, if there is one.
#define QVERIFY_NONE(text)                                                                                   \
    do {                                                                                                     \
        const std::optional<QString> failure = (text);                                                      \
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));                                         \
    } while (false)

QString rectText(const QRect& r)
{
    return u"(%1 %2 %3 %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Channels of two colours apart by at most `tolerance`.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// The real program under a real desktop, the same checks for every window manager; which checks
// a desktop takes is in tests/desktop/CMakeLists.txt, with the reason for any it does not.
class WindowManagersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<X11Probe> m_host;    // the screen and the pointer
    std::unique_ptr<X11Probe> m_x;       // the program's X server (Xwayland's under weston)
    std::unique_ptr<Harness> m_service;
    std::unique_ptr<test::ProgramProcess> m_program;
    std::unique_ptr<WaylandBelow> m_waylandBelow;
    xcb_window_t m_below = XCB_WINDOW_NONE;
    xcb_window_t m_probe = XCB_WINDOW_NONE; // the test's window moved to see the compositor catch up
    int m_probeMoves = 0;
    QImage m_beforeProgram; // the screen under the island's panel before the program ran
    qint64 m_nextCursor = 4;
    int m_sockets = 0; // the fake service's connections before the program's newest

    X11Probe& host() { return *m_host; }
    X11Probe& x() { return *m_x; }
    qint64 pid() const { return m_program->process.processId(); }

    // The island's window: the program's dock.
    xcb_window_t island()
    {
        const xcb_atom_t dock = x().atom("_NET_WM_WINDOW_TYPE_DOCK");
        for (const xcb_window_t window : x().windowsOf(pid())) {
            if (x().property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).contains(dock))
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    // The program's window of a title.
    xcb_window_t titled(const QByteArray& title)
    {
        for (const xcb_window_t window : x().windowsOf(pid())) {
            if (x().text(window, "_NET_WM_NAME") == title)
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    // The program's viewable windows outside the window manager (override-redirect) but the
    // island's: its tool tips (of that window type), and its menus (Qt gives them no type of
    // their own).
    QList<xcb_window_t> popups(bool toolTips)
    {
        QList<xcb_window_t> found;
        const xcb_atom_t toolTip = x().atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
        const xcb_window_t own = island();
        for (const xcb_window_t window : x().windowsOf(pid())) {
            if (window != own && x().viewable(window) && x().overrideRedirect(window)
                && x().property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).contains(toolTip) == toolTips)
                found.append(window);
        }
        return found;
    }
    QList<xcb_window_t> menus() { return popups(false); }
    QList<xcb_window_t> toolTips() { return popups(true); }

    // The island's window on the screen.
    QRect panelRect() { return x().rectOnScreen(island()); }
    // The island's canvas on the screen, where the program places it: at the top centre of the
    // screen's free area, 8 points under its top.
    QRect placedRect()
    {
        const QRect area = Desktop::workArea(x());
        return QRect(QPoint(area.left() + (area.width() - panelSize.width()) / 2, area.top() + 8), panelSize);
    }

    // The island's input part on the screen: its clickable rectangle grown by 2 points.
    QRect islandRect()
    {
        const xcb_window_t window = island();
        const QList<QRect> shape = x().shape(window, XCB_SHAPE_SK_INPUT);
        return shape.size() == 1 ? shape.first().translated(x().rectOnScreen(window).topLeft()) : QRect();
    }

    xcb_window_t active() { return x().property(x().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0); }

    // The pointer to a point in one motion, as a flick or a jump gives it.
    void jump(QPoint to) { host().move(to); }
    // The pointer to a point, as a hand moves it: two motions.
    void glide(QPoint to)
    {
        host().move(to + QPoint(-2, 1));
        host().move(to);
    }

    bool dashboardOpen() { return islandRect().height() >= dashboardHeight; }
    bool pillAtRest()
    {
        const QRect rect = islandRect();
        return !rect.isEmpty() && rect.height() <= pillHeight;
    }
    // How the screen now, read in `area`, differs from the screen before the program ran: the pixels
    // compared (all but those `leftOut` names), those changed, and where they lie.
    struct ScreenChanges {
        int compared = 0;
        int changed = 0;
        QRect where;
        QString first; // the first pixel changed: where, now and before
    };
    ScreenChanges changesSinceBefore(const QImage& now, QRect area, const std::function<bool(QPoint)>& leftOut)
    {
        ScreenChanges changes;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                const QPoint at = area.topLeft() + QPoint(x, y);
                if (leftOut(at))
                    continue;
                ++changes.compared;
                if (!near(now.pixel(x, y), m_beforeProgram.pixel(at), 6)) {
                    if (changes.changed++ == 0)
                        changes.first = u"(%1 %2) %3 was %4"_s.arg(at.x()).arg(at.y())
                                            .arg(now.pixel(x, y), 8, 16, QChar(u'0'))
                                            .arg(m_beforeProgram.pixel(at), 8, 16, QChar(u'0'));
                    changes.where = changes.where.united(QRect(at, QSize(1, 1)));
                }
            }
        }
        return changes;
    }

    // The island at rest and nothing moving: its window is the pill's again, as it is once no
    // hover, alert or animation is left.
    bool quiet() { return pillAtRest() && panelRect().height() <= pillHeight; }

    // The island's body where its pill stands: near black.
    bool islandDrawnAt(QPoint point)
    {
        const QImage pixel = host().image(QRect(point, QSize(1, 1)));
        return !pixel.isNull() && qGray(pixel.pixel(0, 0)) < 40;
    }
    bool belowShownAt(QPoint point)
    {
        const QImage pixel = host().image(QRect(point, QSize(1, 1)));
        return !pixel.isNull() && near(pixel.pixel(0, 0), belowColour | 0xff000000, 4);
    }
    // A point on the resting pill's body, clear of its icon and figures.
    QPoint onPillBody()
    {
        const QRect pill = islandRect();
        return QPoint(pill.center().x(), pill.top() + 4);
    }

    // A live order from the service: the island plays its alert.
    bool sendOrder()
    {
        const NativeEvent event = samples::event(m_nextCursor++, m_service->now() - 500);
        m_service->stream.append(event);
        // The running program's connection: the newest.
        FakeSocket* socket = m_service->fake.sockets().last();
        socket->sendText(QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
        return true;
    }

    // The order's alert on the island: the flood style's green across the panel's top.
    bool alertShown() { return greenPixels(QRect(placedRect().topLeft(), QSize(panelSize.width(), 200))) >= 2000; }
    // An alert plays, as the program tells the X server: the island's window holds the alert's
    // frame, beyond the resting pill (with the pointer away and no dashboard, nothing else grows
    // it). A loaded machine may show few of the alert's frames, but the window stays grown for it
    // until the alert ends.
    bool alertPlaying() { return panelRect().height() > pillHeight && !dashboardOpen(); }

    // The pixels of one colour in an area of the screen; -1 unread.
    int pixelsOf(quint32 colour, const QRect& area)
    {
        const QImage image = host().image(area);
        int shown = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                shown += near(image.pixel(x, y), colour | 0xff000000, 6) ? 1 : 0;
        }
        return image.isNull() ? -1 : shown;
    }

    // Pixels of the flood style's green in an area of the screen.
    int greenPixels(const QRect& area)
    {
        const QImage image = host().image(area);
        int green = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                green += qGreen(p) > 150 && qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 40 ? 1 : 0;
            }
        }
        return green;
    }

    // Starts the program on the desktop's display; it connects to the fake service, which tells
    // it that it is connected.
    void startProgram()
    {
        launchProgram();
        connectProgram();
    }
    void launchProgram()
    {
        QHash<QString, QString> set{{u"TRELBO_TEST_API_ORIGIN"_s, m_service->origin()},
                                    {u"DISPLAY"_s, m_desktop->programDisplay}};
        if (!m_desktop->programAuthority.isEmpty())
            set.insert(u"XAUTHORITY"_s, m_desktop->programAuthority);
        QStringList removed{u"WAYLAND_DISPLAY"_s};
        if (m_desktop->wayland) {
            set.insert(u"WAYLAND_DISPLAY"_s, m_desktop->waylandDisplay);
            removed.clear();
        }
        m_sockets = int(m_service->fake.sockets().size());
        m_program = std::make_unique<test::ProgramProcess>(QStringLiteral(TRELBO_PROGRAM), QStringList(), set, removed);
        QVERIFY(m_program->process.waitForStarted());
    }
    void connectProgram()
    {
        QVERIFY(m_service->fake.waitForSockets(m_sockets + 1, 60'000));
        QVERIFY(m_service->send(m_sockets, m_service->ready()));
    }

    // Ends the program; true once its windows are gone.
    bool stopProgram()
    {
        const qint64 ended = pid();
        m_program.reset();
        return QTest::qWaitFor([&] { return x().windowsOf(ended).isEmpty(); }, 60'000);
    }

    // A window of no window manager of the test's over a part of the screen, in one colour;
    // returned once the desktop shows it (a compositor shows a new window a little later).
    xcb_window_t showUnmanaged(const QRect& rect)
    {
        constexpr quint32 colour = 0x30d050;
        const xcb_window_t window = x().makeUnmanaged(rect, colour);
        QImage pixel;
        if (!QTest::qWaitFor([&] {
                pixel = host().image(QRect(rect.center(), QSize(1, 1)));
                return !pixel.isNull() && near(pixel.pixel(0, 0), colour | 0xff000000, 6);
            }, 60'000))
            qWarning("the window of the test's at (%d %d) is not shown: %08x there", rect.center().x(), rect.center().y(),
                     pixel.isNull() ? 0 : pixel.pixel(0, 0));
        return window;
    }

    // In a Wayland session the compositor gives the pointer to an X window where it last knew the
    // window to stand, and Xwayland then places the pointer in that window as far from its corner
    // as the compositor said: a busy compositor that has not yet taken in the island's window
    // moving (it learns that from the X server, some time after the X server has it) hands the
    // island a click beside it, shifted onto the island as far as the window moved. A small window
    // of the test's, moved now, shows at its new place only once the compositor has taken in all
    // that the X server told it before (the island's moves among it) and drawn a frame with it.
    // It stands at the bottom right of the compositor's output, clear of the island, the setup
    // guide and the pointer's places.
    void compositorCaughtUp()
    {
        if (!m_desktop->wayland)
            return;
        constexpr quint32 colour = 0xd03090;
        const QRect place(QPoint(1700 + m_probeMoves++ % 2 * 60, 1000), QSize(40, 20));
        if (m_probe == XCB_WINDOW_NONE)
            m_probe = x().makeUnmanaged(place, colour);
        else
            x().moveWindow(m_probe, place.topLeft());
        WAIT_UNTIL(pixelsOf(colour, place.adjusted(2, 2, -2, -2)) == (place.width() - 4) * (place.height() - 4));
    }

    // The pointer leaves the island for the window below. In Wayland sessions where Xwayland tells
    // the island nothing once the pointer has gone on to a Wayland window, it crosses an X window
    // first (a small one of the test's, over the others), as the README says a user does there.
    void leaveIsland()
    {
        if (!m_desktop->seesLeavingOntoWayland()) {
            const QRect crossing(awayPoint - QPoint(0, 200), QSize(80, 40));
            const xcb_window_t window = showUnmanaged(crossing);
            auto gone = qScopeGuard([&] { x().destroy(window); });
            glide(crossing.center());
            WAIT_UNTIL(x().pointer() == crossing.center());
        }
        glide(awayPoint);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_desktop = std::make_unique<Desktop>();
        m_desktop->name = qEnvironmentVariable("TRELBO_DESKTOP");
        m_host = std::make_unique<X11Probe>();
        QVERIFY(host().connected());
        QVERIFY2(m_desktop->start(host()), qPrintable(m_desktop->name));
        if (!m_desktop->programAuthority.isEmpty())
            qputenv("XAUTHORITY", m_desktop->programAuthority.toLocal8Bit());
        m_x = std::make_unique<X11Probe>(qPrintable(m_desktop->programDisplay));
        QVERIFY(QTest::qWaitFor([&] { return x().connected(); }, 60'000));

        // A window under the island: the test's own, or a Wayland one in a Wayland session.
        if (m_desktop->wayland) {
            m_waylandBelow = std::make_unique<WaylandBelow>();
            QVERIFY(m_waylandBelow->start(*m_desktop));
            // A nested compositor takes the pointer once it enters its window from outside; the
            // window below has it once it is shown there.
            QVERIFY(QTest::qWaitFor([&] {
                // GNOME Shell starts in its overview, which Escape leaves.
                if (m_desktop->name == u"gnome-shell") {
                    host().key(keyEscape, true);
                    host().key(keyEscape, false);
                }
                host().move(QPoint(1915, 1075));
                host().move(awayPoint);
                return m_waylandBelow->told("enter");
            }, 60'000));
        } else {
            m_below = x().makeWindow(belowRect, belowColour, "below");
            // Shown whole, to its corners (a desktop may draw its own edge around it): a desktop
            // may show a new window growing or fading in (mutter grows it from its centre), and on
            // a loaded machine two readings of the screen alike may both catch it on its way.
            const auto shownWhole = [&] {
                const QRect shown = (x().rectOnScreen(m_below) & Desktop::workArea(x())).adjusted(2, 2, -2, -2);
                return x().viewable(m_below) && !shown.isEmpty() && belowShownAt(shown.topLeft())
                       && belowShownAt(shown.topRight()) && belowShownAt(shown.bottomLeft())
                       && belowShownAt(shown.bottomRight()) && belowShownAt(awayPoint);
            };
            QVERIFY(QTest::qWaitFor(shownWhole, 60'000));
        }
        // The screen before the program, once the window below has drawn and the desktop's
        // animations have ended: the window below in its own colour (weston and mutter fade new
        // windows in, and a busy compositor can show one step of the fade for two readings) and
        // two readings alike. A GNOME Shell session started as root shows banners at the top
        // centre ("Logged in as a privileged user", "Screen Lock disabled") one after the other,
        // which take clicks there and go once the pointer has moved: until the island's place
        // shows the window below only.
        const QRect area = Desktop::workArea(x());
        const QRect place(area.center().x() - panelSize.width() / 2, area.top(), panelSize.width(), 200);
        const auto topCentreClear = [&] {
            if (m_desktop->name != u"gnome-shell")
                return true;
            for (int y = place.top(); y <= place.bottom(); ++y) {
                for (int x = place.left(); x <= place.right(); ++x) {
                    if (!near(m_beforeProgram.pixel(x, y), belowColour | 0xff000000, 4))
                        return false;
                }
            }
            return true;
        };
        int moves = 0;
        QVERIFY2(QTest::qWaitFor([&] {
            const QImage previous = m_beforeProgram;
            m_beforeProgram = host().image(host().rectOnScreen(host().root()));
            if (m_beforeProgram.isNull())
                return false;
            if (!topCentreClear()) {
                glide(awayPoint + QPoint(moves++ % 2 * 8, 0));
                return false;
            }
            // Up and left of the pointer, which rests at awayPoint.
            const QPoint onBelow = awayPoint - QPoint(40, 40);
            return near(m_beforeProgram.pixel(onBelow), belowColour | 0xff000000, 4) && m_beforeProgram == previous;
        }, 120'000), "the screen did not settle before the program");

        // The program, signed in and paired on the loopback fake service with a saved session; the
        // setup guide opens on its live step.
        m_service = std::make_unique<Harness>(false);
        for (qint64 cursor = 1; cursor <= 3; ++cursor)
            m_service->stream.append(samples::event(cursor, m_service->now() - 3'600'000));
        m_service->answerSessionChecks();
        const NativeSession session = m_service->session();
        NativeKeychain().save(session, true);
        const QString key = nativeDigest(QStringList{session.origin, session.userId, session.scope->workspace_id,
                                                     session.scope->connection_id}
                                             .join(u'|'));
        UserDefaults(xdgConfigHome(), u"dev.trelbo.mac"_s).set(u"setupTestedScope"_s, key);
        startProgram();
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(QTest::qWaitFor([&] { return island() != XCB_WINDOW_NONE && pillAtRest(); }, 60'000));
    }

    // The first window opens focused, in the window manager's frame, under its title.
    void setupGuideFocusedAndTitled()
    {
        xcb_window_t guide = XCB_WINDOW_NONE;
        WAIT_UNTIL((guide = titled("Set up Trelbo")) != XCB_WINDOW_NONE && x().viewable(guide));
        // (Qt 6.4's QVERIFY2 builds its message on success too: these reads are made on failure only.)
        if (!QTest::qWaitFor([&] { return active() == guide; }, 60'000)) {
            QFAIL(qPrintable(u"active %1 (%2, type %3), the guide %4, the island %5"_s.arg(active(), 0, 16)
                                 .arg(QString::fromUtf8(x().text(active(), "WM_NAME")))
                                 .arg(x().property(active(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).value(0))
                                 .arg(guide, 0, 16).arg(island(), 0, 16)));
        }
        QVERIFY2(x().topLevelOf(guide) != guide, "the window manager gave it no frame");
    }

    // Viewable at the top centre of the screen's free area, 8 points under its top (within two
    // pixels: weston's X window manager puts it off by two).
    void islandShownAtTheTop()
    {
        const xcb_window_t window = island();
        // Shown once the window manager has shown it (and any frame it gives it).
        WAIT_UNTIL(x().viewable(window));
        const QRect area = Desktop::workArea(x());
        const QRect panel = panelRect();
        QVERIFY2(std::abs(panel.center().x() - area.center().x()) <= 2, qPrintable(rectText(panel) + rectText(area)));
        QVERIFY2(std::abs(panel.top() - (area.top() + 8)) <= 2, qPrintable(rectText(panel) + rectText(area)));
        WAIT_UNTIL(islandDrawnAt(onPillBody()));
    }

    // As the window manager keeps the states: out of task lists and pagers.
    void notInTheTaskListOrPager()
    {
        const QList<quint32> states = x().property(island(), "_NET_WM_STATE", XCB_ATOM_ATOM);
        QVERIFY(states.contains(x().atom("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(states.contains(x().atom("_NET_WM_STATE_SKIP_PAGER")));
        QVERIFY(!states.contains(x().atom("_NET_WM_STATE_DEMANDS_ATTENTION")));
    }

    // A click on another window activates it and raises it; the island stays above it: its open
    // dashboard, where it lies over that window, shows the day's total in green.
    void aboveTheActiveWindow()
    {
        host().click(awayPoint);
        if (m_desktop->wayland) {
            WAIT_UNTIL(m_waylandBelow->told("press"));
        } else {
            WAIT_UNTIL(active() == m_below);
            // The island restacks itself over the window raised.
            WAIT_UNTIL(x().stacking().indexOf(x().topLevelOf(island())) > x().stacking().indexOf(x().topLevelOf(m_below)));
        }
        glide(islandRect().center());
        WAIT_UNTIL(dashboardOpen());
        const QRect dashboard = islandRect();
        WAIT_UNTIL(greenPixels(QRect(dashboard.left(), dashboard.top() + 60, dashboard.width(), 140)) > 200);
    }

    // Presses and wheel steps in the island's window beside the island go to the window below: at
    // rest, at rest again after a hover, in the whole canvas the window grows to while an alert
    // plays, beside the open dashboard from 8 pixels outside its body (where its shadow falls on
    // an X11 desktop), and beside an alert that starts while the dashboard is open, where the
    // dashboard was.
    void clicksAndScrollsBesideReachTheWindowBelow_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at rest") << u"at rest"_s;
        // Under GNOME Shell a click beside the pill right after the dashboard closed did not reach
        // the Wayland window in 2 of 3 runs, although the pointer had entered it (the README says
        // so).
        if (m_desktop->name != u"gnome-shell")
            QTest::newRow("after a hover") << u"after a hover"_s;
        QTest::newRow("during an alert") << u"during an alert"_s;
        QTest::newRow("beside the open dashboard") << u"beside the open dashboard"_s;
        QTest::newRow("beside an alert from the open dashboard") << u"beside an alert from the dashboard"_s;
    }
    void clicksAndScrollsBesideReachTheWindowBelow()
    {
        QFETCH(QString, when);
        const QRect guide = x().rectOnScreen(x().topLevelOf(titled("Set up Trelbo")));
        const auto reachBelow = [&](QPoint beside) {
            if (!placedRect().contains(beside) || islandRect().contains(beside) || guide.contains(beside))
                return false;
            compositorCaughtUp();
            if (QTest::currentTestFailed())
                return false;
            if (m_desktop->wayland)
                m_waylandBelow->log.clear();
            host().click(beside, 1);
            host().click(beside, 4);
            host().click(beside, 5);
            if (m_desktop->wayland)
                return QTest::qWaitFor([&] { return m_waylandBelow->told("press 1") && m_waylandBelow->told("scroll"); },
                                       60'000);
            const QPoint at = beside - x().rectOnScreen(m_below).topLeft();
            const QList<std::pair<int, QPoint>> expected{{1, at}, {4, at}, {5, at}};
            return QTest::qWaitFor([&] { return x().presses(m_below).mid(x().presses(m_below).size() - 3) == expected; },
                                   60'000);
        };
        // Nothing when a click there reaches the window below; else where, and what stood there.
        const auto astray = [&](QPoint beside) -> std::optional<QString> {
            if (reachBelow(beside))
                return std::nullopt;
            return u"at (%1 %2): the island's window %3, its input part %4, the guide %5%6"_s.arg(beside.x()).arg(beside.y())
                .arg(rectText(panelRect()), rectText(islandRect()), rectText(guide),
                     m_desktop->wayland ? u"; the Wayland window told: "_s + QString::fromUtf8(m_waylandBelow->log).simplified()
                                        : QString());
        };
        leaveIsland();
        WAIT_UNTIL(quiet());
        if (when == u"after a hover") {
            glide(islandRect().center());
            WAIT_UNTIL(dashboardOpen());
            leaveIsland();
            WAIT_UNTIL(quiet());
        }
        if (when == u"at rest" || when == u"after a hover") {
            // Beside the resting pill, in the strip the window keeps at rest.
            const QRect pill = islandRect();
            QVERIFY_NONE(astray(QPoint(pill.left() - 40, pill.center().y())));
            QVERIFY_NONE(astray(QPoint(pill.right() + 40, pill.top() + 4)));
        } else if (when == u"during an alert") {
            // Left of the island and of the setup guide standing under it, once the alert plays;
            // the alert plays out before the next check.
            QVERIFY(sendOrder());
            WAIT_UNTIL(alertPlaying());
            QVERIFY_NONE(astray(placedRect().topLeft() + QPoint(16, 150)));
        } else if (when == u"beside the open dashboard") {
            glide(islandRect().center());
            // The window has grown to the dashboard (it grows before the island's input part does).
            WAIT_UNTIL(dashboardOpen() && panelRect().height() > dashboardHeight);
            // The body, inside the input part's margin of 2 points; beside it above the setup
            // guide, which stands under the dashboard's lower part.
            const QRect body = islandRect().adjusted(2, 2, -2, -2);
            QVERIFY_NONE(astray(QPoint(body.left() - 8, body.top() + 100)));
            QVERIFY_NONE(astray(QPoint(body.right() + 8, body.top() + 100)));
            QVERIFY_NONE(astray(QPoint(body.left() - 30, body.top() + 60)));
        } else {
            glide(islandRect().center());
            WAIT_UNTIL(dashboardOpen() && panelRect().height() > dashboardHeight);
            const QRect dashboard = panelRect();
            QVERIFY(sendOrder());
            // Where the dashboard's window stood, clear of the window now and of the setup guide.
            const auto whereTheDashboardWas = [&] {
                QList<QPoint> points;
                const QRect now = panelRect();
                for (int y = dashboard.top() + 8; y < dashboard.bottom(); y += 16) {
                    for (int x = dashboard.left() + 8; x < dashboard.right(); x += 16) {
                        const QPoint at(x, y);
                        if (!now.contains(at) && !guide.contains(at) && placedRect().contains(at))
                            points.append(at);
                    }
                }
                return points;
            };
            // Once the alert has taken the island's place, the window holds what the alert draws
            // and takes, not the dashboard it started from.
            QList<QPoint> beside;
            WAIT_UNTIL(!dashboardOpen() && panelRect().height() > pillHeight
                       && !(beside = whereTheDashboardWas()).isEmpty());
            QVERIFY_NONE(astray(beside.first()));
            QVERIFY_NONE(astray(beside.last()));
        }
    }

    // A click on the island takes no keyboard focus and activates nothing: the window manager,
    // asked to activate the setup guide afterwards, goes there from the window that was active.
    void neverFocusedByAClick()
    {
        const xcb_window_t window = island();
        const xcb_window_t before = active();
        QVERIFY(before != window);
        x().watchFocus(window);
        host().click(onPillBody());
        const xcb_window_t guide = titled("Set up Trelbo");
        x().ask(guide, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, before});
        WAIT_UNTIL(active() == guide);
        QCOMPARE(x().focusesIn(window), 0);
    }

    // Alt-Tab goes between the other windows, never to the island.
    void neverReachedByAltTab()
    {
        const xcb_window_t guide = titled("Set up Trelbo");
        // The window manager's own windows and the clients it frames; not the program's tool tips
        // or menus, which come and go of themselves.
        const auto shownTopLevels = [&] {
            const QList<xcb_window_t> program = x().windowsOf(pid());
            QList<xcb_window_t> shown;
            for (const xcb_window_t window : x().stacking()) {
                if (x().viewable(window) && !program.contains(window))
                    shown.append(window);
            }
            return shown;
        };
        for (const xcb_window_t next : {m_below, guide}) {
            const xcb_window_t from = active();
            const QList<xcb_window_t> before = shownTopLevels();
            host().key(keyAltLeft, true);
            // Alt goes up however this ends: held, it would turn the next test's keys into bindings.
            auto altUp = qScopeGuard([&] { host().key(keyAltLeft, false); });
            // Tab goes up at once, as a hand lets it go: held while a loaded window manager is slow
            // to take it, the X server repeats it and the window manager switches on again.
            host().key(keyTab, true);
            host().key(keyTab, false);
            // The window manager has taken the keys: it switched at once, or shows its switcher
            // (and holds the keyboard until Alt goes up).
            WAIT_UNTIL(active() != from || shownTopLevels() != before);
            const QList<xcb_window_t> taken = shownTopLevels();
            const xcb_window_t takenActive = active();
            altUp.dismiss();
            host().key(keyAltLeft, false);
            // Between the two windows a window manager may name none active for a moment (openbox
            // does): the switch has landed once another window is named.
            const auto ids = [&](const QList<xcb_window_t>& windows) {
                QStringList named;
                for (const xcb_window_t window : windows)
                    named.append(u"%1 %2"_s.arg(window, 0, 16).arg(QString::fromUtf8(x().text(window, "WM_NAME"))));
                return named.join(u", "_s);
            };
            if (!QTest::qWaitFor([&] { return active() != from && active() != XCB_WINDOW_NONE; }, 60'000)) {
                QFAIL(qPrintable(u"from %1 to %2 (frames %3, %4); active %5 when taken, %6 now; "
                                 "shown before [%7], when taken [%8], now [%9]"_s
                                     .arg(from, 0, 16).arg(next, 0, 16).arg(x().topLevelOf(m_below), 0, 16)
                                     .arg(x().topLevelOf(guide), 0, 16).arg(takenActive, 0, 16).arg(active(), 0, 16)
                                     .arg(ids(before), ids(taken), ids(shownTopLevels()))));
            }
            QCOMPARE(active(), next);
        }
    }

    // The island stays on the screen on another workspace, where the window below is not.
    void onEveryWorkspace()
    {
        QCOMPARE(x().property(island(), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<quint32>{0xFFFFFFFF});
        const auto desktops = [&] { return x().property(x().root(), "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).value(0); };
        if (desktops() < 2)
            x().ask(x().root(), "_NET_NUMBER_OF_DESKTOPS", {2});
        WAIT_UNTIL(desktops() >= 2);
        x().ask(x().root(), "_NET_CURRENT_DESKTOP", {1, XCB_CURRENT_TIME});
        // Back on the first workspace however this ends: the checks after it need the window below.
        auto back = qScopeGuard([&] { x().ask(x().root(), "_NET_CURRENT_DESKTOP", {0, XCB_CURRENT_TIME}); });
        WAIT_UNTIL(!belowShownAt(awayPoint));
        WAIT_UNTIL(islandDrawnAt(onPillBody()));
        QVERIFY(x().viewable(island()));
        back.dismiss();
        x().ask(x().root(), "_NET_CURRENT_DESKTOP", {0, XCB_CURRENT_TIME});
        WAIT_UNTIL(belowShownAt(awayPoint));
    }

    // Resting the pointer on the island opens the dashboard, whether it came in a hand's moves or
    // in one motion (a flick, a jump); leaving closes it.
    void hoverGrowsTheDashboardAndLeavingShrinksIt_data()
    {
        QTest::addColumn<bool>("oneMotion");
        QTest::newRow("moves") << false;
        QTest::newRow("one motion") << true;
    }
    void hoverGrowsTheDashboardAndLeavingShrinksIt()
    {
        QFETCH(bool, oneMotion);
        const auto move = [&](QPoint to) { oneMotion ? jump(to) : glide(to); };
        WAIT_UNTIL(pillAtRest());
        move(islandRect().center());
        WAIT_UNTIL(dashboardOpen());
        move(awayPoint);
        WAIT_UNTIL(pillAtRest());
    }

    // The dashboard's settings button tells its name in a tool tip.
    void aToolTipShows()
    {
        glide(islandRect().center());
        WAIT_UNTIL(dashboardOpen());
        // The button's glyph, once drawn: the grey pixels at the right end of the header, under
        // the wings and clear of the dashboard's rounded corner.
        QRect corner;
        QRect glyph;
        const auto findGlyph = [&] {
            const QRect dashboard = islandRect();
            corner = QRect(dashboard.right() - 50, dashboard.top() + 36, 44, 50);
            const QImage image = host().image(corner);
            glyph = QRect();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qGray(p) > 90 && std::abs(qRed(p) - qBlue(p)) < 20)
                        glyph = glyph.united(QRect(x, y, 1, 1));
                }
            }
            // The gear's size: what the desktop shows there before the dashboard has grown is not.
            return glyph.width() >= 8 && glyph.height() >= 8 && glyph.width() < 20 && glyph.height() < 20;
        };
        QVERIFY2(QTest::qWaitFor(findGlyph, 60'000), "no settings button in the dashboard's header");
        glide(corner.topLeft() + glyph.center());
        WAIT_UNTIL(!toolTips().isEmpty());
        leaveIsland();
        WAIT_UNTIL(pillAtRest());
    }

    // The island's right click opens the application menu; Escape closes it, and so does a click
    // elsewhere. In a Wayland session, where the menu's grab holds only X clients, Escape reaches
    // it while an X window has the keyboard (the setup guide, activated first), and a click on an
    // X window closes it (on the island, beside the menu). A click on a Wayland window is left out:
    // whether the X side learns of it depends on the compositor's timing (the README says so).
    void theRightClickMenuOpensAndCloses_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("Escape") << u"Escape"_s;
        QTest::newRow("a click elsewhere") << u"a click"_s;
    }
    void theRightClickMenuOpensAndCloses()
    {
        QFETCH(QString, closing);
        WAIT_UNTIL(pillAtRest());
        if (m_desktop->wayland && closing == u"Escape") {
            const xcb_window_t guide = titled("Set up Trelbo");
            x().ask(guide, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
            WAIT_UNTIL(active() == guide);
        }
        const QPoint pill = onPillBody();
        host().click(pill, 3);
        WAIT_UNTIL(!menus().isEmpty());
        if (closing == u"Escape") {
            host().key(keyEscape, true);
            host().key(keyEscape, false);
        } else {
            // The menu hangs from the pointer to the right and down.
            host().click(m_desktop->wayland ? pill - QPoint(60, 0) : awayPoint);
        }
        WAIT_UNTIL(menus().isEmpty());
    }

    // An order's alert draws on the island, and nothing beside the island's body and its shadow
    // changes in the panel: no black box where the panel is transparent, whether the desktop
    // blends it or the island is cut to its shape. (Where the setup guide stands is left out.)
    void anAlertDrawsNothingOpaqueOutsideTheIsland()
    {
        const QRect panel = placedRect();
        const QRect guide = x().rectOnScreen(x().topLevelOf(titled("Set up Trelbo"))).marginsAdded({16, 16, 16, 16});
        QVERIFY(sendOrder());
        WAIT_UNTIL(alertPlaying() && alertShown());
        // What the island draws, its shadow included, lies in its window, which the compositor
        // shows where the window stood when it drew last: where it stands before and after the
        // screen is read.
        const QRect drawnBefore = panelRect();
        const QImage during = host().image(panel);
        const QRect drawn = drawnBefore | panelRect();
        const QRect body = islandRect().marginsAdded(shadowMargins);
        // The shadow at the top of the window below, which mutter draws smaller while another
        // window is active.
        const QRect belowEdge(panel.left(), belowRect.top() - 8, panel.width(), 16);
        QCOMPARE(during.size(), panel.size());
        // A few pixels in from the panel's edges: weston draws a shadow around every window.
        const QRect inner = panel.adjusted(4, 4, -4, -4);
        const auto [compared, changed, where, first] = changesSinceBefore(during, panel, [&](QPoint at) {
            return !inner.contains(at) || drawn.contains(at) || body.contains(at) || guide.contains(at)
                || belowEdge.contains(at);
        });
        QVERIFY2(compared > 40'000, qPrintable(u"%1 pixels compared"_s.arg(compared)));
        QVERIFY2(changed == 0, qPrintable(u"%1 pixels beside the island changed, within "_s.arg(changed) + rectText(where)
                                          + u" (the island's window: "_s + rectText(drawn) + u", its body and shadow: "_s
                                          + rectText(body) + u"), first "_s + first));
    }

    // The tray's strip at the top, its icon (what differs from the panel's own colour, the
    // strip's edge left out) and the panel's colour; an empty rectangle while there is no icon.
    std::pair<QRect, QRgb> trayIcon()
    {
        const QRect strip(0, 0, 1920, Desktop::workArea(x()).top());
        const QImage image = host().image(strip);
        if (image.isNull())
            return {};
        const QRgb ground = image.pixel(image.width() / 2, image.height() / 2);
        QRect icon;
        for (int y = 1; y < image.height() - 3; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (!near(image.pixel(x, y), ground, 6))
                    icon = icon.united(QRect(x, y, 1, 1));
            }
        }
        return {icon, ground};
    }

    // The contrast of the icon's strongest pixel with the panel (WCAG: 1 to 21).
    double trayIconContrast()
    {
        const auto [icon, ground] = trayIcon();
        if (icon.isEmpty())
            return 1;
        const auto luminance = [](QRgb c) {
            const auto linear = [](int v) {
                const double s = v / 255.0;
                return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c)) + 0.05;
        };
        const QImage image = host().image(icon);
        double best = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const double a = luminance(image.pixel(x, y));
                const double b = luminance(ground);
                best = std::max(best, std::max(a, b) / std::min(a, b));
            }
        }
        return best;
    }

    // A full-screen window (a video, a presentation) comes and takes the focus: the island stays
    // over it, and a hover over the island opens the dashboard there without taking the focus.
    void aboveAFullScreenWindow()
    {
        constexpr quint32 fullColour = 0xd0702f;
        const xcb_window_t full = x().makeWindow(QRect(300, 300, 400, 300), fullColour, "full screen", false);
        x().setProperty(full, "_NET_WM_STATE", XCB_ATOM_ATOM, {x().atom("_NET_WM_STATE_FULLSCREEN")});
        x().map(full);
        const QRect screen = x().rectOnScreen(x().root());
        const auto fullPixels = [&](const QRect& area) { return pixelsOf(fullColour, area); };
        // Gone from the whole screen when this ends, however it ends. Desktops take a closing
        // window away in steps, slowly on a loaded machine: some fade it out (the window below
        // shows true once it is gone), mutter shrinks it towards the screen's centre, where the
        // island stands (the screen's sides show the window below long before).
        auto gone = qScopeGuard([&] {
            x().destroy(full);
            QVERIFY(QTest::qWaitFor([&] { return belowShownAt(awayPoint) && fullPixels(screen) == 0; }, 60'000));
        });
        // It takes the focus once mapped: until then a window manager may keep it under the active
        // window (mutter does), and which window that is depends on the checks before.
        WAIT_UNTIL(x().viewable(full));
        x().ask(full, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        WAIT_UNTIL(active() == full);
        const auto fullShownAt = [&](QPoint point) { return fullPixels(QRect(point, QSize(1, 1))) == 1; };
        WAIT_UNTIL(x().rectOnScreen(full) == screen && fullShownAt(awayPoint)
                   && fullShownAt(QPoint(screen.center().x() + 200, 2)));
        WAIT_UNTIL(islandDrawnAt(onPillBody()));
        glide(islandRect().center());
        WAIT_UNTIL(dashboardOpen());
        const QRect dashboard = islandRect();
        WAIT_UNTIL(greenPixels(QRect(dashboard.left(), dashboard.top() + 60, dashboard.width(), 140)) > 200);
        QCOMPARE(active(), full);
        glide(awayPoint);
        WAIT_UNTIL(pillAtRest());
        QCOMPARE(active(), full);
    }

    // The desktop draws nothing around the island's window (no shadow, no frame): around it the
    // screen shows what it showed before the program ran, at rest and with the dashboard open.
    // (The desktop's own strips, where a clock or the program's tray icon may change, the setup
    // guide and the top edge of the window below are left out.)
    void nothingDrawnAroundTheIsland_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("at rest") << false;
        QTest::newRow("dashboard open") << true;
    }
    void nothingDrawnAroundTheIsland()
    {
        QFETCH(bool, open);
        WAIT_UNTIL(quiet());
        if (open) {
            glide(islandRect().center());
            WAIT_UNTIL(dashboardOpen());
        }
        const QRect panel = panelRect();
        const QRect around = panel.marginsAdded({24, 24, 24, 24}) & Desktop::workArea(x());
        // The setup guide with the shadow desktops draw around it.
        const QRect guide = x().rectOnScreen(x().topLevelOf(titled("Set up Trelbo"))).marginsAdded({48, 48, 48, 48});
        // The top edge of the window below, which mutter draws otherwise while another window is
        // active.
        const QRect belowEdge(around.left(), belowRect.top(), around.width(), 2);
        const QImage now = host().image(around);
        QCOMPARE(now.size(), around.size());
        const auto [compared, changed, where, first] = changesSinceBefore(now, around, [&](QPoint at) {
            return panel.contains(at) || guide.contains(at) || belowEdge.contains(at);
        });
        QVERIFY2(compared > 2000, qPrintable(u"%1 pixels compared"_s.arg(compared)));
        QVERIFY2(changed == 0, qPrintable(u"%1 pixels around the island's window %2 changed, within %3, first %4"_s
                                              .arg(changed).arg(rectText(panel), rectText(where), first)));
    }

    // Another program's window comes over the island under the pointer while the dashboard is
    // open (a notification at the top centre), and the pointer moves away from under it: the
    // dashboard closes.
    void leavingFromUnderACoveringWindowCloses()
    {
        const QPoint resting = islandRect().center();
        glide(resting);
        WAIT_UNTIL(dashboardOpen());
        // Under the resting pointer, on the dashboard's header where the pill was.
        x().cover(QRect(resting - QPoint(60, 20), QSize(120, 40)));
        auto uncover = qScopeGuard([&] { x().uncover(); });
        glide(awayPoint);
        WAIT_UNTIL(pillAtRest());
    }

    // The program starts while the screen is locked (a locker's window of no window manager over
    // the whole screen, there before): its island's window maps under the locker, in its first
    // frames too. Or it starts with the pointer resting where the island comes (in Wayland
    // sessions Xwayland's pointer, left there when the pointer went on to a Wayland window): the
    // island mapping under it is no move of the pointer and opens nothing, so an alert plays out
    // to the island at rest.
    void startsUnderALockerOrARestingPointer_data()
    {
        QTest::addColumn<bool>("locked");
        // weston shows the X windows of no window manager in the order they mapped: the island
        // over a locker's window mapped before it, although the X stacking order has it under
        // (weston locks the screen itself, over every X window).
        if (m_desktop->name != u"weston")
            QTest::newRow("the screen locked") << true;
        QTest::newRow("the pointer resting where the island comes") << false;
    }
    void startsUnderALockerOrARestingPointer()
    {
        QFETCH(bool, locked);
        constexpr quint32 lockerColour = 0xd0a02f;
        const QRect pill = islandRect();
        const QPoint resting = onPillBody();
        QVERIFY(stopProgram());
        xcb_window_t locker = XCB_WINDOW_NONE;
        auto unlock = qScopeGuard([&] {
            if (locker != XCB_WINDOW_NONE)
                x().destroy(locker);
        });
        // The pixels of an area not in the locker's colour; -1 unread.
        const auto lockerShownOver = [&](const QRect& area) {
            const int locker = pixelsOf(lockerColour, area);
            return locker < 0 ? -1 : area.width() * area.height() - locker;
        };
        if (locked) {
            locker = x().makeUnmanaged(x().rectOnScreen(x().root()), lockerColour);
            WAIT_UNTIL(lockerShownOver(pill.marginsAdded({20, 20, 20, 20}) & x().rectOnScreen(x().root())) == 0);
        } else if (m_desktop->wayland) {
            // Onto an X window of the test's there, which goes; then on over the Wayland window.
            const xcb_window_t there = showUnmanaged(QRect(resting - QPoint(20, 10), QSize(40, 20)));
            jump(resting);
            if (!QTest::qWaitFor([&] { return x().pointer() == resting; }, 60'000))
                QFAIL(qPrintable(u"the X server has the pointer at (%1 %2)"_s.arg(x().pointer().x()).arg(x().pointer().y())));
            x().destroy(there);
            jump(awayPoint);
            WAIT_UNTIL(m_waylandBelow->told("enter"));
        } else {
            jump(resting);
        }
        x().watchRequests();
        launchProgram();
        QVERIFY(!QTest::currentTestFailed());
        if (locked) {
            // The pill's place read from the program's start until 100 readings after its first
            // window of no window manager (the island's) mapped: the locker's colour throughout.
            int after = -1;
            QDeadlineTimer bound(120'000);
            while (after < 100 && !bound.hasExpired()) {
                const int other = lockerShownOver(pill);
                QVERIFY2(other == 0, qPrintable(u"%1 pixels of the pill's place shown over the locker, %2 readings after "
                                                 "the island's window mapped"_s.arg(other).arg(after)));
                if (after >= 0 || !x().mappedUnmanaged().isEmpty())
                    ++after;
            }
            QCOMPARE(after, 100);
            x().destroy(locker);
            locker = XCB_WINDOW_NONE;
        }
        connectProgram();
        QVERIFY(!QTest::currentTestFailed());
        // Beside the resting pointer, which a desktop without a compositor shows in the screen.
        if (!QTest::qWaitFor([&] { return island() != XCB_WINDOW_NONE && pillAtRest() && islandDrawnAt(onPillBody() - QPoint(10, 0)); }, 60'000)) {
            const QImage pixel = host().image(QRect(onPillBody() - QPoint(10, 0), QSize(1, 1)));
            QFAIL(qPrintable(u"the island's input part %1, its window %2, at %3 %4"_s.arg(rectText(islandRect()), rectText(panelRect()))
                             .arg(onPillBody().x() - 10).arg(pixel.isNull() ? 0 : pixel.pixel(0, 0), 8, 16)));
        }
        QVERIFY(sendOrder());
        WAIT_UNTIL(alertPlaying());
        WAIT_UNTIL(quiet());
    }

    // With no window of a window manager's shown, every one minimised (mutter keeps them viewable,
    // under its full-screen InputOnly guard window) or on an empty workspace, the island still
    // takes the pointer: resting on it opens the dashboard, a right click the menu.
    void usableWithNoWindowShown_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("every window minimised") << true;
        // KWin's Wayland session hides the X windows of another workspace in the compositor only:
        // on the X side they stay shown, and there is nothing to pass over.
        if (m_desktop->name != u"kwin-wayland")
            QTest::newRow("an empty workspace") << false;
    }
    void usableWithNoWindowShown()
    {
        QFETCH(bool, minimised);
        const xcb_window_t guide = titled("Set up Trelbo");
        QList<xcb_window_t> windows{guide};
        if (!m_desktop->wayland)
            windows.append(m_below);
        const auto iconic = [&](xcb_window_t window) {
            return x().property(window, "WM_STATE", x().atom("WM_STATE")).value(0) == 3
                   || !x().viewable(x().topLevelOf(window));
        };
        // Shown again however this ends: the checks after it need them.
        auto restore = qScopeGuard([&] {
            if (minimised) {
                for (const xcb_window_t window : windows)
                    x().ask(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
            } else {
                x().ask(x().root(), "_NET_CURRENT_DESKTOP", {0, XCB_CURRENT_TIME});
            }
            QVERIFY(QTest::qWaitFor([&] { return !iconic(guide) && (m_desktop->wayland || belowShownAt(awayPoint)); },
                                    60'000));
        });
        if (minimised) {
            for (const xcb_window_t window : windows)
                x().ask(window, "WM_CHANGE_STATE", {3});
        } else {
            const auto desktops = [&] { return x().property(x().root(), "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).value(0); };
            if (desktops() < 2)
                x().ask(x().root(), "_NET_NUMBER_OF_DESKTOPS", {2});
            WAIT_UNTIL(desktops() >= 2);
            x().ask(x().root(), "_NET_CURRENT_DESKTOP", {1, XCB_CURRENT_TIME});
        }
        if (minimised)
            WAIT_UNTIL(std::all_of(windows.cbegin(), windows.cend(), iconic));
        else
            WAIT_UNTIL(x().property(x().root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL) == QList<quint32>{1});
        if (!m_desktop->wayland)
            WAIT_UNTIL(!belowShownAt(awayPoint));
        WAIT_UNTIL(islandDrawnAt(onPillBody()));
        const QPoint pill = onPillBody();
        glide(pill);
        WAIT_UNTIL(dashboardOpen());
        host().click(pill, 3);
        WAIT_UNTIL(!menus().isEmpty());
        // A click on the island beside the menu (which hangs from the pointer to the right and
        // down): an X window, whichever window has the keyboard.
        host().click(pill - QPoint(60, 0), 1);
        WAIT_UNTIL(menus().isEmpty());
    }

    // The tray shows the icon; a left click opens the program's menu under it, a right click the
    // tray's own rendering of the same menu. The item is titled with the program's name.
    void trayIconAndItsMenu()
    {
        QDBusInterface watcher(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                               u"org.kde.StatusNotifierWatcher"_s);
        WAIT_UNTIL(!watcher.property("RegisteredStatusNotifierItems").toStringList().isEmpty());
        const QString item = watcher.property("RegisteredStatusNotifierItems").toStringList().first();
        // "<service>/<path>", or the service alone at the usual path.
        const qsizetype slash = item.indexOf(u'/');
        QDBusInterface properties(slash < 0 ? item : item.left(slash),
                                  slash < 0 ? u"/StatusNotifierItem"_s : item.mid(slash), u"org.kde.StatusNotifierItem"_s);
        QCOMPARE(properties.property("Title").toString(), u"Trelbo"_s);
        QRect icon;
        WAIT_UNTIL(!(icon = trayIcon().first).isEmpty());

        host().click(icon.center(), 1);
        WAIT_UNTIL(!menus().isEmpty());
        host().key(keyEscape, true);
        host().key(keyEscape, false);
        WAIT_UNTIL(menus().isEmpty());

        // The panel draws the menu it reads from the program over the bus: a window of the panel.
        const QList<xcb_window_t> before = x().stacking();
        host().click(icon.center(), 3);
        WAIT_UNTIL([&] {
            for (const xcb_window_t window : x().stacking()) {
                if (!before.contains(window) && x().viewable(window))
                    return true;
            }
            return false;
        }());
        host().key(keyEscape, true);
        host().key(keyEscape, false);
    }

    // The mark takes the panel's foreground: readable (3 : 1 at least) on xfce4-panel's light
    // look and, once the panel comes back in its dark look while the program runs, on that.
    void trayMarkReadableOnLightAndDarkPanels()
    {
        WAIT_UNTIL(!trayIcon().first.isEmpty());
        const auto panelIsDark = [&] { return qGray(trayIcon().second) < 100; };
        QVERIFY(!panelIsDark());
        WAIT_UNTIL(trayIconContrast() >= 3);

        QVERIFY(m_desktop->restartPanel({{u"GTK_THEME"_s, u"Adwaita:dark"_s}}));
        WAIT_UNTIL(panelIsDark() && !trayIcon().first.isEmpty());
        WAIT_UNTIL(trayIconContrast() >= 3);
        QVERIFY(m_desktop->restartPanel({}));
        WAIT_UNTIL(!panelIsDark() && trayIconContrast() >= 3);
    }

    // Each check starts with the pointer away from the island and the island at rest.
    void cleanup()
    {
        leaveIsland();
        WAIT_UNTIL(quiet());
    }

    void cleanupTestCase()
    {
        m_program.reset();
        m_waylandBelow.reset();
        m_service.reset();
        m_x.reset();
        m_desktop.reset();
    }
};

QTEST_GUILESS_MAIN(WindowManagersTest)

#include "tst_window_managers.moc"
