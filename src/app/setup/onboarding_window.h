#pragma once

#include "model/product_identity.h"

#include <QObject>
#include <memory>

class QWidget;

namespace trelbo {

class Onboarding;
class OnboardingView;

// The setup guide's window: one fixed-size dark window (scrolled on a screen that holds less), made
// at the first show() and kept for the run; closing it (its close button, close(), "Done", a finished "Start listening") only hides it,
// so the next show() brings the same window back where the user left it. The view is bound to the
// guide given at the first show().
class OnboardingWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 540;
    static constexpr int height = 600;

    explicit OnboardingWindow(AppEnvironment environment = AppEnvironment::current(), QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // Refreshes the guide and launch at login, then shows the window and brings it forward (the
    // window manager may refuse the focus).
    void show(Onboarding& setup);
    // Hides the window when there is one.
    void close();

    // None until the first show(): the window, and the guide's view in it.
    QWidget* window() const { return m_window.get(); }
    OnboardingView* view() const { return m_view; }

private:
    AppEnvironment m_environment;
    std::unique_ptr<QWidget> m_window;
    OnboardingView* m_view = nullptr;
};

} // namespace trelbo
