#include "app/shell/sleep_watcher.h"

namespace trelbo {

using namespace Qt::StringLiterals;

LogindSleepWatcher::LogindSleepWatcher(std::optional<QDBusConnection> bus, QObject* parent)
    : SleepWatcher(parent)
{
    if (!bus || !bus->isConnected())
        return;
    // With the service name given, Qt delivers the signal only from that name's owner.
    m_listening = bus->connect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                               u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, this,
                               SLOT(prepareForSleep(bool)));
}

void LogindSleepWatcher::prepareForSleep(bool sleeping)
{
    if (sleeping)
        Q_EMIT this->sleeping();
    else
        Q_EMIT woke();
}

} // namespace trelbo
