#pragma once

#include "app/controls/login_item_service.h"
#include "app/settings/settings_view.h"
#include "app/shell/app_menu.h"
#include "app/shell/press_monitor.h"
#include "app/shell/shell_ports.h"
#include "app/shell/sleep_watcher.h"
#include "app/shell/status_item.h"
#include "island/island_placement.h"
#include "model/product_identity.h"
#include "platform/bundle_info.h"
#include "platform/desktop/running_editions.h"
#include "platform/desktop/x11_window.h"
#include "platform/scheduler.h"
#include "visual/island_geometry.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace trelbo {

class DisplayPreferences;
class HelpWindow;
class IslandOwnership;
class IslandPreviewWindow;
class LaunchAtLogin;
class Onboarding;
class OnboardingWindow;
class SettingsController;
class Store;
class Updates;
class UserDefaults;

// What the application shell runs on. main() leaves every field at its default, which is the real
// thing; tests hand in their own.
struct ShellEnvironment {
    BundleInfo info = BundleInfo::main();
    // The launch arguments, program path first.
    QStringList arguments;
    UserDefaults* defaults = nullptr;  // none: the standard user defaults
    Scheduler* scheduler = nullptr;    // none: the Qt scheduler (the hover delays)
    Store* store = nullptr;            // none: the program's main store, built and owned here
    std::unique_ptr<PanelPort> panel;  // none: the island panel
    std::unique_ptr<ScreenWatcher> screens;
    std::unique_ptr<TrayPort> tray;
    std::unique_ptr<SleepWatcher> sleep;
    std::unique_ptr<PressMonitor> presses;
    std::unique_ptr<LoginItemService> loginItems; // none: the XDG autostart entry
    RunningEditionsEnvironment editions;
    // Where the pointer is, and whether on a window of this display (not under Xwayland once it
    // is on a Wayland window). None given: the display's pointer.
    std::function<PointerPlace()> pointer;
};

// The root of the program: owns every long-lived object, places the island on the chosen display
// and follows screens, sleep, other editions and the account, turns the pointer over the island
// into hovering, and opens the windows the menu, links and relaunches ask for. Main thread only;
// every callback it hands out holds it weakly.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds enterDelay{80};
    static constexpr std::chrono::milliseconds leaveDelay{200};

    explicit AppDelegate(ShellEnvironment environment = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence: ownership, tray, fonts, updates, displays, panel, subscriptions;
    // then, on the next turn of the event loop once the island is up, the store (the keyring read
    // and the cache load), the first window and the links among the launch arguments.
    void start();

    // Shows, moves or hides the panel for the current ownership and displays. A re-layout ends
    // hovering.
    void screenChanged();
    // Re-evaluates the pointer over the island: the part of the panel that takes the mouse, and
    // the hover delays. `fromGeometry` when the island or the panel changed rather than the pointer.
    void updateMousePassThrough(bool fromGeometry);
    void setHover(bool hovering);

    // The application menu as it stands now, in a new menu that the caller owns.
    std::unique_ptr<QMenu> contextMenu();
    // Does what a menu entry says.
    void perform(MenuAction action, const QString& data = {});

    // The setup guide while setup should open, else the settings window.
    void openControlWindow();
    void openSettings(std::optional<SettingsSection> section);
    // Links of this edition's scheme: a setup link's shop becomes the account's store hint; the
    // hosts "setup" and "resume" open the control window. Anything else is ignored.
    void openLinks(const QStringList& links);
    // A later copy's arguments (without its program path) and its launcher's activation token
    // (empty without one), which the window it opens comes forward with.
    void handOver(const QStringList& arguments, const QString& token = {});
    void showHelp();
    void showPreview();

    // ---- For tests ----
    Store& store() const { return *m_store; }
    HitArea& hit() { return m_hit; }
    DisplayPreferences& displays() const { return *m_displays; }
    IslandOwnership& ownership() const { return *m_ownership; }
    LaunchAtLogin& login() const { return *m_login; }
    Updates& updates() const { return *m_updates; }
    Onboarding& setup();
    OnboardingWindow& setupWindow() const { return *m_setupWindow; }
    SettingsController& settings() const { return *m_settings; }
    IslandPreviewWindow& previewWindow() const { return *m_previewWindow; }
    HelpWindow& helpWindow() const { return *m_help; }
    QMenu* trayMenu() const { return m_trayMenu.get(); }
    const std::optional<IslandPlacement>& placement() const { return m_placement; }
    bool pointerInside() const { return m_pointerInside; }
    bool hoverPending() const { return m_hoverWork.pending(); }

private:
    class MenuLeaving;

    // The rest of start(): the store, the first window, the launch arguments' links.
    void startStore();
    bool owned() const;
    MenuState menuState() const;
    void fill(QMenu& menu);
    void refillTrayMenu();
    void scheduleTrayRefill();
    void applyInputRect();
    // The pointer over the island, read at `at`; `fromGeometry` when the island changed under it
    // rather than the pointer moved.
    void evaluate(const PointerPlace& at, bool fromGeometry);
    void pressed();
    void pointerEntered();
    void restacked();
    void pointerLeft();
    void pointerFree();
    void popContextMenu(const QPoint& global);
    void alertChanged();
    void showSetup();
    void activateVisibleWindow();
    // The setup guide or the settings window, when one is shown.
    QWidget* visibleControlWindow() const;
    PointerPlace pointer() const;
    // Where the pointer was last read, if that read is recent enough for a change of the island's
    // own outline; else read again.
    PointerPlace recentPointer() const;
    bool onIsland(const PointerPlace& at) const;

    AppEnvironment m_environment;
    QStringList m_arguments;
    UserDefaults& m_defaults;
    Scheduler& m_scheduler;
    std::function<PointerPlace()> m_pointer;
    mutable std::optional<PointerPlace> m_pointerRead;  // the last read, at this steady time
    mutable double m_pointerReadAt = -1;

    // Each after what it uses, so that it goes first at the end.
    std::unique_ptr<Store> m_ownStore;
    Store* m_store;
    HitArea m_hit;
    std::unique_ptr<DisplayPreferences> m_displays;
    std::unique_ptr<IslandOwnership> m_ownership;
    std::unique_ptr<LaunchAtLogin> m_login;
    std::unique_ptr<Updates> m_updates;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<IslandPreviewWindow> m_previewWindow;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<OnboardingWindow> m_setupWindow;
    std::unique_ptr<Onboarding> m_setup;
    std::unique_ptr<PanelPort> m_panel;
    std::unique_ptr<ScreenWatcher> m_screens;
    std::unique_ptr<TrayPort> m_tray;
    std::unique_ptr<SleepWatcher> m_sleep;
    std::unique_ptr<PressMonitor> m_presses;
    std::unique_ptr<QMenu> m_trayMenu;

    std::optional<IslandPlacement> m_placement;
    // The placement and hit rectangle the panel's input part was last set for.
    std::optional<std::pair<IslandPlacement, QRectF>> m_appliedInput;
    bool m_pointerInside = false;
    // Where the pointer rested when the island last changed under it (mapped, grew, restacked),
    // until the pointer is seen to move.
    std::optional<QPointF> m_restingAt;
    // Where the pointer was last seen going away from the display (under Xwayland, on to a Wayland
    // window).
    std::optional<QPointF> m_wentAwayAt;
    // The island lost the pointer while it rests over the island: the pointer's moves are watched.
    bool m_pointerAway = false;
    ScheduledCall m_hoverWork;
    bool m_trayRefillPending = false;
};

} // namespace trelbo
