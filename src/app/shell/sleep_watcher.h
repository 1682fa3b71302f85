#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace trelbo {

// Notices that the computer goes to sleep and has woken up.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void sleeping();
    void woke();
};

// logind's PrepareForSleep on the system bus: true before sleep, false after waking. Only the
// owner of "org.freedesktop.login1" is listened to; any other sender of the same signal is not.
// Without a system bus nothing is ever announced.
class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(std::optional<QDBusConnection> bus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);

    // Connected to the bus's signal.
    bool listening() const { return m_listening; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};

} // namespace trelbo
