/*
 * Checks small services built on process-wide state: embedded bundle information, the captured
 * command line, the XDG folders taken from the environment, and the wall clock. Such state
 * outlasts a single test, so the folder test puts the environment back before it judges its
 * results. The clock test keeps its replacement clock inside an inner block for the same reason.
 */
#include "platform/bundle_info.h"
#include "platform/clock.h"
#include "platform/launch_arguments.h"
#include "platform/xdg_paths.h"

#include <QJsonArray>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

class PlatformBasics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void embeddedInformationReachesTheProgram()
    {
        // The resource is compiled into a static library; it must still be found at run time.
        const auto id = BundleInfo::main().string(u"CFBundleIdentifier");
        QVERIFY(id.has_value());
        QVERIFY(id->startsWith(u"dev.trelbo.mac"));
        QVERIFY(BundleInfo::main().string(u"CFBundleShortVersionString").has_value());
    }

    void onlyTextCounts()
    {
        // A value that is not text is treated like a missing one: the number 1 is not turned into
        // "1", and a list holding text does not count as text.
        const BundleInfo info(QJsonObject{{u"text"_s, u"a"_s},
                                          {u"number"_s, 1},
                                          {u"list"_s, QJsonArray{u"a"_s}},
                                          {u"null"_s, QJsonValue::Null}});
        QCOMPARE(info.string(u"text"), std::optional<QString>(u"a"_s));
        QVERIFY(!info.string(u"number"));
        QVERIFY(!info.string(u"list"));
        QVERIFY(!info.string(u"null"));
        QVERIFY(!info.string(u"missing"));
    }

    void launchArgumentsAreCapturedOnce()
    {
        // The last argument is spelled as UTF-8 bytes, which must arrive as the single letter é.
        const char* argv[] = {"Trelbo", "--money-color", "--preview-styles", "caf\xc3\xa9"};
        LaunchArguments::capture(4, argv);
        QCOMPARE(LaunchArguments::current(),
                 QStringList({u"Trelbo"_s, u"--money-color"_s, u"--preview-styles"_s, u"café"_s}));
        QVERIFY(LaunchArguments::contains(LaunchArguments::current(), u"--preview-styles"));
        // Arguments are matched whole, so a mere prefix of a captured one is not found.
        QVERIFY(!LaunchArguments::contains(LaunchArguments::current(), u"--preview"));
    }

    void xdgFolders_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("expectedData");
        QTest::addColumn<QString>("expectedConfig");
        // The trailing slash of the config value is dropped in the result.
        QTest::newRow("absolute") << QByteArray("/x/data") << QByteArray("/x/config/") << u"/x/data"_s << u"/x/config"_s;
        // A null byte array tells the test body to unset the variable; the defaults then build on
        // the HOME of /h that it sets.
        QTest::newRow("unset") << QByteArray() << QByteArray() << u"/h/.local/share"_s << u"/h/.config"_s;
        QTest::newRow("relative is ignored") << QByteArray("rel/data") << QByteArray("./c") << u"/h/.local/share"_s << u"/h/.config"_s;
    }

    void xdgFolders()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, config);
        const QByteArray home = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/h");
        data.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        // Both results are taken before the environment is restored and checked only afterwards,
        // because a failing check leaves the function at once and would skip the restoring.
        const QString gotData = xdgDataHome(), gotConfig = xdgConfigHome();
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QTEST(gotData, "expectedData");
        QTEST(gotConfig, "expectedConfig");
    }

    void manualClockOverridesAndRestores()
    {
        const qint64 before = wallClockMs();
        {
            ManualClock clock(1000);
            QCOMPARE(wallClockMs(), 1000);
            clock.advance(500);
            QCOMPARE(wallClockMs(), 1500);
        }
        // A clock still stuck at 1500 ms would lie far below the real time taken at the start.
        QVERIFY(wallClockMs() >= before);
    }
};

QTEST_GUILESS_MAIN(PlatformBasics)
#include "tst_platform_basics.moc"
