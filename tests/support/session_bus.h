#pragma once

// The services of a test's own session bus (tests/support/session-bus), which starts nothing of the
// machine's unless the test hands it the service: a test that needs one of the machine's services
// (a desktop's settings daemon, say) gives the bus that service's file, and the bus can start it
// from then on.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace trelbo::test {

// Gives the session bus the machine's service `name` (its .service file in the data folders, as a
// desktop's bus finds it); true once the bus has read it.
inline bool provideMachineService(const QString& name)
{
    const QString folder = qEnvironmentVariable("TRELBO_BUS_SERVICES");
    const QString file = name + QStringLiteral(".service");
    const QString machine =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/") + file);
    if (folder.isEmpty() || machine.isEmpty() || !QFile::copy(machine, folder + u'/' + file))
        return false;
    const QDBusMessage reload =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload).type() == QDBusMessage::ReplyMessage;
}

} // namespace trelbo::test
