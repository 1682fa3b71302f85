/*
 * Tests who may show the island when several editions of the program run at once.
 * IslandOwnership::decide() looks through a list of running editions for one that holds the notch,
 * and mayRender() combines that answer with the staging switch; the table test feeds both
 * directly. The other tests run a whole IslandOwnership on a temporary process folder and
 * temporary settings, where refresh() reads the state and announces first the conflict, then
 * whether the island is enabled. One of them uses a real child process to show that the notch
 * comes free when its holder ends.
 */
#include "island/island_ownership.h"
#include "support/manual_scheduler.h"
#include "support/process_fixtures.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Needed for the table's columns. Declaring the element type is enough for QList<RunningEdition>,
// which Qt then registers by itself, while the optional string needs its own declaration.
Q_DECLARE_METATYPE(trelbo::RunningEdition)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The process id passed to decide() as its own. The other rows use 41 to 43, so they are never
// skipped as the program itself.
constexpr qint64 self = 100;

RunningEdition edition(qint64 pid, const QString& busName, const QString& executable,
                       std::optional<QString> name)
{
    return RunningEdition{pid, busName, executable, std::move(name)};
}

// The editions in one folder; the scheduler is never advanced, so only a process's end is noticed.
RunningEditionsEnvironment onlyIn(const QString& procRoot, Scheduler& scheduler)
{
    // The scheduler is held by pointer and must outlive the ownership object; the tests pass a
    // member of the test class. Without a bus, editions are found through the process folder
    // alone.
    RunningEditionsEnvironment environment;
    environment.scheduler = &scheduler;
    environment.procRoot = procRoot;
    environment.bus = std::nullopt;
    // Has to differ from test::unusedPid, the id under which a test adds its other edition. With
    // equal ids that entry would be skipped as the own process.
    environment.selfPid = test::unusedPid - 1;
    return environment;
}

// The two differ in the environment entry alone. Production may show the island without a switch;
// staging also needs stagingNotchEnabled.
const BundleInfo production;
const BundleInfo staging(QJsonObject{{u"TrelboEnvironment"_s, u"staging"_s}});

} // namespace

class IslandOwnershipTest : public QObject {
    Q_OBJECT
    ManualClock m_clock{0};
    // Declared after m_clock because it is constructed from it, and members are initialised in the
    // order of declaration.
    ManualScheduler m_scheduler{m_clock};

private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<QList<RunningEdition>>("running");
        QTest::addColumn<bool>("staging");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<std::optional<QString>>("conflict");
        QTest::addColumn<bool>("enabled");
        // Rows must stream exactly the column's type, so the empty case is a typed optional and
        // the others wrap their text in std::optional().
        const std::optional<QString> none;
        using List = QList<RunningEdition>;

