#include "app/controls/launch_at_login.h"
#include "app/controls/status_pill.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/account_settings_view.h"
#include "app/settings/settings_controller.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "harness_store.h"

#include <QTest>
#include <QUrlQuery>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

// The account pane on the real account, connected to the loopback fake service with its paired
// session in the vault, and a real store on manual time; "Switch store…" hands over to the setup
// guide, as the application's setup action does, and starts pairing another store.
class SettingsEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLiveAccountSwitchesStoresThroughTheGuide()
    {
        Harness h;
        QVERIFY(h.startConnected());
        h.scriptApprovals();

        HarnessStore live(h);
        Store& store = live.store;
        LaunchAtLogin login;
        UserDefaults setupDefaults(live.dir.path(), u"dev.test.setup"_s);
        Onboarding setup(store, login, setupDefaults);
        OnboardingWindow guide;

        SettingsController settings(AppEnvironment{}, h.scheduler());
        SettingsActions actions;
        actions.onSetup = [&] {
            settings.close();
            guide.show(setup);
        };
        settings.show(store, nullptr, &login, nullptr, SettingsSection::account, actions);
        AccountSettingsView& pane = *settings.view()->accountPane();
        QVERIFY(pane.isVisible());
        QVERIFY(pane.pill()->isVisible());
        QCOMPARE(pane.pill()->label(), u"Live"_s);
        QCOMPARE(pane.storeLine()->text(), u"corner-shop · "_s + h.account->message());
        QCOMPARE(pane.storeButton()->text(), u"Switch store…"_s);

        const int pairingStarts = h.fake.requestCount(pairingStartPath);
        QTest::mouseClick(pane.storeButton(), Qt::LeftButton, {}, pane.storeButton()->rect().center());
        QVERIFY(!settings.window()->isVisible());
        QVERIFY(guide.view()->isVisible());

        QVERIFY(QTest::qWaitFor([&] { return h.account->phase().kind() == Phase::pairing; }));
        QCOMPARE(h.fake.requestCount(pairingStartPath), pairingStarts + 1);
        QVERIFY(guide.view()->isVisible());
        // The store is chosen in the browser: the pairing page names no shop.
        QVERIFY(!h.opened.isEmpty());
        const QUrl page = h.opened.constLast();
        QCOMPARE(page.path(), u"/native/connect"_s);
        QVERIFY(!QUrlQuery(page).hasQueryItem(u"shop"_s));
    }
};

QTEST_MAIN(SettingsEndToEnd)
#include "tst_settings_end_to_end.moc"
