#pragma once

#include "app/controls/launch_at_login.h"
#include "app/settings/settings_controller.h"
#include "app/settings/settings_view.h"
#include "island/display_preferences.h"
#include "island/island_ownership.h"
#include "setup_rig.h"
#include "support/process_fixtures.h"

#include <QJsonObject>
#include <memory>

// The settings window on a real store (real preferences and sound controller, manual time) with a
// hand-driven account, the display choice fed synthetic displays, notch ownership over a fake
// /proc tree, and launch at login on a service that stays where it is put.
namespace trelbo::settingstest {

using namespace setuptest;

// A login item whose status the test sets; changes always work.
class LoginItems final : public LoginItemService {
public:
    LoginItemStatus current = LoginItemStatus::disabled;
    LoginItemStatus status() const override { return current; }
    bool register_() override
    {
        current = LoginItemStatus::enabled;
        return true;
    }
    bool unregister() override
    {
        current = LoginItemStatus::disabled;
        return true;
    }
    void openSettings() override {}
};

inline IslandDisplay display(const QString& id, const QString& name, bool builtIn)
{
    IslandDisplay d;
    d.id = id;
    d.name = name;
    d.frame = QRectF(0, 0, 1512, 982);
    d.visibleFrame = QRectF(0, 32, 1512, 950);
    d.isPrimary = builtIn;
    d.isBuiltIn = builtIn;
    return d;
}

inline const IslandDisplay builtIn = display(QStringLiteral("session-eDP-1"), QStringLiteral("Color LCD"), true);
inline const IslandDisplay external =
    display(QStringLiteral("6B1C04A2-2A1E-5E55-8E3B-0C9E4A9B1D27"), QStringLiteral("DELL U2723QE"), false);

inline AppEnvironment edition(bool staging)
{
    AppEnvironment environment;
    environment.staging = staging;
    return environment;
}

struct SettingsRig {
    storetest::Rig base;
    FakeAccount& account = base.account;
    Store& store = *base.store;
    Preferences& preferences = base.preferences;
    SoundController& sounds = *base.sounds;
    test::ProcTree proc;
    DisplayPreferences displays{base.defaults};
    std::unique_ptr<IslandOwnership> ownership;
    LoginItems* loginItems = nullptr;
    std::unique_ptr<LaunchAtLogin> login;
    SettingsController controller;
    int previews = 0;
    int setups = 0;
    int updates = 0;

    explicit SettingsRig(bool staging = false, storetest::Rig::Kind kind = storetest::Rig::Kind::withAccount)
        : base(kind), controller(edition(staging), base.scheduler)
    {
        auto items = std::make_unique<LoginItems>();
        loginItems = items.get();
        login = std::make_unique<LaunchAtLogin>(std::move(items));
        const BundleInfo info(staging ? QJsonObject{{QStringLiteral("TrelboEnvironment"), QStringLiteral("staging")}} : QJsonObject{});
        ownership = std::make_unique<IslandOwnership>(base.defaults, info, environment());
        ownership->refresh();
        displays.refresh({builtIn, external});
    }

    // Only the fake tree is looked at; the scheduler is never advanced.
    RunningEditionsEnvironment environment()
    {
        RunningEditionsEnvironment environment;
        environment.scheduler = &base.scheduler;
        environment.procRoot = proc.path();
        environment.bus = std::nullopt;
        environment.selfPid = test::unusedPid - 1;
        return environment;
    }

    SettingsActions actions()
    {
        return {[this] { ++previews; }, [this] { ++setups; }, [this] { ++updates; }};
    }

    // Opens the window as the application does.
    SettingsView& show(std::optional<SettingsSection> section = std::nullopt)
    {
        controller.show(store, &displays, login.get(), ownership.get(), section, actions());
        return *controller.view();
    }

    int plays() const { return base.plays(); }
    QString shown() const { return base.shown(); }

    void change(const AccountState& state)
    {
        apply(account, state);
        turn();
    }
};

// Counts the alerts a preview store starts: each replay shows one sample alert.
struct ReplayCounter {
    int count = 0;
    QList<double> amounts;
    QMetaObject::Connection connection;

    void follow(Store& preview)
    {
        QObject::disconnect(connection);
        connection = QObject::connect(&preview, &Store::activeAlertChanged,
                                      [this](const std::optional<OrderAlert>& alert) {
                                          if (!alert)
                                              return;
                                          ++count;
                                          amounts.append(alert->order.amount);
                                      });
    }
};

} // namespace trelbo::settingstest
