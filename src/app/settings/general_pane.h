#pragma once

#include "app/controls/settings_pane.h"

namespace trelbo {

class LaunchAtLogin;
class LoginItemView;

// The General section: the full launch-at-login block (left out without its object), a divider,
// and where the update check lives. No update button of its own.
class GeneralPane : public SettingsPane {
    Q_OBJECT
public:
    explicit GeneralPane(LaunchAtLogin* login, QWidget* parent = nullptr);

    LoginItemView* loginBlock() const { return m_login; }

private:
    LoginItemView* m_login = nullptr;
};

} // namespace trelbo
