#pragma once

#include "app/shell/launch_request.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace trelbo {

// One running copy of the program per edition and user session. The first copy owns the session-bus
// name (the bundle identifier) and answers hand-overs on it; a later copy hands its arguments over
// and quits. The channel carries links and commands, so it is private to the user: a caller of
// another user (or one whose user the bus will not tell) is refused, and so is a call with more than
// `maxArguments` arguments or one over `maxArgumentBytes` bytes, whole. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView objectPath = u"/";
    static constexpr QStringView interfaceName = u"dev.trelbo.Instance";
    static constexpr QStringView methodName = u"HandOver";
    static constexpr int maxArguments = 32;
    static constexpr qsizetype maxArgumentBytes = maxLaunchArgumentBytes;
    static constexpr int handOverTimeoutMs = 3000;

    // The user id behind a caller's unique bus name; none when the bus will not tell.
    using CallerUid = std::function<std::optional<uint>(const QDBusConnection& bus, const QString& caller)>;

    enum class Outcome {
        primary,    // this copy owns the name and answers hand-overs
        handedOver, // the running copy took the arguments: quit with status 0
        refused,    // the running copy answered and refused them: quit with status 1 (see error())
        failed,     // the running copy could not be reached: quit with status 1 (see error())
        alone,      // no session bus: run without a hand-over channel
    };

    // Without a bus, alone. Without a caller-uid seam, the bus daemon's answer.
    explicit SingleInstance(QString serviceName, std::optional<QDBusConnection> bus = QDBusConnection::sessionBus(),
                            CallerUid callerUid = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Registers the hand-over object, then claims the name (never queued behind its owner). When the
    // name is taken, hands `arguments` (without the program path) and the launcher's activation
    // `token` (DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN, when there is one) to its owner; when
    // that owner has just gone, claims once more.
    Outcome claim(const QStringList& arguments, const QString& token = {});
    // The reason of a refused or failed hand-over, for one line on stderr.
    const QString& error() const { return m_error; }

    // Whether a hand-over of `arguments` stays within the caps.
    static bool withinCaps(const QStringList& arguments);

Q_SIGNALS:
    // A later copy's arguments, accepted, and its activation token (empty without one); on the
    // turn after the later copy had its answer.
    void handedOver(const QStringList& arguments, const QString& token);

private:
    class Handler;
    bool registerName();

    QString m_serviceName;
    std::optional<QDBusConnection> m_bus;
    CallerUid m_callerUid;
    Handler* m_handler = nullptr;
    QString m_error;
};

} // namespace trelbo
