#pragma once

#include "model/product_identity.h"

#include <QObject>
#include <memory>

class QWidget;

namespace trelbo {

// The help window: a fixed 480 × 350 window of four short texts (scrolled on a screen that holds
// less), made on the first show() and centred then; closing only hides it, so it comes back where
// the user left it.
class HelpWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int height = 350;

    explicit HelpWindow(AppEnvironment environment = AppEnvironment::current(), QObject* parent = nullptr);
    ~HelpWindow() override;

    // Shows the window and brings it forward (the window manager may refuse the focus).
    void show();
    // None until the first show().
    QWidget* window() const { return m_window.get(); }

private:
    AppEnvironment m_environment;
    std::unique_ptr<QWidget> m_window;
};

} // namespace trelbo
