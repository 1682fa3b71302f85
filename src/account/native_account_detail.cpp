// Small readings the account's files share: failures, frames, start replies, a token's sign-out.
#include "account/native_account_detail.h"

#include "model/texts.h"
#include "service/native_endpoints.h"
#include "service/native_helpers.h"
#include "service/native_transport.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"

#include <QRandomGenerator>

namespace trelbo::native_account_detail {

// Turns caught exceptions, socket messages and start replies into answers the account's coroutines
// can branch on. The exception readers rethrow the stored pointer and catch by type, so they need
// a non-null one. Only tellSignOut talks to the service.
std::optional<NativeFailure::Kind> failureKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeFailure& failure) {
        return failure.kind();
    } catch (...) {
        return std::nullopt;
    }
}

QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeFailure& failure) {
        return failure.description();
    } catch (...) {
        return texts::accountCouldNotConnect.toString();
    }
}

bool endsConnection(const std::exception_ptr& error)
{
    const std::optional<NativeFailure::Kind> kind = failureKind(error);
    // An error that is no NativeFailure has no kind and matches none of the three, so transport
    // errors and a ReceiveError count as retryable.
    return kind == NativeFailure::unauthorized || kind == NativeFailure::denied
           || kind == NativeFailure::updateRequired;
}

bool hasExpired(const NativeSession& session)
{
    // The expiry instant itself already counts as expired.
    return session.expiresAt.toMSecsSinceEpoch() <= nativeNow();
}

NativeFrame readFrame(const SocketMessage& message)
{
    switch (message.kind) {
    case SocketMessage::Kind::Text:
        break;
    case SocketMessage::Kind::Binary:
        throw NativeFailure(NativeFailure::invalidResponse);
    case SocketMessage::Kind::Closed:
    case SocketMessage::Kind::Error:
        // Not a NativeFailure, unlike the binary case above: failureKind() finds no kind for it,
        // so endsConnection() is false.
        throw ReceiveError();
    }
    const NativeFrame frame = NativeFrame::fromJson(json::toObject(parseJson(message.text.toUtf8())));
    frame.validate();
    return frame;
}

double systemJitter()
{
    return QRandomGenerator::system()->generateDouble();
}

bool isCancel(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        return transport.cancelled();
    } catch (...) {
        return false;
    }
}

void checkStart(const Start& start)
{
    // Throws before the callers turn the lifetime into a deadline, so expiresIn * 1'000 stays
    // between 1'000 and 300'000 ms.
    wire::require(wire::isRequestId(start.id) && start.expiresIn >= 1 && start.expiresIn <= 300);
}

QCoro::Task<> tellSignOut(NativeAPI api, QString token)
{
    try {
        // The coroutine owns `api` and `token` by value, so the caller may go away while the
        // request is under way.
        auto request = api.request(endpoint::authSignOut, QJsonObject(), std::move(token),
                                   decodeOptional<SignOutResult>);
        [[maybe_unused]] const std::optional<SignOutResult> reply = co_await request;
    } catch (...) {
    }
}

} // namespace trelbo::native_account_detail
