/*
 * Keeps a cached login status in step with the service that owns the real one. Each change asks
 * the service, reads the status back, then signals status before message.
 */
#include "app/controls/launch_at_login.h"

#include "app/controls/xdg_login_item_service.h"
#include "model/texts.h"

namespace trelbo {

// Read through m_service because the parameter may already be moved from; this relies on m_service
// being declared before m_status.
LaunchAtLogin::LaunchAtLogin(std::unique_ptr<LoginItemService> service, QObject* parent)
    : QObject(parent),
      m_service(service ? std::move(service) : std::make_unique<XdgLoginItemService>()),
      m_status(m_service->status())
{
}

LaunchAtLogin::~LaunchAtLogin() = default;

void LaunchAtLogin::refresh()
{
    setStatus(m_service->status());
}

void LaunchAtLogin::setEnabled(bool on)
{
    // Awaiting approval counts as registered, so turning off withdraws a pending request and
    // turning on does not register twice.
    const bool registered = m_status == LoginItemStatus::enabled || m_status == LoginItemStatus::needsApproval;
    bool worked = true;
    if (on && !registered)
        worked = m_service->register_();
    else if (!on && registered)
        worked = m_service->unregister();
    setStatus(m_service->status());
    setMessage(worked ? std::nullopt : std::optional<QString>(texts::loginChangeFailed.toString()));
}

void LaunchAtLogin::openSettings()
{
    m_service->openSettings();
}

void LaunchAtLogin::setStatus(LoginItemStatus status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

void LaunchAtLogin::setMessage(const std::optional<QString>& message)
{
    m_message = message;
    Q_EMIT messageChanged(message);
}

} // namespace trelbo
