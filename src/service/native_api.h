#pragma once

#include "platform/async.h"
#include "platform/bundle_info.h"
#include "service/native_origin.h"
#include "service/native_replay.h"
#include "service/native_scope.h"
#include "service/native_snapshot.h"
#include "service/native_transport.h"
#include "service/strict_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>
#include <type_traits>

namespace trelbo {

class NativeSocket;

// The one client of the service. Every call goes through request(): it builds the request, sends
// it on the transport and turns the reply into a decoded value, a NativeFailure (the service's
// answer says no) or a TransportError (no answer). Copies share the transport. Main thread only;
// a call in flight keeps what it needs, so it may outlive the object it was made on.
class NativeAPI {
public:
    // A reply body is never buffered past this many bytes, whatever its status.
    static constexpr qsizetype maxBodyBytes = 2'000'000;

    // Without a transport the production one is built. `info` gives the version header.
    explicit NativeAPI(NativeOrigin origin, std::shared_ptr<NativeTransport> transport = {},
                       const BundleInfo& info = BundleInfo::main());

    // "CFBundleShortVersionString" when it is text, else "0".
    static QString version(const BundleInfo& info = BundleInfo::main());

    const NativeOrigin& origin() const { return m_origin; }
    const std::shared_ptr<NativeTransport>& transport() const { return m_transport; }

    // A POST of `body` (compact JSON) when given, else a GET; "Authorization: Bearer <token>" when
    // a token is given; "X-Trelbo-Version" always. Gives the parsed body of a 2xx reply (any JSON
    // value, a top-level null included); throws NativeFailure for a status, an oversized or
    // unparsable body, or a header value with a control character, and TransportError when no
    // reply came (timedOut, or cancelled by `cancel`). A reply that came whole before `cancel`
    // could stop it is the outcome, cancelled or not.
    QCoro::Task<QJsonValue> requestJson(QString path, std::optional<QJsonObject> body,
                                        std::optional<QString> token, CancelToken cancel = {}) const;

    // requestJson(), then `decoder` on the body; its DecodeError becomes invalidResponse. Use
    // decodeAs<T> for a record, decodeOptional<T> where a top-level null means none.
    template <typename Decoder>
    auto request(QString path, std::optional<QJsonObject> body, std::optional<QString> token,
                 Decoder decoder, CancelToken cancel = {}) const
        -> QCoro::Task<std::invoke_result_t<Decoder&, const QJsonValue&>>
    {
        QCoro::Task<QJsonValue> request =
            requestJson(std::move(path), std::move(body), std::move(token), std::move(cancel));
        const QJsonValue value = co_await request;
        co_return decodeReply(decoder, value);
    }

    // The paired store's current snapshot, validated.
    QCoro::Task<NativeSnapshot> records(NativeScope scope, QString token, CancelToken cancel = {}) const;

    // One page of the events above `after` up to `through` of the stream of `generation` and
    // `privacy`, as decoded: the delivery checks it.
    QCoro::Task<NativeReplay> replay(NativeScope scope, QString token, qint64 after, qint64 through,
                                     qint64 generation, qint64 privacy, CancelToken cancel = {}) const;

    // The realtime socket for a fresh ticket, checked and not yet opened: the caller starts it.
    QCoro::Task<std::unique_ptr<NativeSocket>> socket(NativeScope scope, QString token,
                                                      CancelToken cancel = {}) const;

    // The reply of the socket ticket call.
    struct Ticket {
        QString ticket;
        QString url;
        QString protocol;
        qint64 expires_at = 0;

        static Ticket fromJson(const QJsonObject& object); // throws DecodeError

        // Throws NativeFailure::invalidResponse unless the ticket's address is this origin's
        // "/api/realtime" (ws for http, wss for https), it speaks "trelbo.v1", lapses after now
        // and within 30 s, and the ticket is 43 base64url characters. Reads nativeNow() twice.
        void check(const NativeOrigin& origin) const;
    };

private:
    template <typename Decoder>
    static auto decodeReply(Decoder& decoder, const QJsonValue& value)
    {
        try {
            return decoder(value);
        } catch (const DecodeError&) {
            throwInvalidResponse();
        }
    }
    [[noreturn]] static void throwInvalidResponse();

    NativeOrigin m_origin;
    std::shared_ptr<NativeTransport> m_transport;
    QString m_version;
};

// Decoders for NativeAPI::request.
template <typename T>
T decodeAs(const QJsonValue& value)
{
    return json::decode<T>(value);
}

template <typename T>
std::optional<T> decodeOptional(const QJsonValue& value)
{
    if (value.isNull())
        return std::nullopt;
    return json::decode<T>(value);
}

} // namespace trelbo
