#pragma once

#include <QWidget>

class QLabel;

namespace trelbo {

class LaunchAtLogin;
class Notice;
class SwitchToggle;
class TextBlock;
class TrelboButton;

// The launch-at-login block. Full: the section title, the switch, the description, and the
// approval and failure notices with their buttons. Compact (the setup guide): a label and the
// switch, the description only when unavailable, the notices and buttons as in full. The switch
// shows on exactly when the status is enabled and is disabled while unavailable; a flip the
// service did not follow snaps back, since every change re-signals the status.
class LoginItemView : public QWidget {
    Q_OBJECT
public:
    explicit LoginItemView(LaunchAtLogin& login, bool compact = false, QWidget* parent = nullptr);

    SwitchToggle* toggle() const { return m_toggle; }
    TextBlock* description() const { return m_description; }
    Notice* approvalNotice() const { return m_approval; }
    Notice* errorNotice() const { return m_error; }
    TrelboButton* openSettingsButton() const { return m_openSettings; }
    TrelboButton* cancelRequestButton() const { return m_cancelRequest; }

private:
    void refresh();

    LaunchAtLogin& m_login;
    bool m_compact;
    SwitchToggle* m_toggle;
    TextBlock* m_description;
    Notice* m_approval;
    Notice* m_error;
    QWidget* m_buttons;
    TrelboButton* m_openSettings;
    TrelboButton* m_cancelRequest;
};

} // namespace trelbo
