#include "app/shell/single_instance.h"

#include "model/texts.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>
#include <algorithm>
#include <unistd.h>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxTokenBytes = 256;

// A launcher's token as it may travel: printable ASCII, not too long; anything else is dropped.
QString checkedToken(const QString& token)
{
    const bool printable = std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c > u' ' && c < u'\x7f'; });
    return printable && token.size() <= maxTokenBytes ? token : QString();
}

QString activationToken(const QVariantMap& platformData)
{
    for (const QString& key : {u"desktop-startup-id"_s, u"activation-token"_s}) {
        if (const QString token = checkedToken(platformData.value(key).toString()); !token.isEmpty())
            return token;
    }
    return {};
}

} // namespace

// The object at "/" that answers hand-overs.
class SingleInstance::Handler final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.trelbo.Instance")
public:
    explicit Handler(SingleInstance& owner) : QObject(&owner), m_owner(owner) {}

public Q_SLOTS:
    // The launching copy's arguments and its platform data: "desktop-startup-id" and
    // "activation-token", the tokens its launcher gave it to bring a window forward.
    Q_SCRIPTABLE void HandOver(const QStringList& arguments, const QVariantMap& platformData)
    {
        take(arguments, activationToken(platformData));
    }
    // As copies without platform data call it.
    Q_SCRIPTABLE void HandOver(const QStringList& arguments) { take(arguments, {}); }

private:
    // Answered at once; acted on, on the next turn: what the arguments open (a first settings
    // window, say) may take longer than the later copy waits.
    void take(const QStringList& arguments, const QString& token)
    {
        const std::optional<uint> uid = m_owner.m_callerUid(connection(), message().service());
        if (!uid || *uid != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied, texts::instanceOtherUser.toString());
            return;
        }
        if (!withinCaps(arguments)) {
            sendErrorReply(QDBusError::InvalidArgs, texts::instanceTooMuch.toString());
            return;
        }
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner, arguments, token] { Q_EMIT owner->handedOver(arguments, token); },
            Qt::QueuedConnection);
    }

    SingleInstance& m_owner;
};


namespace {

std::optional<uint> busUid(const QDBusConnection& bus, const QString& caller)
{
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr || caller.isEmpty())
        return std::nullopt;
    const QDBusReply<uint> reply = daemon->serviceUid(caller);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

} // namespace

SingleInstance::SingleInstance(QString serviceName, std::optional<QDBusConnection> bus, CallerUid callerUid,
                               QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus))
    , m_callerUid(callerUid ? std::move(callerUid) : CallerUid(&busUid))
{
    if (m_bus && !m_bus->isConnected())
        m_bus.reset();
}

SingleInstance::~SingleInstance()
{
    if (m_bus && m_handler != nullptr)
        m_bus->unregisterObject(objectPath.toString());
}

bool SingleInstance::withinCaps(const QStringList& arguments)
{
    if (arguments.size() > maxArguments)
        return false;
    return std::all_of(arguments.cbegin(), arguments.cend(),
                       [](const QString& argument) { return argument.toUtf8().size() <= maxArgumentBytes; });
}

bool SingleInstance::registerName()
{
    QDBusConnectionInterface* daemon = m_bus->interface();
    if (daemon == nullptr)
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = daemon->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments, const QString& token)
{
    if (!m_bus)
        return Outcome::alone;
    // The object first: a copy that finds the name finds the object behind it.
    if (m_handler == nullptr) {
        m_handler = new Handler(*this);
        if (!m_bus->registerObject(objectPath.toString(), m_handler, QDBusConnection::ExportScriptableSlots)) {
            delete m_handler;
            m_handler = nullptr;
            m_error = u"the hand-over object could not be registered"_s;
            return Outcome::failed;
        }
    }
    if (registerName())
        return Outcome::primary;

    QVariantMap platformData;
    if (const QString checked = checkedToken(token); !checked.isEmpty()) {
        platformData.insert(u"desktop-startup-id"_s, checked);
        platformData.insert(u"activation-token"_s, checked);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, objectPath.toString(),
                                                       interfaceName.toString(), methodName.toString());
    call << arguments << platformData;
    // Events run while waiting, so a copy in this very process can answer (tests).
    QDBusMessage reply = m_bus->call(call, QDBus::BlockWithGui, handOverTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage && QDBusError(reply).type() == QDBusError::UnknownMethod) {
        // A running copy of an earlier version takes the arguments alone.
        call.setArguments({arguments});
        reply = m_bus->call(call, QDBus::BlockWithGui, handOverTimeoutMs);
    }
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Outcome::handedOver;
    const QDBusError error(reply);
    // The running copy has just quit (or hangs): the name may be free again.
    if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoReply
        || error.type() == QDBusError::Timeout) {
        if (registerName())
            return Outcome::primary;
    }
    m_error = error.message().isEmpty() ? error.name() : error.message();
    // The running copy's own refusals: it answered.
    if (error.type() == QDBusError::AccessDenied || error.type() == QDBusError::InvalidArgs)
        return Outcome::refused;
    return Outcome::failed;
}

} // namespace trelbo

#include "single_instance.moc"
