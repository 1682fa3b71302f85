#pragma once

// A private accessibility bus of the test's own, as a desktop session provides one: a bus daemon
// from the suite's configuration (tests/support/accessibility-bus.conf), AT-SPI's registry on it,
// and on the test's session bus the name org.a11y.Bus, which tells programs the bus's address and
// that accessibility is on (a screen reader runs). Qt's bridge then puts every program started on
// that session bus on it. Everything is started here and stopped by its process id; nothing of
// the machine's is activated. AT-SPI clients in the test process (libatspi) find the bus through
// AT_SPI_BUS_ADDRESS, set by start().

#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>

namespace trelbo::test {

class AccessibilityBus final : public QObject {
    Q_OBJECT
public:
    AccessibilityBus();
    ~AccessibilityBus() override;

    // Starts the bus, the registry and the session bus's name; false when any part fails.
    bool start();
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QProcess m_registry;
    QString m_address;
    std::unique_ptr<QObject> m_service;
};

} // namespace trelbo::test