        QTest::newRow("nothing running") << List{} << false << false << none << true;
        // Both names match an edition, so the process id is the sole reason for this entry to be
        // ignored.
        QTest::newRow("own process skipped")
            << List{edition(self, u"dev.trelbo.mac"_s, u"Trelbo"_s, u"Trelbo"_s)} << false << false << none << true;
        QTest::newRow("staging by process name, foreign bus name")
            << List{edition(42, u"org.example.Other"_s, u"TrelboStaging"_s, u"TrelboStaging"_s)} << false << false
            << std::optional(u"Trelbo Staging"_s) << false;
        QTest::newRow("legacy by bus name")
            << List{edition(42, u"local.tillbop-island"_s, u"tillbop"_s, u"tillbop"_s)} << false << false
            << std::optional(u"tillbop"_s) << false;
        // The bus name matches but there is no name to show: conflict stays empty while the island
        // is still off. This is why the decision carries held apart from conflict.
        QTest::newRow("nameless") << List{edition(42, u"dev.trelbo.mac"_s, QString(), std::nullopt)} << false << false
                                  << none << false;
        // Entry 41 matches nothing, 42 and 43 both do, and the earlier one in the list gives the
        // name.
        QTest::newRow("first match wins")
            << List{edition(41, u"org.mozilla.firefox"_s, u"firefox"_s, u"firefox"_s),
                    edition(42, QString(), u"Trelbo"_s, u"Trelbo"_s),
                    edition(43, u"dev.trelbo.mac.staging"_s, u"TrelboStaging"_s, u"TrelboStaging"_s)}
            << false << false << std::optional(u"Trelbo"_s) << false;
        // Names must match in full and in case: a longer name, a capital in the bus name and a
        // small first letter all fail to match.
        QTest::newRow("near names are no match")
            << List{edition(41, QString(), u"TrelboStagingXY"_s, u"TrelboStagingXY"_s),
                    edition(42, u"dev.trelbo.mac.Staging"_s, u"trelbo"_s, u"trelbo"_s)}
            << false << false << none << true;
        QTest::newRow("staging without the switch") << List{} << true << false << none << false;
        QTest::newRow("staging with the switch") << List{} << true << true << none << true;
        // The switch does not override another edition; a conflict turns the island off even when
        // it was asked for.
        QTest::newRow("staging with the switch, conflict")
            << List{edition(42, QString(), u"Trelbo"_s, u"Trelbo"_s)} << true << true << std::optional(u"Trelbo"_s)
            << false;
    }

    void rule()
    {
        QFETCH(QList<RunningEdition>, running);
        QFETCH(bool, staging);
        QFETCH(bool, requested);
        const OwnershipDecision decision = IslandOwnership::decide(running, self);
        QTEST(decision.conflict, "conflict");
        QTEST(IslandOwnership::mayRender(staging, requested, decision.held), "enabled");
    }

    void refreshAnnouncesConflictThenEnabled()
    {
        test::ProcTree tree;
        QVERIFY(!tree.add(test::unusedPid, "Trelbo\n").isEmpty());
        QTemporaryDir config;
        UserDefaults defaults(config.path(), u"dev.test"_s);
        IslandOwnership ownership(defaults, production, onlyIn(tree.path(), m_scheduler));
        QStringList order;
        // Both signals append to one list, so their order relative to each other can be compared,
        // which two separate spies would not show.
        connect(&ownership, &IslandOwnership::conflictChanged, this,
                [&](const std::optional<QString>& conflict) { order.append(conflict.value_or(u"none"_s)); });
        connect(&ownership, &IslandOwnership::enabledChanged, this,
                [&](bool enabled) { order.append(enabled ? u"enabled"_s : u"disabled"_s); });

        ownership.refresh();
        ownership.refresh();
        // Each refresh announces both values again even though nothing changed in between, so
        // receivers must cope with repeats.
        QCOMPARE(order, (QStringList{u"Trelbo"_s, u"disabled"_s, u"Trelbo"_s, u"disabled"_s}));
        QCOMPARE(ownership.conflict(), u"Trelbo"_s);
    }

    void stagingSwitch()
    {
        test::ProcTree empty;
        QTemporaryDir config;
        UserDefaults defaults(config.path(), u"dev.test"_s);

        IslandOwnership plain(defaults, production, onlyIn(empty.path(), m_scheduler));
        QVERIFY(!plain.enabled()); // until the first refresh
        plain.refresh();
        QVERIFY(plain.enabled());

        IslandOwnership ownership(defaults, staging, onlyIn(empty.path(), m_scheduler));
        ownership.refresh();
        QVERIFY(!ownership.enabled());
        // set() returns 0 on success. The value is the string "true", not a boolean.
        QCOMPARE(defaults.set(u"stagingNotchEnabled"_s, u"true"_s), 0);
        ownership.refresh();
        QVERIFY(!ownership.enabled()); // only a JSON true counts

        // Created after the refreshes, so it records just the signals of the setEnabled() calls.
        // takeFirst() removes each one before the next call.
        QSignalSpy enabled(&ownership, &IslandOwnership::enabledChanged);
        ownership.setEnabled(true);
        QCOMPARE(enabled.takeFirst().first().toBool(), true);
        // A second UserDefaults on the same folder and name shows that the switch was stored, not
        // just kept in the first object.
        QCOMPARE(UserDefaults(config.path(), u"dev.test"_s).boolean(u"stagingNotchEnabled"), true);
        ownership.setEnabled(false);
        QCOMPARE(enabled.takeFirst().first().toBool(), false);
        QVERIFY(!ownership.enabled());
    }

    // A real process named like the staging edition takes the notch until it ends.
    void runningCopyTakesTheNotch()
    {
        test::NamedProcess other;
        QVERIFY(other.start(u"TrelboStaging"_s));
        // Only that process is visible: other tests on this machine may run the program itself.
        QTemporaryDir proc;
        const QString pid = QString::fromStdString(std::to_string(other.pid()));
        // Links the process's real /proc entry into the temporary folder, so its actual name and
        // state are seen there.
        QVERIFY(QFile::link(u"/proc/"_s + pid, proc.filePath(pid)));

        QTemporaryDir config;
        UserDefaults defaults(config.path(), u"dev.test"_s);
        IslandOwnership ownership(defaults, production, onlyIn(proc.path(), m_scheduler));
        ownership.refresh();
        QVERIFY(!ownership.enabled());
        QCOMPARE(ownership.conflict(), u"Trelbo Staging"_s);

        other.process.kill();
        // No refresh() is called after the kill: the object must notice the end by itself.
        // QTRY_VERIFY keeps the event loop running while it waits, which a plain check would not.
        QTRY_VERIFY(ownership.enabled());
        QCOMPARE(ownership.conflict(), std::nullopt);
    }
};

// A core application without a display is enough here; its event loop still serves the wait for
// the process's end.
QTEST_GUILESS_MAIN(IslandOwnershipTest)
#include "tst_island_ownership.moc"
