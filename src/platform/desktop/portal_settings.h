#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace trelbo {

// Settings of the desktop's settings portal (org.freedesktop.portal.Settings) on a bus: each
// setting asked for is read once, without waiting, and then followed as the portal announces its
// changes; every value arrives through setting(), unwrapped. A setting the portal does not hold,
// or no portal, gives nothing. Main thread only.
class PortalSettings final : public QObject {
    Q_OBJECT
public:
    // With `startPortal` false, a portal that does not run yet is not started for the reading.
    PortalSettings(const QDBusConnection& bus, bool startPortal, QObject* parent = nullptr);

    void read(const QString& group, const QString& key);

Q_SIGNALS:
    void setting(const QString& group, const QString& key, const QVariant& value);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection m_bus;
    bool m_startPortal;
};

} // namespace trelbo
