#include "app/shell/launch_request.h"
#include "app/shell/single_instance.h"
#include "model/texts.h"
#include "app/shell/sleep_watcher.h"
#include "island/island_ownership.h"
#include "shell/shell_rig.h"

#include <QDBusConnectionInterface>
#include <QApplication>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

using namespace trelbo;
using namespace trelbo::shelltest;

Q_DECLARE_METATYPE(std::optional<uint>)
Q_DECLARE_METATYPE(trelbo::SingleInstance::Outcome)

namespace {

const QString name = u"dev.trelbo.mac"_s;

// A connection of its own to the session bus (the test's own, tests/support/session-bus), as a second copy has.
QDBusConnection otherConnection(const QString& connectionName)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
}

// logind's notice before sleep (true) and after waking (false).
QDBusMessage prepare(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                                                     u"PrepareForSleep"_s);
    signal << sleeping;
    return signal;
}

// Waits until the bus daemon has handled everything `bus` sent so far.
void roundTrip(QDBusConnection& bus)
{
    bus.interface()->serviceOwner(u"org.freedesktop.DBus"_s);
}

} // namespace

class ShellBusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QDBusConnection::sessionBus().unregisterService(name);
        for (const QString& connection : {u"second"_s, u"login1"_s, u"impostor"_s, u"staging"_s})
            QDBusConnection::disconnectFromBus(connection);
    }

    void secondCopyHandsOver()
    {
        SingleInstance first(name);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QSignalSpy received(&first, &SingleInstance::handedOver);

        SingleInstance second(name, otherConnection(u"second"_s));
        const QStringList arguments{u"--settings"_s, u"trelbo://resume"_s, u"--money-color"_s, u"lime"_s};
        QCOMPARE(second.claim(arguments), SingleInstance::Outcome::handedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), arguments);
    }

    // The running copy answers a hand-over at once and acts on it afterwards: a slow window (the
    // first settings window under load, say) keeps the later copy waiting for nothing. The later
    // copy is a process of its own here, and the running copy acts only once that has ended.
    void aHandOverIsAnsweredBeforeItIsActedOn()
    {
        SingleInstance first(name);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QProcess later;
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        std::optional<int> laterExit;
        connect(&first, &SingleInstance::handedOver, this, [&] {
            // Acting takes as long as the later copy waits: until it has left.
            later.waitForFinished(30'000);
            laterExit = later.exitCode();
        });
        later.start(QCoreApplication::applicationFilePath(), {u"--hand-over"_s, u"--settings"_s});
        QVERIFY(later.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(laterExit.has_value(), 30'000);
        QCOMPARE(*laterExit, 0);
    }

    // The launcher's token travels with the hand-over when it is one (printable, at most 256
    // bytes); anything else is dropped and the hand-over still works.
    void theLaunchersToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("received");
        const QString startupId = u"host-4242-Trelbo-1_TIME987654"_s;
        QTest::newRow("a startup id") << startupId << startupId;
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("a space") << u"a b"_s << QString();
        QTest::newRow("a line break") << u"a\nb"_s << QString();
        QTest::newRow("256 bytes") << QString(256, u'x') << QString(256, u'x');
        QTest::newRow("257 bytes") << QString(257, u'x') << QString();
    }

    void theLaunchersToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, received);
        SingleInstance first(name);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QSignalSpy handedOver(&first, &SingleInstance::handedOver);
        SingleInstance second(name, otherConnection(u"second"_s));
        QCOMPARE(second.claim({u"trelbo://resume"_s}, token), SingleInstance::Outcome::handedOver);
        QTRY_COMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver.first().at(1).toString(), received);
    }

    void noBusRunsAlone()
    {
        SingleInstance alone(name, std::nullopt);
        QCOMPARE(alone.claim({}), SingleInstance::Outcome::alone);
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(name));
    }

    // The caller's user, as the bus tells it, must be ours; the call must stay within the caps.
    void handOverChecks_data()
    {
        QTest::addColumn<std::optional<uint>>("callerUid");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<SingleInstance::Outcome>("outcome");

        const QStringList link{u"trelbo://resume"_s};
        QTest::newRow("same user") << std::optional<uint>(::getuid()) << link << SingleInstance::Outcome::handedOver;
        QTest::newRow("other user") << std::optional<uint>(::getuid() + 1) << link << SingleInstance::Outcome::refused;
        QTest::newRow("user unknown") << std::optional<uint>() << link << SingleInstance::Outcome::refused;

        const std::optional<uint> us(::getuid());
        QTest::newRow("32 arguments") << us << QStringList(32, u"x"_s) << SingleInstance::Outcome::handedOver;
        QTest::newRow("33 arguments") << us << QStringList(33, u"x"_s) << SingleInstance::Outcome::refused;
        QTest::newRow("4096 bytes") << us << QStringList{u"a"_s, QString(4096, u'x')}
                                    << SingleInstance::Outcome::handedOver;
        // 2,049 characters, 4,098 bytes.
        QTest::newRow("4098 bytes") << us << QStringList{u"a"_s, QString(2049, u'é')}
                                    << SingleInstance::Outcome::refused;
    }

    void handOverChecks()
    {
        QFETCH(std::optional<uint>, callerUid);
        QFETCH(QStringList, arguments);
        QFETCH(SingleInstance::Outcome, outcome);

        QString askedAbout;
        SingleInstance first(name, QDBusConnection::sessionBus(),
                             [&](const QDBusConnection&, const QString& caller) {
                                 askedAbout = caller;
                                 return callerUid;
                             });
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QSignalSpy received(&first, &SingleInstance::handedOver);

        QDBusConnection bus = otherConnection(u"second"_s);
        SingleInstance second(name, bus);
        QCOMPARE(second.claim(arguments), outcome);
        QCOMPARE(askedAbout, bus.baseService());
        if (outcome == SingleInstance::Outcome::handedOver) {
            QTRY_COMPARE(received.size(), 1);
            QCOMPARE(received.first().first().toStringList(), arguments);
        } else {
            // Said as what it is: the running copy answered, and refused.
            QCOMPARE(received.size(), 0);
            QVERIFY2(second.error() == texts::instanceOtherUser || second.error() == texts::instanceTooMuch,
                     qPrintable(second.error()));
        }
    }

    // An argument too long for the hand-over is left out of the launch, and the rest is handed
    // over: the running copy gets the launch as a first copy would read it.
    void anArgumentTooLongIsLeftOut()
    {
        const QString longLink = u"trelbo://setup?shop="_s + QString(4100, u'a');
        QStringList ignored;
        const QStringList kept = LaunchRequest::withinLimit(
            {u"--settings"_s, longLink, QString(2048, u'é'), u"trelbo://resume"_s}, &ignored);
        QCOMPARE(kept, (QStringList{u"--settings"_s, QString(2048, u'é'), u"trelbo://resume"_s}));
        QCOMPARE(ignored, QStringList{longLink});

        SingleInstance first(name);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QSignalSpy received(&first, &SingleInstance::handedOver);
        SingleInstance second(name, otherConnection(u"second"_s));
        QCOMPARE(second.claim(kept), SingleInstance::Outcome::handedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), kept);
    }

    // Only the owner of logind's name is listened to.
    void sleepWatcher()
    {
        QDBusConnection logind = otherConnection(u"login1"_s);
        QVERIFY(logind.registerService(u"org.freedesktop.login1"_s));
        LogindSleepWatcher watcher;
        QVERIFY(watcher.listening());
        QSignalSpy sleeping(&watcher, &SleepWatcher::sleeping);
        QSignalSpy woke(&watcher, &SleepWatcher::woke);

        QDBusConnection impostor = otherConnection(u"impostor"_s);
        QVERIFY(impostor.send(prepare(true)));
        roundTrip(impostor);
        QVERIFY(logind.send(prepare(true)));
        QTRY_COMPARE(sleeping.size(), 1);
        QCOMPARE(woke.size(), 0);

        QVERIFY(impostor.send(prepare(false)));
        roundTrip(impostor);
        QVERIFY(logind.send(prepare(false)));
        QTRY_COMPARE(woke.size(), 1);
        QCOMPARE(sleeping.size(), 1);
    }

    // Sleep suspends the account; waking re-lays the panel out, then resumes it.
    void sleepAndWake()
    {
        QDBusConnection logind = otherConnection(u"login1"_s);
        QVERIFY(logind.registerService(u"org.freedesktop.login1"_s));
        QDBusConnection impostor = otherConnection(u"impostor"_s);
        RigOptions options;
        options.sleepWatcher = std::make_unique<LogindSleepWatcher>();
        Rig rig(std::move(options));
        rig.start();
        rig.log.clear();

        QVERIFY(impostor.send(prepare(true)));
        roundTrip(impostor);
        QVERIFY(logind.send(prepare(true)));
        QTRY_COMPARE(rig.log, QStringList{u"suspend"_s});

        rig.panel->currentFrame.translate(0, 5); // the display changed while asleep
        QVERIFY(impostor.send(prepare(false)));
        roundTrip(impostor);
        QVERIFY(logind.send(prepare(false)));
        QTRY_VERIFY(rig.log.contains(u"resume"_s));
        QCOMPARE(rig.log, (QStringList{u"suspend"_s, u"input ()"_s, u"place (600 33 720 760)"_s, u"show"_s,
                                       u"input (280 0 160 36)"_s, u"resume"_s}));
    }

    // Another edition taking its bus name hides the panel; its leaving shows it again.
    void otherEditionOnTheBus()
    {
        RigOptions options;
        options.bus = QDBusConnection::sessionBus();
        options.selfPid = test::unusedPid; // this process's other connection then counts as another copy
        Rig rig(std::move(options));
        rig.proc.add(QCoreApplication::applicationPid(), "copy-of-trelbo\n"); // the owner's name
        rig.start();
        QVERIFY(rig.panel->visible);

        QDBusConnection staging = otherConnection(u"staging"_s);
        QVERIFY(staging.registerService(u"dev.trelbo.mac.staging"_s));
        QTRY_VERIFY(!rig.panel->visible);
        QVERIFY(!rig.app->ownership().enabled());
        QCOMPARE(rig.app->ownership().conflict(), std::optional(u"copy-of-trelbo"_s));

        QVERIFY(staging.unregisterService(u"dev.trelbo.mac.staging"_s));
        QTRY_VERIFY(rig.panel->visible);
    }
};

int main(int argc, char** argv)
{
    // Helper mode: a later copy handing its arguments over; exits 0 when the running copy took
    // them.
    if (argc >= 2 && qstrcmp(argv[1], "--hand-over") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance later(name);
        return later.claim(QCoreApplication::arguments().mid(2)) == SingleInstance::Outcome::handedOver ? 0 : 1;
    }
    // The system bus is the test's private bus too; Qt reads the address once, early.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QApplication app(argc, argv);
    ShellBusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_bus.moc"
