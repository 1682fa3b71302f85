#include "app/setup/onboarding_window.h"

#include "app/controls/launch_at_login.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "model/texts.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>

namespace trelbo {

OnboardingWindow::OnboardingWindow(AppEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(environment)
{
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::show(Onboarding& setup)
{
    setup.refresh();
    setup.login().refresh();
    if (!m_view) {
        // The window manager draws the title bar and keeps moving, closing and focus; the view
        // is the whole client area.
        m_view = std::make_unique<OnboardingView>(setup, m_environment);
        OnboardingView* window = m_view.get();
        window->setWindowFlag(Qt::Window);
        window->setWindowTitle(texts::setupWindowTitle.toString());
        window->setFixedSize(width, height);
        window->setOnFinish([window = QPointer<OnboardingView>(window)] {
            if (window)
                window->close();
        });
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                                    screen->availableGeometry()));
    }
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

void OnboardingWindow::close()
{
    if (m_view)
        m_view->close();
}

} // namespace trelbo
