#include "app/controls/launch_at_login.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/live_checklist.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "harness_store.h"

#include <QLabel>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

// The guide on the real account, connected to the loopback fake service with its paired session
// in the vault, and a real store on manual time: the live page plays one test alert by itself,
// records it when it ends, and a finished guide stays closed for the next run.
class SetupEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aConnectedAccountFinishesTheGuide()
    {
        Harness h;
        QVERIFY(h.startConnected());
        const std::optional<QString> key = h.account->setupKey();
        QVERIFY(key);

        HarnessStore live(h);
        Store& store = live.store;
        const QTemporaryDir& dir = live.dir;
        const std::shared_ptr<FakeSoundOutput::Log>& log = live.log;
        LaunchAtLogin login;

        const QString domain = u"dev.test.setup"_s;
        UserDefaults defaults(dir.path(), domain);
        Onboarding setup(store, login, defaults);
        QCOMPARE(setup.step(), SetupStep::live);

        OnboardingWindow window;
        window.show(setup);
        OnboardingView& view = *window.view();
        QVERIFY(setup.testInProgress());
        QVERIFY(store.activeAlert() && store.activeAlert()->order.test);

        h.advance(3'050);
        QVERIFY(!store.activeAlert());
        QVERIFY(setup.tested());
        QCOMPARE(defaults.string(Onboarding::testedKey), key);
        QCOMPARE(view.checklist()->label()->text(), u"Test alert played"_s);

        // One test alert only: nothing follows it.
        h.advance(3'600);
        QVERIFY(!store.activeAlert());
        QTRY_VERIFY(!live.sounds.asking());
        QCOMPARE(std::count_if(log->calls.cbegin(), log->calls.cend(),
                               [](const QString& call) { return call.startsWith(u"play"); }),
                 1);

        TrelboButton* start = view.startListeningButton();
        QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
        QVERIFY(!view.isVisible());
        QCOMPARE(setup.step(), SetupStep::complete);

        UserDefaults nextRun(dir.path(), domain);
        Onboarding again(store, login, nextRun);
        QVERIFY(!again.shouldOpen());
    }
};

QTEST_MAIN(SetupEndToEnd)
#include "tst_setup_end_to_end.moc"
