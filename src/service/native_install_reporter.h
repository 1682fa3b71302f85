#pragma once

#include "platform/bundle_info.h"
#include "platform/cancel_token.h"
#include "platform/user_defaults.h"
#include "service/native_api.h"
#include "service/native_helpers.h"
#include "service/native_session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace trelbo {

// Tells the service, at most once every six hours per account, store connection and version, that
// this installation is in use. Failures are dropped and only hold the next heartbeat back for five
// minutes; nothing is ever shown. Main thread only.
class NativeInstallReporter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // Unix milliseconds

    static constexpr qint64 intervalMs = 21'600'000;
    static constexpr qint64 retryDelayMs = 300'000;

    // Reads "nativeInstallID" from `defaults` (a new identifier when it is not a UUID's text) and
    // writes it back in upper case. Without `version`: "<short version>+<build>" of `info`.
    explicit NativeInstallReporter(UserDefaults& defaults = UserDefaults::standard(),
                                   std::optional<QString> version = std::nullopt, Clock now = nativeNow,
                                   const BundleInfo& info = BundleInfo::main(), QObject* parent = nullptr);
    ~NativeInstallReporter() override;

    const QString& installID() const { return m_installID; }
    const QString& version() const { return m_version; }
    // A heartbeat has started and not yet ended (nor been cancelled).
    bool inFlight() const { return m_task.has_value(); }

    // Starts a heartbeat on the next turn of the event loop unless the session has expired, one is
    // in flight, a failure holds it back, or this key was acknowledged less than six hours ago.
    void report(const NativeAPI& api, const NativeSession& session);
    // Drops the heartbeat in flight: its outcome changes nothing.
    void cancel();

private:
    struct Last {
        QString key;
        qint64 at = 0;
    };

    static QCoro::Task<> send(QPointer<NativeInstallReporter> self, NativeAPI api, NativeSession session,
                              QString key, qint64 generation, CancelToken cancel);

    QString m_installID;
    QString m_version;
    Clock m_now;
    std::optional<Last> m_last;
    qint64 m_retryAfter = std::numeric_limits<qint64>::min();
    std::optional<CancelToken> m_task; // the heartbeat in flight
    // Every heartbeat's token is a child of this one, which ends their waits as the reporter goes.
    CancelToken m_going;
    qint64 m_generation = 0;
};

} // namespace trelbo
