// What the account's files share: the connection task's state and small readings of replies.
#pragma once

#include "account/account_replies.h"
#include "account/native_account.h"
#include "service/message_queue.h"
#include "service/native_failure.h"
#include "service/native_frame.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace trelbo {

namespace native_account_detail {

// The socket ended (closed by either side, or an error) while the connection waited for a frame.
class ReceiveError final : public std::exception {
public:
    const char* what() const noexcept override { return "the realtime socket ended"; }
};

std::optional<NativeFailure::Kind> failureKind(const std::exception_ptr& error);

// The sentence an error shows: a failure's own, else the connection sentence.
QString failureText(const std::exception_ptr& error);

// Failures that end the session or the connection for good: no retry follows.
bool endsConnection(const std::exception_ptr& error);

bool hasExpired(const NativeSession& session);

// A received message as a validated frame; anything else fails the connection.
NativeFrame readFrame(const SocketMessage& message);

// Stores a published value, then announces it: its own signal, then changed(), equal or not.
template <typename T, typename... Args>
void publish(NativeAccount* account, T& field, const T& value, void (NativeAccount::*signal)(Args...))
{
    field = value;
    if constexpr (sizeof...(Args) == 0)
        Q_EMIT (account->*signal)();
    else
        Q_EMIT (account->*signal)(field);
    Q_EMIT account->changed();
}

double systemJitter();

// A request aborted through its cancel token.
bool isCancel(const std::exception_ptr& error);

// A sign-in or pairing start reply opens a request only with a well-formed id and a lifetime of
// 1 to 300 seconds.
void checkStart(const Start& start);

// Tells the service that `token` is done with, best effort: its reply and any failure are ignored.
// It takes no cancel token, so it runs to its end whatever happens to the caller's task.
QCoro::Task<> tellSignOut(NativeAPI api, QString token);

} // namespace native_account_detail

// What one connection task holds for its whole life.
struct NativeAccount::Connection {
    QPointer<NativeAccount> self;
    NativeSession session; // the task's copy: its expiry and e-mail follow the session checks
    qint64 epoch = 0;
    std::shared_ptr<NativeCache> cache;
    NativeAPI api;
    NativeScope scope;
    CancelToken token;
    int attempt = 0; // consecutive failures, 0 to maxAttempt

    // The account exists and this is still its connection.
    bool current() const { return self && !token.isCancelled() && self->m_epoch == epoch; }
};

} // namespace trelbo
