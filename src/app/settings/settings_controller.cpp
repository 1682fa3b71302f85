#include "app/settings/settings_controller.h"

#include "app/controls/window_fit.h"
#include "model/media/sound_controller.h"
#include "model/texts.h"
#include "store/store.h"
#include "visual/design_tokens.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <functional>

namespace trelbo {

// The top-level window; a close only hides it (Qt's default for a window that is not deleted on
// close) and tells the controller.
class SettingsController::Window final : public QWidget {
public:
    explicit Window(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

SettingsController::SettingsController(AppEnvironment environment, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_environment(environment), m_scheduler(scheduler)
{
}

SettingsController::~SettingsController() = default;

QWidget* SettingsController::window() const
{
    return m_window.get();
}

void SettingsController::show(Store& store, DisplayPreferences* displays, LaunchAtLogin* login,
                              IslandOwnership* ownership, std::optional<SettingsSection> section,
                              SettingsActions actions)
{
    if (!m_window || section || !m_view) {
        const bool made = !m_window;
        if (made) {
            m_window = std::make_unique<Window>([this] {
                if (m_sounds)
                    m_sounds->stopPreview();
            });
            m_window->setWindowTitle(texts::settingsWindowTitle.toString().arg(m_environment.name()));
            m_window->setPalette(DS::palette());
            m_window->setAutoFillBackground(true);
            m_content = new QWidget;
            auto* layout = new QVBoxLayout(m_content);
            layout->setContentsMargins(0, 0, 0, 0);
            holdScrolling(*m_window, m_content, QSize(width, height));
        }
        m_sounds = &store.sounds();

        // The old content may hold the button whose click led here: it goes on a later turn,
        // with its preview store.
        if (SettingsView* old = m_view) {
            old->hide();
            m_content->layout()->removeWidget(old);
            old->deleteLater();
        }
        m_view = new SettingsView(store, displays, login, section.value_or(SettingsSection::alerts), ownership,
                                  std::move(actions), m_environment, m_scheduler, m_content);
        m_content->layout()->addWidget(m_view);
        Q_EMIT contentBuilt(m_view);
        // Shown now when the window already is; otherwise with the window.
        if (m_window->isVisible())
            m_view->show();

        if (made)
            fitOnScreen(*m_window, QSize(width, height));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace trelbo
