/*
 * Reads desktop settings from the portal over D-Bus and emits setting() for both an answer to
 * read() and a change the portal announces. Either way the value is unwrapped first, so receivers
 * need not know which path it took. A failed read emits nothing, and without a bus connection the
 * object stays silent.
 */
#include "platform/desktop/portal_settings.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

const QString service = u"org.freedesktop.portal.Desktop"_s;
const QString path = u"/org/freedesktop/portal/desktop"_s;
const QString interface = u"org.freedesktop.portal.Settings"_s;

// The portal wraps a setting's value in one variant, or (its older Read) in two.
QVariant unwrapped(QVariant value)
{
    // A doubly wrapped 1 arrives here still inside one QDBusVariant and takes one pass; a singly
    // wrapped one takes none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalSettings::PortalSettings(const QDBusConnection& bus, bool startPortal, QObject* parent)
    : QObject(parent), m_bus(bus), m_startPortal(startPortal)
{
    if (m_bus.isConnected())
        m_bus.connect(service, path, interface, u"SettingChanged"_s, this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void PortalSettings::read(const QString& group, const QString& key)
{
    if (!m_bus.isConnected())
        return;
    // Unless it may start the portal, a read goes only to one already running.
    if (!m_startPortal && (m_bus.interface() == nullptr || !m_bus.interface()->isServiceRegistered(service)))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, u"Read"_s);
    call << group << key;
    // Covers a portal that leaves the bus after the check above: the call then fails instead of
    // starting it again.
    call.setAutoStartService(m_startPortal);
    // Owned by this object, so an answer that comes after its end reaches no one.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* answered) {
        const QDBusPendingReply<QDBusVariant> reply = *answered;
        answered->deleteLater();
        if (!reply.isError())
            Q_EMIT setting(group, key, unwrapped(reply.value().variant()));
    });
}

void PortalSettings::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    Q_EMIT setting(group, key, unwrapped(value.variant()));
}

} // namespace trelbo
