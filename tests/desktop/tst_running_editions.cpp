#include "platform/desktop/running_editions.h"
#include "support/manual_scheduler.h"
#include "support/process_fixtures.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QStringList busNames{u"local.tillbop-island"_s, u"dev.trelbo.mac"_s, u"dev.trelbo.mac.staging"_s};
const QStringList processNames{u"TillbopIsland"_s, u"Trelbo"_s, u"TrelboStaging"_s};

constexpr qint64 fake = test::unusedPid;

RunningEditionsEnvironment fakeEnvironment(const QString& root, Scheduler* scheduler = nullptr)
{
    RunningEditionsEnvironment environment;
    environment.procRoot = root;
    environment.selfPid = fake + 40;
    environment.bus = std::nullopt;
    environment.scheduler = scheduler;
    return environment;
}

RunningEdition byName(qint64 pid, const QString& name)
{
    return RunningEdition{pid, QString(), name, name};
}

bool listsPid(const QList<RunningEdition>& found, qint64 pid)
{
    return std::any_of(found.cbegin(), found.cend(), [&](const RunningEdition& e) { return e.pid == pid; });
}

// Helper mode of this program: owns a bus name on the given bus until killed.
int ownBusName(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), u"owner"_s);
    if (!bus.isConnected() || !bus.registerService(QString::fromLocal8Bit(argv[3])))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class RunningEditionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void processTable()
    {
        test::ProcTree tree;
        // Numeric order, not text order: 999999990 comes before 999999xxx+ ten digits.
        const qint64 big = 1000000100;
        QVERIFY(!tree.add(big, "Trelbo\n").isEmpty());
        QVERIFY(!tree.add(fake - 10, "TrelboStaging\n").isEmpty());
        QVERIFY(!tree.add(fake + 1, "TillbopIsland").isEmpty());            // no newline
        QVERIFY(!tree.add(fake + 2, "Trelbo\n", 'Z').isEmpty());            // zombie
        QVERIFY(!tree.add(fake + 3, "Trelbo\n", 'S', "Trelbo) Z").isEmpty()); // name holding ") Z"
        QVERIFY(!tree.add(fake + 40, "Trelbo\n").isEmpty());                // this process
        QVERIFY(!tree.add(fake + 5, "TrelboStagingXY\n").isEmpty());
        QVERIFY(!tree.add(fake + 6, "trelbo\n").isEmpty());
        QVERIFY(!tree.add(fake + 7, {}).isEmpty());                          // comm unreadable
        QVERIFY(QDir().mkdir(tree.dir.path() + u"/12ab"_s));
        QVERIFY(QFile::link(tree.dir.filePath(u"999999001"_s), tree.dir.filePath(u"self"_s)));
        QCOMPARE(writeAtomically(tree.dir.filePath(u"999999008"_s), "Trelbo\n"), 0); // a file, not a folder
        if (::geteuid() == 0) {
            // Another user's copy: it draws on that user's screen, not on ours.
            const QString other = tree.add(fake + 9, "Trelbo\n");
            QCOMPARE(::chown(QFile::encodeName(other).constData(), ::getuid() + 1, ::getgid()), 0);
        }

        RunningEditions editions(busNames, processNames, fakeEnvironment(tree.dir.path()));
        const QList<RunningEdition> expected{byName(fake - 10, u"TrelboStaging"_s),
                                             byName(fake + 1, u"TillbopIsland"_s), byName(fake + 3, u"Trelbo"_s),
                                             byName(big, u"Trelbo"_s)};
        QCOMPARE(editions.scan(), expected);

        // The same tree seen as another user holds nothing of ours.
        RunningEditionsEnvironment otherUser = fakeEnvironment(tree.dir.path());
        otherUser.uid = ::getuid() + 1;
        RunningEditions theirs(busNames, processNames, otherUser);
        const QList<RunningEdition> found = theirs.scan();
        QCOMPARE(found.size(), ::geteuid() == 0 ? 1 : 0);
        if (!found.isEmpty())
            QCOMPARE(found.first(), byName(fake + 9, u"Trelbo"_s));
    }

    // Where no pidfd can watch a process found by name, a coarse re-scan stands in while it runs,
    // announcing only a change.
    void rescanWithoutPidfd()
    {
        test::ProcTree tree;
        ManualClock clock(0);
        ManualScheduler scheduler(clock);
        RunningEditions editions(busNames, processNames, fakeEnvironment(tree.dir.path(), &scheduler));
        QSignalSpy changed(&editions, &RunningEditions::changed);

        QVERIFY(editions.scan().isEmpty());
        QCOMPARE(scheduler.pending(), 0); // nothing found, nothing runs

        const QString folder = tree.add(fake + 1, "Trelbo\n");
        QCOMPARE(editions.scan().size(), 1);
        QCOMPARE(scheduler.pending(), 1);
        QCOMPARE(scheduler.lastDelay(), RunningEditions::rescanInterval);
        QCOMPARE(scheduler.lastPrecision(), Qt::CoarseTimer);

        scheduler.advance(RunningEditions::rescanInterval);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(scheduler.pending(), 1); // still running: still watched

        QVERIFY(QDir(folder).removeRecursively());
        scheduler.advance(RunningEditions::rescanInterval);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scheduler.pending(), 0);
    }

    void realProcess()
    {
        test::NamedProcess impostor;
        QVERIFY(impostor.start(u"TrelboStaging"_s));
        const qint64 pid = impostor.pid();

        // The re-scan never runs: only the process's end can tell.
        ManualClock clock(0);
        ManualScheduler scheduler(clock);
        RunningEditionsEnvironment environment;
        environment.bus = std::nullopt;
        environment.scheduler = &scheduler;
        RunningEditions editions(busNames, processNames, environment);
        const QList<RunningEdition> found = editions.scan();
        QVERIFY(found.contains(byName(pid, u"TrelboStaging"_s)));

        environment.uid = ::getuid() + 1;
        RunningEditions otherUser(busNames, processNames, environment);
        QVERIFY(!listsPid(otherUser.scan(), pid));

        QSignalSpy changed(&editions, &RunningEditions::changed);
        impostor.process.kill();
        QVERIFY(changed.wait());
        QVERIFY(!listsPid(editions.scan(), pid));
    }

    // Two islands collide only on one screen: a copy counts when its environment names this
    // program's display, in any of the forms that reach it, or cannot be read; a copy on another
    // display or host, or with no display at all, does not. Without a display of its own the
    // program counts every copy.
    void otherDisplays_data()
    {
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QByteArray>("environ"); // null: unreadable
        QTest::addColumn<bool>("counts");
        // NUL-terminated entries, as /proc shows them.
        const auto environ = [](std::initializer_list<const char*> entries) {
            QByteArray bytes;
            for (const char* entry : entries)
                bytes.append(entry).append('\0');
            return bytes;
        };
        QTest::newRow("same display") << u":5"_s << environ({"HOME=/home/x", "DISPLAY=:5", "LANG=C"}) << true;
        QTest::newRow("same display, a screen named") << u":5"_s << environ({"DISPLAY=:5.0"}) << true;
        QTest::newRow("same display through unix:") << u":5.0"_s << environ({"DISPLAY=unix:5"}) << true;
        QTest::newRow("same display through localhost") << u":5"_s << environ({"DISPLAY=localhost:5"}) << true;
        QTest::newRow("ours through localhost") << u"localhost:5.0"_s << environ({"DISPLAY=unix:5.1"}) << true;
        QTest::newRow("another display through localhost") << u":5"_s << environ({"DISPLAY=localhost:6"}) << false;
        QTest::newRow("unreadable") << u":5"_s << QByteArray() << true;
        QTest::newRow("ours unknown") << QString() << environ({"DISPLAY=:6"}) << true;
        QTest::newRow("another display") << u":5"_s << environ({"HOME=/home/x", "DISPLAY=:6"}) << false;
        QTest::newRow("display 50") << u":5"_s << environ({"DISPLAY=:50"}) << false;
        QTest::newRow("another host") << u":5"_s << environ({"DISPLAY=far.example:5"}) << false;
        QTest::newRow("no display") << u":5"_s << environ({"HOME=/home/x", "PATH=/usr/bin"}) << false;
        QTest::newRow("a name ending in DISPLAY") << u":5"_s << environ({"XDISPLAY=:5"}) << false;
    }

    void otherDisplays()
    {
        QFETCH(QString, ours);
        QFETCH(QByteArray, environ);
        QFETCH(bool, counts);

        test::ProcTree tree;
        QVERIFY(!tree.add(fake + 1, "Trelbo\n").isEmpty());
        if (!environ.isNull())
            QVERIFY(tree.setEnvironment(fake + 1, environ));
        RunningEditionsEnvironment environment = fakeEnvironment(tree.dir.path());
        environment.display = ours;
        RunningEditions editions(busNames, processNames, environment);
        QCOMPARE(editions.scan().size(), counts ? 1 : 0);
    }

    // A real copy's environment, as the kernel shows it.
    void realCopyOnAnotherDisplay()
    {
        QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
        elsewhere.insert(u"DISPLAY"_s, u":77"_s);
        test::NamedProcess copy;
        QVERIFY(copy.start(u"Trelbo"_s, elsewhere));

        RunningEditionsEnvironment environment;
        environment.bus = std::nullopt;
        environment.display = u":78"_s;
        RunningEditions here(busNames, processNames, environment);
        QVERIFY(!listsPid(here.scan(), copy.pid()));
        environment.display = u":77.0"_s;
        RunningEditions there(busNames, processNames, environment);
        QVERIFY(listsPid(there.scan(), copy.pid()));
    }

    void busOwners()
    {
        QProcess daemon;
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY(daemon.canReadLine());
        const QString address = QString::fromUtf8(daemon.readLine().trimmed());
        QDBusConnection bus = QDBusConnection::connectToBus(address, u"test"_s);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(u"dev.trelbo.mac"_s)); // our own single-instance name

        RunningEditionsEnvironment environment;
        environment.bus = bus;
        RunningEditions editions(busNames, {}, environment);
        QVERIFY(editions.scan().isEmpty());

        QProcess owner;
        owner.start(QCoreApplication::applicationFilePath(),
                    {u"--own-bus-name"_s, address, u"dev.trelbo.mac.staging"_s});
        QVERIFY(owner.waitForStarted());
        QTRY_VERIFY(owner.canReadLine());
        QCOMPARE(owner.readLine(), "ready\n");

        const QList<RunningEdition> found = editions.scan();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().pid, owner.processId());
        QCOMPARE(found.first().busName, u"dev.trelbo.mac.staging"_s);
        // The owner is named by its process name, which the kernel cuts at 15 bytes.
        const QString processName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
        QCOMPARE(found.first().name, processName);

        QSignalSpy changed(&editions, &RunningEditions::changed);
        owner.kill();
        QVERIFY(changed.wait());
        // The process's end may be noticed before the bus has dropped its name; the bus's own
        // notice follows.
        QTRY_VERIFY(editions.scan().isEmpty());

        QDBusConnection::disconnectFromBus(u"test"_s);
        daemon.kill();
        daemon.waitForFinished();
        owner.waitForFinished();
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--own-bus-name") == 0)
        return ownBusName(argc, argv);
    QCoreApplication app(argc, argv);
    RunningEditionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_running_editions.moc"
