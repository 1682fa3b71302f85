#include "support/x11_probe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

// Runs a tool to its end; its output joins the test's.
int runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The process that owns a name on the session bus; none while nobody does.
std::optional<uint> ownerPid(const QString& name)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    return pid.isValid() ? std::optional(pid.value()) : std::nullopt;
}

// Whether the top-level window titled `title` is mapped; none when there is no such window.
std::optional<bool> mapped(const trelbo::test::X11Probe& x, const QByteArray& title)
{
    for (const xcb_window_t window : x.stacking()) {
        if (x.text(window, "WM_NAME") == title)
            return x.viewable(window);
    }
    return std::nullopt;
}

} // namespace

// The program installed as a user installs it without root: into a prefix given only at install
// time, not the one the build was configured with. Its desktop entry, icons and the desktop
// database are where that install puts them, and the entry starts the installed program, from a
// launcher and for a link of its scheme.
class InstalledProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsFromItsEntryAndTakesLinks()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DESTDIR"_s);
        QCOMPARE(runTool(QStringLiteral(CMAKE_COMMAND),
                         {u"--install"_s, QStringLiteral(BUILD_FOLDER), u"--prefix"_s, prefix.path()}, environment),
                 0);

        const QString share = prefix.filePath(u"share"_s);
        const QString entry = share + u"/applications/dev.trelbo.mac.desktop"_s;
        const QString program = prefix.filePath(u"bin/Trelbo"_s);
        QCOMPARE(runTool(QStringLiteral(DESKTOP_FILE_VALIDATE), {entry}, environment), 0);
        QSettings keys(entry, QSettings::IniFormat);
        keys.beginGroup(u"Desktop Entry"_s);
        QCOMPARE(keys.value(u"Exec"_s).toString(), program + u" %u"_s);
        QCOMPARE(keys.value(u"TryExec"_s).toString(), program);
        // GLib's launchers pass an activation token only to entries that ask for one.
        QCOMPARE(keys.value(u"StartupNotify"_s).toString(), u"true"_s);
        // The desktop database of the folder installed into names the entry for the scheme.
        QFile database(share + u"/applications/mimeinfo.cache"_s);
        QVERIFY(database.open(QIODevice::ReadOnly));
        QVERIFY(database.readAll().contains("x-scheme-handler/trelbo=dev.trelbo.mac.desktop;"));
        // The icon at the sizes desktops look for in hicolor, drawn at each size, and scalable.
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QString path = share + u"/icons/hicolor/%1x%1/apps/dev.trelbo.mac.png"_s.arg(side);
            QCOMPARE(QImage(path).size(), QSize(side, side));
        }
        // Scalable, and the tray's mark as a symbolic icon.
        for (const QString& path : {u"/icons/hicolor/scalable/apps/dev.trelbo.mac.svg"_s,
                                    u"/icons/hicolor/symbolic/apps/dev.trelbo.mac-symbolic.svg"_s}) {
            QFile scalable(share + path);
            QVERIFY2(scalable.open(QIODevice::ReadOnly), qPrintable(path));
            QVERIFY(scalable.readAll().startsWith("<svg "));
        }

        // Launched from its entry, as a menu launches it: the installed program runs and opens the
        // setup guide. The launchers find the entry through the data folders.
        environment.insert(u"XDG_DATA_DIRS"_s, share + u":/usr/share"_s);
        // Loopback only: no service answers there.
        environment.insert(u"TRELBO_TEST_API_ORIGIN"_s, u"http://127.0.0.1:9"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        QCOMPARE(runTool(u"gio"_s, {u"launch"_s, entry}, environment), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ownerPid(u"dev.trelbo.mac"_s).has_value(), 60'000);
        const pid_t pid = pid_t(*ownerPid(u"dev.trelbo.mac"_s));
        const auto stop = qScopeGuard([pid] { ::kill(pid, SIGTERM); });
        QCOMPARE(QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget(), program);
        trelbo::test::X11Probe x;
        QTRY_COMPARE_WITH_TIMEOUT(mapped(x, "Set up Trelbo"), std::optional(true), 60'000);

        // A link of the scheme, opened through the entry as a browser opens it, reaches the
        // running program: the guide, closed, comes back.
        for (const xcb_window_t window : x.stacking()) {
            if (x.text(window, "WM_NAME") == "Set up Trelbo")
                x.closeWindow(window);
        }
        QTRY_VERIFY_WITH_TIMEOUT(mapped(x, "Set up Trelbo") != std::optional(true), 60'000);
        QCOMPARE(runTool(u"gio"_s, {u"open"_s, u"trelbo://resume"_s}, environment), 0);
        QTRY_COMPARE_WITH_TIMEOUT(mapped(x, "Set up Trelbo"), std::optional(true), 60'000);
        QCOMPARE(ownerPid(u"dev.trelbo.mac"_s), std::optional(uint(pid)));
    }
};

QTEST_GUILESS_MAIN(InstalledProgram)

#include "tst_installed_program.moc"
