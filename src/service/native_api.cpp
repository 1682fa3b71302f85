#include "service/native_api.h"

#include "service/native_endpoints.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/native_socket.h"
#include "service/wire_rules.h"

#include <QMetaObject>
#include <QNetworkRequest>
#include <QTimer>
#include <QtNumeric>

namespace trelbo {

namespace {

const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");

// Qt sends header values as raw bytes: a control character would end or split the header.
bool isHeaderSafe(const QByteArray& value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A body is read only where its content decides the outcome.
bool readsBody(int status)
{
    return (status >= 200 && status <= 299) || status == 426;
}

// Failures of the connection itself (and of a proxy), as opposed to an HTTP status Qt maps.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// What the reply's handlers found out while it ran.
struct Progress {
    QByteArray body;
    bool overCap = false;      // the body passed maxBodyBytes
    bool statusKnown = false;  // a status whose body is not read: the reply was cut short
    bool pastDeadline = false;
};

void takeBody(QNetworkReply* reply, Progress& progress)
{
    progress.body += reply->read(NativeAPI::maxBodyBytes + 1 - progress.body.size());
    if (progress.body.size() > NativeAPI::maxBodyBytes)
        progress.overCap = true;
}

// Ends the wait early (`stop`) for a status whose body is not read, a body past the cap and the
// deadline; the reply is then let go, never aborted (see finished()).
void watch(QNetworkReply* reply, const std::shared_ptr<Progress>& progress, int deadlineMs, const CancelToken& stop)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, progress, stop] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || progress->statusKnown || progress->overCap)
            return;
        if (!readsBody(status.toInt())) {
            progress->statusKnown = true;
            stop.cancel();
            return;
        }
        // A declared length counts only without a content coding: Qt decodes a compressed body
        // itself, and the cap applies to what it gives us.
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((coding.isEmpty() || coding == "identity") && length.isValid()
            && length.toLongLong() > NativeAPI::maxBodyBytes) {
            progress->overCap = true;
            stop.cancel();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, stop] {
        if (progress->statusKnown || progress->overCap)
            return;
        takeBody(reply, *progress);
        if (progress->overCap)
            stop.cancel();
    });
    QTimer::singleShot(deadlineMs, reply, [reply, progress, stop] {
        if (!reply->isFinished()) {
            progress->pastDeadline = true;
            stop.cancel();
        }
    });
}

// A 426 means "update required" only with exactly that error in an object of texts.
bool namesUpdateRequired(const QByteArray& body)
{
    try {
        const QJsonObject object = json::toObject(parseJson(body));
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return false;
        }
        return object.value(QLatin1StringView("error")).toString() == u"update_required";
    } catch (const DecodeError&) {
        return false;
    }
}

[[noreturn]] void failWithStatus(int status, const QByteArray& body)
{
    switch (status) {
    case 400: throw NativeFailure(NativeFailure::invalidGrant);
    case 401: throw NativeFailure(NativeFailure::unauthorized);
    case 403: throw NativeFailure(NativeFailure::denied);
    case 429: throw NativeFailure(NativeFailure::rateLimited);
    case 426:
        if (namesUpdateRequired(body))
            throw NativeFailure(NativeFailure::updateRequired);
        throw NativeFailure(NativeFailure::invalidResponse);
    default: throw NativeFailure(NativeFailure::invalidResponse);
    }
}

} // namespace

NativeAPI::NativeAPI(NativeOrigin origin, std::shared_ptr<NativeTransport> transport, const BundleInfo& info)
    : m_origin(std::move(origin)),
      m_transport(transport ? std::move(transport) : std::make_shared<NativeTransport>()),
      m_version(version(info))
{
}

QString NativeAPI::version(const BundleInfo& info)
{
    return info.string(shortVersionKey).value_or(QStringLiteral("0"));
}

void NativeAPI::throwInvalidResponse()
{
    throw NativeFailure(NativeFailure::invalidResponse);
}

