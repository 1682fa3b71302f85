#pragma once

#include "app/settings/settings_view.h"
#include "model/product_identity.h"
#include "platform/scheduler.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QWidget;

namespace trelbo {

class SoundController;

// The settings window: one fixed 780 × 700 dark window (scrolled on a screen that holds less), made
// at the first show() and kept for the run. Closing it (its close button or close()) only hides it
// and stops a sound preview of the main store. show() without a section brings the window back as
// it was; with a section, or the first time, it builds the content anew at that section (a new
// preview store, the sample amount back to 129), keeping the window where it is. The window
// manager's title bar stays.
class SettingsController : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 780;
    static constexpr int height = 700;

    // The edition names the window and decides the staging switch; the preview stores time their
    // alerts on `scheduler`.
    explicit SettingsController(AppEnvironment environment = AppEnvironment::current(),
                                Scheduler& scheduler = QtScheduler::instance(), QObject* parent = nullptr);
    ~SettingsController() override;

    void show(Store& store, DisplayPreferences* displays, LaunchAtLogin* login, IslandOwnership* ownership,
              std::optional<SettingsSection> section, SettingsActions actions);
    // Hides the window when there is one.
    void close();

    // None until the first show().
    QWidget* window() const;
    SettingsView* view() const { return m_view; }

Q_SIGNALS:
    // A new content was made, before it is shown.
    void contentBuilt(trelbo::SettingsView* view);

private:
    class Window;

    AppEnvironment m_environment;
    Scheduler& m_scheduler;
    std::unique_ptr<Window> m_window;
    QWidget* m_content = nullptr; // the window's scrolled content, holding the view
    QPointer<SettingsView> m_view;
    QPointer<SoundController> m_sounds;
};

} // namespace trelbo
