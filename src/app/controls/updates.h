#pragma once

#include "app/controls/update_configuration.h"
#include "app/controls/update_service.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace trelbo {

// Whether updates are offered, and the menu item that checks for them. Without a configuration
// nothing starts for the whole run; with one, start() makes the updater once (a failed start is
// not retried) and the item follows the updater's canCheck.
class Updates : public QObject {
    Q_OBJECT
public:
    using ServiceFactory = std::function<std::unique_ptr<UpdateService>()>;

    // Without a factory, defaultService().
    explicit Updates(std::optional<UpdateConfiguration> configuration = UpdateConfiguration::bundled(),
                     ServiceFactory makeService = {}, QObject* parent = nullptr);
    ~Updates() override;

    // Our appcast check over this build's feed and key, or none when the build has no valid pair.
    static std::unique_ptr<UpdateService> defaultService();

    const std::optional<UpdateConfiguration>& configuration() const { return m_configuration; }
    UpdateService* service() const { return m_service.get(); }
    bool started() const { return m_started; }

    void start();
    bool canCheck() const;
    // A new "Check for Updates…" action (owned by `parent`) that calls check(): enabled exactly
    // while a check can start, with the "unavailable" tooltip only without a configuration. A
    // QMenu shows it only with setToolTipsVisible(true).
    QAction* menuItem(QObject* parent);
    // Without a service, or while it cannot check, nothing.
    void check();

Q_SIGNALS:
    void canCheckChanged();

private:
    std::optional<UpdateConfiguration> m_configuration;
    ServiceFactory m_makeService;
    std::unique_ptr<UpdateService> m_service;
    bool m_started = false;
};

} // namespace trelbo
