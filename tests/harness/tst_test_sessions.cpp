#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString support = QStringLiteral(TRELBO_SUPPORT_DIR);

// A stand-in for the desktop portal among the machine's session services, as a desktop has it
// installed: started, it leaves a mark and fails, which the bus tells the caller at once.
constexpr char portalName[] = "org.freedesktop.portal.Desktop";

// Whether a process is still there (a zombie waiting for its parent counts as ended).
bool running(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

// The launchers the tests run under (tests/support): a session bus that starts only what the test
// provides, whatever the machine has installed, and sessions that leave no process, mount or
// folder behind.
class TestSessionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString machine() const { return m_dir.filePath(u"machine"_s); }
    QString temporary() const { return m_dir.filePath(u"tmp"_s); }
    QString mark() const { return m_dir.filePath(u"started"_s); }

    // A service file whose program marks that it started, then runs `then` (a shell command).
    QByteArray serviceFile(const QString& name, const QString& then = u"exit 1"_s) const
    {
        return u"[D-BUS Service]\nName=%1\nExec=/bin/sh -c \"touch %2 && %3\"\n"_s.arg(name, mark(), then).toUtf8();
    }

    // Runs `script` (sh) as the program of `launchers`, with the launchers' folders in temporary()
    // and the machine's data folders in machine(); its status and everything it wrote.
    std::pair<int, QString> run(const QStringList& launchers, const QString& script)
    {
        QFile::remove(mark());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TMPDIR"_s, temporary());
        environment.insert(u"XDG_DATA_DIRS"_s, machine());
        environment.insert(u"TRELBO_SESSION_GRACE"_s, u"2"_s);
        environment.insert(u"MARK"_s, mark());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(launchers.first(), launchers.mid(1) + QStringList{u"sh"_s, u"-c"_s, script});
        if (!process.waitForStarted())
            return {-1, u"the launcher did not start"_s};
        if (!process.waitForFinished(240'000))
            return {-1, u"the launcher did not end"_s};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(machine() + u"/dbus-1/services"_s));
        QVERIFY(QDir().mkpath(temporary()));
        QFile portal(machine() + u"/dbus-1/services/"_s + QLatin1StringView(portalName) + u".service"_s);
        QVERIFY(portal.open(QIODevice::WriteOnly));
        portal.write(serviceFile(QLatin1StringView(portalName)));
    }

    void theBusStartsOnlyTheTestsServices_data()
    {
        const QString sessionBus = support + u"/session-bus"_s;
        const QString keyringRun = support + u"/keyring-run"_s;
        const QString askPortal = u"dbus-send --session --print-reply --dest=%1 / org.freedesktop.DBus.Peer.Ping"_s
                                      .arg(QLatin1StringView(portalName));
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("started");
        QTest::newRow("the machine's portal, on the bus of session-bus")
            << QStringList{sessionBus} << askPortal << false;
        QTest::newRow("the machine's portal, on the bus of keyring-run")
            << QStringList{keyringRun} << askPortal << false;
        QTest::newRow("the machine's portal, handed to the bus") << QStringList{sessionBus, u"--with"_s,
                                                                               QLatin1StringView(portalName)}
                                                                 << askPortal << true;
        QTest::newRow("a service the test writes")
            << QStringList{sessionBus}
            << u"printf '%1' > \"$TRELBO_BUS_SERVICES/org.example.Own.service\" && "
               "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
               "org.freedesktop.DBus.ReloadConfig && "
               "dbus-send --session --print-reply --dest=org.example.Own / org.freedesktop.DBus.Peer.Ping"_s
                   .arg(QString::fromUtf8(serviceFile(u"org.example.Own"_s)).replace(u"\n"_s, u"\\n"_s))
            << true;
    }

    void theBusStartsOnlyTheTestsServices()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QString, script);
        QFETCH(bool, started);
        const auto [status, output] = run(launchers, script);
        // The service started fails without taking its name; the bus says so to the caller.
        QVERIFY2(output.contains(started ? u"Error.Spawn"_s : u"Error.ServiceUnknown"_s), qPrintable(output));
        QCOMPARE(QFile::exists(mark()), started);
        QVERIFY(status != 0);
        QVERIFY(QDir(temporary()).isEmpty());
    }

    // The keyring tests ask the Secret Service at once: their program starts only when the daemon
    // serves, with its default keyring unlocked, or with none.
    void keyringRunStartsTheProgramOnceTheKeyringServes_data()
    {
        const QString ask = u"gdbus call --session --dest org.freedesktop.secrets"_s;
        const QString defaultKeyring =
            ask + u" --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias default"_s;
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a login keyring")
            << QStringList{support + u"/keyring-run"_s}
            << defaultKeyring + u" && "_s + ask
                   + u" --object-path /org/freedesktop/secrets/collection/login"
                     " --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked"_s
            << u"(objectpath '/org/freedesktop/secrets/collection/login',)\n(<false>,)\n"_s;
        QTest::newRow("no login keyring")
            << QStringList{support + u"/keyring-run"_s, u"--no-login-keyring"_s} << defaultKeyring
            << u"(objectpath '/',)\n"_s;
    }

    void keyringRunStartsTheProgramOnceTheKeyringServes()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        const auto [status, output] = run(launchers, script);
        QCOMPARE(output, expected);
        QCOMPARE(status, 0);
        QVERIFY(QDir(temporary()).isEmpty());
    }

    void aSessionLeavesNothingBehind_data()
    {
        const QString hermetic = support + u"/hermetic-run"_s;
        // Waits until the service started by the bus has marked it.
        const QString untilMarked = u"i=0; while [ ! -e \"$MARK\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done"_s;
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("left");  // what the launcher names, if anything
        QTest::newRow("nothing") << QStringList{hermetic} << u"true"_s << 0 << QString();
        QTest::newRow("nothing, the program failing") << QStringList{hermetic} << u"exit 3"_s << 3 << QString();
        QTest::newRow("a process the test started")
            << QStringList{hermetic} << u"setsid sleep 600 </dev/null >/dev/null 2>&1 &"_s << 1
            << u"hermetic-run: a process of the test was left running: sleep 600"_s;
        QTest::newRow("a process the bus started, which outlives it")
            << QStringList{hermetic, support + u"/session-bus"_s}
            << u"printf '%1' > \"$TRELBO_BUS_SERVICES/org.example.Stays.service\" && "
               "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
               "org.freedesktop.DBus.ReloadConfig && "
               "dbus-send --session --dest=org.example.Stays / org.example.Stays.Go && %2"_s
                   .arg(QString::fromUtf8(serviceFile(u"org.example.Stays"_s, u"exec sleep 600"_s))
                            .replace(u"\n"_s, u"\\n"_s),
                        untilMarked)
            << 1 << u"session-bus: a process of the test was left running: sleep 600"_s;
        // In a mount namespace of its own (where an unprivileged user may mount), as the document
        // portal mounts its file system in the runtime folder.
        QTest::newRow("a mount in the runtime folder")
            << QStringList{u"unshare"_s, u"--user"_s, u"--map-root-user"_s, u"--mount"_s, hermetic}
            << u"mkdir \"$XDG_RUNTIME_DIR/doc\" && mount -t tmpfs tmpfs \"$XDG_RUNTIME_DIR/doc\""_s << 1
            << u"hermetic-run: a mount of the test was left: %1/trelbo-test.*/runtime/doc (tmpfs)"_s.arg(temporary());
    }

    void aSessionLeavesNothingBehind()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, left);
        if (launchers.first() == u"unshare") {
            QProcess probe;
            probe.start(u"unshare"_s, {u"--user"_s, u"--map-root-user"_s, u"--mount"_s, u"true"_s});
            if (!probe.waitForFinished() || probe.exitCode() != 0)
                QSKIP("this machine gives no user and mount namespaces");
        }
        const auto [code, output] = run(launchers, script);
        QCOMPARE(code, status);
        if (left.isEmpty()) {
            QVERIFY2(!output.contains(u"left"_s), qPrintable(output));
        } else {
            const QRegularExpression named(u"^"_s + QRegularExpression::wildcardToRegularExpression(
                                                          left, QRegularExpression::UnanchoredWildcardConversion),
                                           QRegularExpression::MultilineOption);
            QVERIFY2(named.match(output).hasMatch(), qPrintable(output));
        }
        // Each process named is gone, and so is every folder of the session.
        static const QRegularExpression pid(u"\\(pid (\\d+)\\)"_s);
        for (const QRegularExpressionMatch& match : pid.globalMatch(output))
            QVERIFY2(!running(match.captured(1).toLongLong()), qPrintable(match.captured(0)));
        QVERIFY2(QDir(temporary()).isEmpty(), qPrintable(QDir(temporary()).entryList().join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestSessionsTest)
#include "tst_test_sessions.moc"