QCoro::Task<QJsonValue> NativeAPI::requestJson(QString path, std::optional<QJsonObject> body,
                                               std::optional<QString> token, CancelToken cancel) const
{
    // Everything this call needs is taken now: the object may be gone when the reply comes.
    const std::shared_ptr<NativeTransport> transport = m_transport;

    QNetworkRequest request(m_origin.endpoint(path));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(transport->limits().idleMs);

    const QByteArray version = m_version.toUtf8();
    if (!isHeaderSafe(version))
        throw NativeFailure(NativeFailure::invalidResponse);
    request.setRawHeader(QByteArray(endpoint::versionHeader.data(), endpoint::versionHeader.size()), version);
    if (token) {
        const QByteArray authorization = "Bearer " + token->toUtf8();
        if (!isHeaderSafe(authorization))
            throw NativeFailure(NativeFailure::invalidResponse);
        request.setRawHeader("Authorization", authorization);
    }

    if (cancel.isCancelled())
        throw TransportError(QNetworkReply::OperationCanceledError, QString(), false, true);

    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        reply.reset(transport->manager().post(request, jsonText(*body)));
    } else {
        reply.reset(transport->manager().get(request));
    }
    const auto progress = std::make_shared<Progress>();
    // The wait ends early by this token, the caller's cancellation forwarded to it. A reply that
    // has not finished by then is let go unfinished (deleting it stops its transfer).
    const CancelToken stop;
    const CancelToken::Subscription forward = cancel.onCancel([stop] { stop.cancel(); });
    watch(reply.get(), progress, transport->limits().deadlineMs, stop);

    Finished done = finished(reply.get(), stop);
    co_await done;

    const bool whole = reply->isFinished();
    const QNetworkReply::NetworkError error = whole ? reply->error() : QNetworkReply::OperationCanceledError;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The service answered: a status came, and the body too where it is read. Such a reply is the
    // call's outcome even when a cancellation followed it (the token of an exchange must not be
    // lost); only a reply that the cancellation cut short, or came before any answer, is cancelled.
    const bool answered = status.isValid() && (progress->statusKnown || (whole && !isConnectionError(error)));
    if (!answered && cancel.isCancelled())
        throw TransportError(error, reply->errorString(), false, true);
    if (progress->overCap)
        throw NativeFailure(NativeFailure::invalidResponse);
    if (progress->pastDeadline)
        throw TransportError(error, reply->errorString(), true, false);

    // Without our own abort, a cancelled operation is Qt's idle limit.
    const bool timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
    if (!answered)
        throw TransportError(error, reply->errorString(), timedOut, false);

    const int code = status.toInt();
    if (readsBody(code)) {
        takeBody(reply.get(), *progress);
        if (progress->overCap)
            throw NativeFailure(NativeFailure::invalidResponse);
    }
    if (code < 200 || code > 299)
        failWithStatus(code, progress->body);
    try {
        co_return parseJson(progress->body);
    } catch (const DecodeError&) {
        throw NativeFailure(NativeFailure::invalidResponse);
    }
}

QCoro::Task<NativeSnapshot> NativeAPI::records(NativeScope scope, QString token, CancelToken cancel) const
{
    QCoro::Task<NativeSnapshot> call = request(endpoint::nativeRecords, scope.body(), std::move(token),
                                               decodeAs<NativeSnapshot>, std::move(cancel));
    NativeSnapshot snapshot = co_await call;
    snapshot.validate();
    co_return snapshot;
}

QCoro::Task<NativeReplay> NativeAPI::replay(NativeScope scope, QString token, qint64 after, qint64 through,
                                            qint64 generation, qint64 privacy, CancelToken cancel) const
{
    QJsonObject body = scope.body();
    body.insert(QLatin1StringView("after"), after);
    body.insert(QLatin1StringView("through"), through);
    body.insert(QLatin1StringView("generation"), generation);
    body.insert(QLatin1StringView("privacy_epoch"), privacy);
    return request(endpoint::nativeEvents, std::move(body), std::move(token), decodeAs<NativeReplay>,
                   std::move(cancel));
}

QCoro::Task<std::unique_ptr<NativeSocket>> NativeAPI::socket(NativeScope scope, QString token,
                                                             CancelToken cancel) const
{
    const NativeOrigin origin = m_origin;
    const std::shared_ptr<NativeTransport> transport = m_transport;
    QCoro::Task<Ticket> call = request(endpoint::nativeSocketTicket, scope.body(), std::move(token),
                                       decodeAs<Ticket>, std::move(cancel));
    const Ticket ticket = co_await call;
    ticket.check(origin);
    co_return std::make_unique<NativeSocket>(QUrl(ticket.url), ticket.ticket, *transport);
}

NativeAPI::Ticket NativeAPI::Ticket::fromJson(const QJsonObject& object)
{
    return {
        json::required<QString>(object, QLatin1StringView("ticket")),
        json::required<QString>(object, QLatin1StringView("url")),
        json::required<QString>(object, QLatin1StringView("protocol")),
        json::required<qint64>(object, QLatin1StringView("expires_at")),
    };
}

void NativeAPI::Ticket::check(const NativeOrigin& origin) const
{
    const QUrl address(url, QUrl::StrictMode);
    const QUrl& base = origin.url();
    wire::require(address.isValid() && !url.isEmpty());
    wire::require(address.host() == base.host());
    wire::require(address.port() == base.port());
    wire::require(address.scheme() == (base.scheme() == u"https" ? u"wss" : u"ws"));
    wire::require(address.path(QUrl::FullyEncoded) == endpoint::realtime);
    wire::require(!address.hasQuery() && !address.hasFragment() && !wire::hasUserInfo(address));
    wire::require(protocol == endpoint::realtimeProtocol);
    wire::require(nativeNow() < expires_at);
    qint64 latest = 0;
    if (!qAddOverflow(nativeNow(), qint64(30'000), &latest))
        wire::require(expires_at <= latest);
    wire::require(wire::isTicket(ticket));
}

} // namespace trelbo
