/*
 * Sends heartbeats as detached coroutines and remembers their outcome in memory; only the
 * installation's identifier goes to the defaults. report() applies the limits, marks the heartbeat
 * in m_task and hands copies to send(), which makes the request and writes m_last or m_retryAfter.
 * cancel() raises m_generation, so a send() that resumes later finds its number outdated and
 * leaves the state alone.
 */
#include "service/native_install_reporter.h"

#include "platform/async.h"
#include "platform/uuid_text.h"
#include "service/native_endpoints.h"
#include "service/strict_json.h"

#include <QUuid>
#include <QtNumeric>

namespace trelbo {

namespace {

const QString installIdKey = QStringLiteral("nativeInstallID");

QString readInstallID(UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.string(installIdKey);
    const QUuid id = stored && isUuidText(*stored) ? QUuid::fromString(*stored) : QUuid::createUuid();
    const QString text = id.toString(QUuid::WithoutBraces).toUpper();
    defaults.set(installIdKey, text);
    return text;
}

QString bundleVersion(const BundleInfo& info)
{
    // Each part falls back on its own; with both missing the result is "1.0.0+1".
    return info.string(u"CFBundleShortVersionString").value_or(QStringLiteral("1.0.0")) + u'+'
           + info.string(u"CFBundleVersion").value_or(QStringLiteral("1"));
}

// now - then, or the largest value when that does not fit.
qint64 elapsed(qint64 then, qint64 now)
{
    qint64 difference = 0;
    return qSubOverflow(now, then, &difference) ? std::numeric_limits<qint64>::max() : difference;
}

qint64 later(qint64 now, qint64 delay)
{
    // Without the cap, an overflowing sum could wrap into the past and lift the delay at once.
    qint64 sum = 0;
    return qAddOverflow(now, delay, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

bool decodeSuccess(const QJsonValue& reply)
{
    return json::required<bool>(json::toObject(reply), QLatin1StringView("success"));
}

} // namespace

NativeInstallReporter::NativeInstallReporter(UserDefaults& defaults, std::optional<QString> version, Clock now,
                                             const BundleInfo& info, QObject* parent)
    : QObject(parent),
      m_installID(readInstallID(defaults)),
      m_version(version ? *version : bundleVersion(info)),
      m_now(std::move(now))
{
}

NativeInstallReporter::~NativeInstallReporter()
{
    // The QPointer in send() is cleared only in ~QObject, after this body, so the raised
    // generation is what stops a heartbeat that resumes here from writing.
    cancel();
    // A heartbeat still waiting ends now, not on a later turn that may never come (the program
    // ends) while it holds its client.
    m_going.cancelNow();
}

void NativeInstallReporter::report(const NativeAPI& api, const NativeSession& session)
{
    const QString workspace = session.scope ? session.scope->workspace_id : QString();
    const QString connection = session.scope ? session.scope->connection_id : QString();
    // Another account, scope or version gives another key, which need not wait out the six hours.
    // m_retryAfter is not tied to a key and holds all of them back.
    const QString key = nativeDigest(session.origin + session.userId + workspace + connection + m_version);
    const qint64 now = m_now();
    if (session.expiresAt.toMSecsSinceEpoch() <= now || m_task || now < m_retryAfter)
        return;
    // A time of the last heartbeat in the future counts as recent too.
    if (m_last && m_last->key == key && (m_last->at > now || elapsed(m_last->at, now) < intervalMs))
        return;

    const CancelToken cancel = m_going.child();
    // Set before the call, because the coroutine starts running inside it and inFlight() must
    // already be true.
    m_task = cancel;
    send(this, api, session, key, m_generation, cancel);
}

void NativeInstallReporter::cancel()
{
    // Raised before the token is cancelled, so a send() resumed by the cancellation already sees
    // that it is outdated.
    ++m_generation;
    if (m_task)
        m_task->cancel();
    m_task.reset();
}

// Static and with parameters by value, because the coroutine outlives the call to report() and
// perhaps the reporter; references could dangle after the first wait.
QCoro::Task<> NativeInstallReporter::send(QPointer<NativeInstallReporter> self, NativeAPI api,
                                          NativeSession session, QString key, qint64 generation,
                                          CancelToken cancel)
{
    auto turn = nextTurn(cancel);
    co_await turn;
    try {
        // The reporter may have gone or cancelled during the wait for the turn.
        if (!self || cancel.isCancelled() || self->m_generation != generation)
            co_return;
        QJsonObject body{{QStringLiteral("install_id"), self->m_installID},
                         {QStringLiteral("app_version"), self->m_version}};
        if (session.scope)
            body.insert(QStringLiteral("scope"), session.scope->body());

        std::optional<bool> success; // none: the call failed
        try {
            QCoro::Task<bool> request =
                api.request(endpoint::nativeHeartbeat, body, session.token, decodeSuccess, cancel);
            const bool acknowledged = co_await request;
            success = acknowledged;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (!cancel.isCancelled() && self->m_generation == generation) {
            // "success": false changes nothing, so the next report may send at once.
            if (!success)
                self->m_retryAfter = later(self->m_now(), retryDelayMs);
            else if (*success)
                self->m_last = Last{key, self->m_now()};
        }
        // After a cancel() m_task may already belong to a newer heartbeat, which an outdated one
        // must not clear.
        if (self->m_generation == generation)
            self->m_task.reset();
    } catch (...) {
        // A heartbeat never fails anything else.
    }
}

} // namespace trelbo
