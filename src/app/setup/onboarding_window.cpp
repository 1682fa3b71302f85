/*
 * Builds the setup guide's window on the first show() and reuses it afterwards; each show()
 * refreshes the guide and login state before the window comes forward.
 */
#include "app/setup/onboarding_window.h"

#include "app/controls/launch_at_login.h"
#include "app/controls/window_fit.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "model/texts.h"

#include <QPointer>

namespace trelbo {

OnboardingWindow::OnboardingWindow(AppEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(environment)
{
}

// Defined here because unique_ptr's deleter needs the complete QWidget, which the header only
// forward-declares.
OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::show(Onboarding& setup)
{
    setup.refresh();
    setup.login().refresh();
    if (!m_window) {
        // The window manager draws the title bar and keeps moving, closing and focus; the view
        // is the whole client area.
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(texts::setupWindowTitle.toString());
        m_view = new OnboardingView(setup, m_environment);
        // The QPointer turns null once the window is destroyed, so a late finish does nothing.
        m_view->setOnFinish([window = QPointer<QWidget>(m_window.get())] {
            if (window)
                window->close();
        });
        holdScrolling(*m_window, m_view, QSize(width, height));
        fitOnScreen(*m_window, QSize(width, height));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindow::close()
{
    // AppDelegate::openSettings() calls this even before any show(), when m_window is still null.
    if (m_window)
        m_window->close();
}

} // namespace trelbo
