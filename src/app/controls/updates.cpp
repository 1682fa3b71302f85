/*
 * Holds the updater service and passes its state on to menu actions. start() makes the service
 * through the factory and keeps it only if it starts; until then canCheck() is false and check()
 * does nothing. Each change reaches the actions through canCheckChanged.
 */
#include "app/controls/updates.h"

#include "app/controls/feed_update_service.h"
#include "model/texts.h"

#include <QAction>

namespace trelbo {

Updates::Updates(std::optional<UpdateConfiguration> configuration, ServiceFactory makeService, QObject* parent)
    : QObject(parent),
      m_configuration(std::move(configuration)),
      m_makeService(makeService ? std::move(makeService) : ServiceFactory(&Updates::defaultService))
{
}

Updates::~Updates() = default;

std::unique_ptr<UpdateService> Updates::defaultService()
{
    // Like an updater framework, the service reads the build's keys itself.
    const std::optional<UpdateConfiguration> configuration = UpdateConfiguration::bundled();
    if (!configuration)
        return nullptr;
    return std::make_unique<FeedUpdateService>(configuration->feed, configuration->keyBytes());
}

void Updates::start()
{
    if (!m_configuration || m_started)
        return;
    // Set before the factory runs, so a null service or a failed start uses up the one attempt
    // too.
    m_started = true;
    std::unique_ptr<UpdateService> service = m_makeService();
    if (!service || !service->start())
        return;
    m_service = std::move(service);
    connect(m_service.get(), &UpdateService::canCheckChanged, this, &Updates::canCheckChanged);
    // Actions made before start() were disabled for want of a service; this makes them ask again.
    Q_EMIT canCheckChanged();
}

bool Updates::canCheck() const
{
    return m_service && m_service->canCheck();
}

QAction* Updates::menuItem(QObject* parent)
{
    auto* action = new QAction(texts::checkForUpdates.toString(), parent);
    action->setEnabled(canCheck());
    if (!m_configuration)
        action->setToolTip(texts::updatesUnavailable.toString());
    connect(action, &QAction::triggered, this, &Updates::check);
    // With the action as context, the connection ends when the action is destroyed.
    connect(this, &Updates::canCheckChanged, action, [this, action] { action->setEnabled(canCheck()); });
    return action;
}

void Updates::check()
{
    if (!canCheck())
        return;
    m_service->check();
}

} // namespace trelbo
