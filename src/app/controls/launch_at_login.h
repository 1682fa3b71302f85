#pragma once

#include "app/controls/login_item_service.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace trelbo {

// Launch at login for the windows: the status as last read from the service and the failure
// message of the last change. The status is read when made, on every refresh() and after every
// setEnabled(), never guessed from the request; the message is set by a failed change and cleared
// by the next change that works (refresh() leaves it). Both setters signal on every assignment.
class LaunchAtLogin : public QObject {
    Q_OBJECT
public:
    // Without a service, the XDG autostart entry of this program.
    explicit LaunchAtLogin(std::unique_ptr<LoginItemService> service = nullptr, QObject* parent = nullptr);
    ~LaunchAtLogin() override;

    LoginItemStatus status() const { return m_status; }
    const std::optional<QString>& message() const { return m_message; }
    LoginItemService& service() const { return *m_service; }

    void refresh();
    // On registers unless registered (or awaiting approval); off unregisters when registered (or
    // awaiting approval). A failure only shows as the message and the re-read status.
    void setEnabled(bool on);
    void openSettings();

Q_SIGNALS:
    void statusChanged(trelbo::LoginItemStatus status);
    void messageChanged(const std::optional<QString>& message);

private:
    void setStatus(LoginItemStatus status);
    void setMessage(const std::optional<QString>& message);

    std::unique_ptr<LoginItemService> m_service;
    LoginItemStatus m_status;
    std::optional<QString> m_message;
};

} // namespace trelbo
