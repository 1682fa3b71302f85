/*
 * Brings up an accessibility bus in stages, each needing the one before: the daemon prints its
 * address, the registry joins the bus at that address, and only then does the session bus offer
 * the name through which programs ask for it. The two adaptors answer those programs, one with the
 * address and one with the status flags. The destructor takes the stages down in reverse and copes
 * with a start() that stopped halfway.
 */
#include "support/accessibility_bus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace trelbo::test {

namespace {

const QString busName = u"org.a11y.Bus"_s;
const QString busPath = u"/org/a11y/bus"_s;

// The address of the accessibility bus, as at-spi-bus-launcher tells it.
class BusAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    BusAdaptor(QObject* parent, QString address) : QDBusAbstractAdaptor(parent), m_address(std::move(address)) {}

public Q_SLOTS:
    // Qt exports a slot under its own name, so the spelling is part of the D-Bus interface.
    QString GetAddress() const { return m_address; }

private:
    QString m_address;
};

// Accessibility on, a screen reader running.
class StatusAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ enabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ enabled)
public:
    explicit StatusAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool enabled() const { return true; }
};

// Asks the process to end and kills it after 30 seconds. One that never started or has already
// ended is left alone, so this also fits a failed start().
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(30'000))
        process.kill();
    process.waitForFinished();
}

} // namespace

AccessibilityBus::AccessibilityBus() = default;

// The name goes first, so that no program is sent to a bus that is closing; the registry, a client
// of the daemon, goes before the daemon.
AccessibilityBus::~AccessibilityBus()
{
    if (m_service)
        QDBusConnection::sessionBus().unregisterService(busName);
    stop(m_registry);
    stop(m_daemon);
}

// On failure whatever is already running stays up until the destructor stops it.
bool AccessibilityBus::start()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the daemon remains the child process that stop() can reach. It prints its
    // address on standard output, which is read below.
    m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + QStringLiteral(TRELBO_ACCESSIBILITY_BUS_CONFIG), u"--nofork"_s,
                                      u"--address=unix:tmpdir="_s + folder, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted(30'000))
        return false;
    // The wait also ends when the daemon exits, so a bad start does not cost the full minute;
    // hence the second look for a line.
    if (!QTest::qWaitFor([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 60'000)
        || !m_daemon.canReadLine())
        return false;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    qputenv("AT_SPI_BUS_ADDRESS", m_address.toUtf8());

    // The registry finds the bus through the same variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"AT_SPI_BUS_ADDRESS"_s, m_address);
    m_registry.setProcessEnvironment(environment);
    m_registry.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_registry.setStandardOutputFile(QProcess::nullDevice());
    m_registry.start(QStringLiteral(TRELBO_ATSPI_REGISTRY), {});
    if (!m_registry.waitForStarted(30'000))
        return false;
    // A started process is not yet a registered one, so a connection of its own asks the bus until
    // the registry's name appears.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, u"trelbo-accessibility"_s);
    const bool registry = QTest::qWaitFor(
        [&] { return bus.interface()->isServiceRegistered(u"org.a11y.atspi.Registry"_s).value(); }, 60'000);
    QDBusConnection::disconnectFromBus(u"trelbo-accessibility"_s);
    if (!registry)
        return false;

    // The service object is the adaptors' parent and deletes them with itself.
    m_service = std::make_unique<QObject>();
    new BusAdaptor(m_service.get(), m_address);
    new StatusAdaptor(m_service.get());
    QDBusConnection session = QDBusConnection::sessionBus();
    // The object is registered before the name, so a program that sees the name finds the object
    // behind it.
    return session.registerObject(busPath, m_service.get(), QDBusConnection::ExportAdaptors)
           && session.registerService(busName);
}

} // namespace trelbo::test

#include "accessibility_bus.moc"
