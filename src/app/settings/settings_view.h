#pragma once

#include "model/enum_table.h"
#include "model/order_style.h"
#include "model/product_identity.h"
#include "model/release_features.h"
#include "platform/scheduler.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace trelbo {

class AccountSettingsView;
class AlertsPane;
class DisplayPane;
class DisplayPreferences;
class GeneralPane;
class IslandOwnership;
class LaunchAtLogin;
class SidebarButton;
class Store;

// The settings window's sections, in sidebar order.
enum class SettingsSection { alerts, display, general, account };

template <>
struct EnumIds<SettingsSection> {
    static constexpr std::array<QStringView, 4> ids{u"alerts", u"display", u"general", u"account"};
};

// What the settings call back into the application: open the island preview window, open the
// setup guide (the application also closes the settings), check for updates.
struct SettingsActions {
    std::function<void()> onPreview;
    std::function<void()> onSetup;
    std::function<void()> onUpdate;
};

// The settings window's content: the sidebar of sections beside the chosen section's pane, and
// the preview-only store the Alerts pane plays with. The preview store is made with the view, on
// the main store's preferences (a style, icon or feature change reaches both), silent and showing
// the sample day; it goes with the view.
//
// The sample alert replays from the start each time the view is shown by the program (not when
// the window manager merely restores it), and whenever the style, the feature set or the sample
// amount becomes another value than the one last seen, also while the window is hidden.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(Store& store, DisplayPreferences* displays, LaunchAtLogin* login, SettingsSection initialSection,
                 IslandOwnership* ownership, SettingsActions actions,
                 const AppEnvironment& environment = AppEnvironment::current(),
                 Scheduler& scheduler = QtScheduler::instance(), QWidget* parent = nullptr);
    ~SettingsView() override;

    Store& store() const { return m_store; }
    Store& preview() const { return *m_preview; }
    const SettingsActions& actions() const { return m_actions; }

    // The sample amount: false 129, true 389. A new value replays the preview.
    bool bigPreview() const { return m_bigPreview; }
    void setBigPreview(bool big);

    SettingsSection selectedSection() const { return m_selected; }
    void select(SettingsSection section);

    // ---- Parts, for tests and the sheet ----
    // Null for the account section of a store without an account.
    SidebarButton* sidebarButton(SettingsSection section) const;
    QStackedWidget* panes() const { return m_panes; }
    AlertsPane* alertsPane() const { return m_alerts; }
    DisplayPane* displayPane() const { return m_display; }
    GeneralPane* generalPane() const { return m_general; }
    AccountSettingsView* accountPane() const { return m_account; }

Q_SIGNALS:
    void bigPreviewChanged(bool big);
    void selectedSectionChanged(trelbo::SettingsSection section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* paneFor(SettingsSection section) const;
    // The arrow keys in the sidebar: the entry `step` away (SidebarButton::stepped) takes the focus.
    void stepSidebar(int step);
    void replay();

    Store& m_store;
    SettingsActions m_actions;
    std::unique_ptr<Store> m_preview;
    bool m_bigPreview = false;
    // The last values seen, so that only a different one replays.
    OrderStyle m_lastStyle;
    ReleaseFeatures m_lastFeatures;
    SettingsSection m_selected;
    QStackedWidget* m_panes;
    std::array<SidebarButton*, 4> m_buttons{};
    AlertsPane* m_alerts = nullptr;
    DisplayPane* m_display = nullptr;
    GeneralPane* m_general = nullptr;
    AccountSettingsView* m_account = nullptr;
};

} // namespace trelbo
