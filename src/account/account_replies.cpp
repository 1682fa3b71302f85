/*
 * Turns the account service's JSON replies into typed values, one fromJson() per kind of reply.
 * Each reads its fields by name and either returns a complete value or leaves by an exception, so
 * callers never see a half-filled reply. Nested objects go through readNested(), which keeps the
 * error path complete.
 */
#include "account/account_replies.h"

#include "service/strict_json.h"

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// The object under `key`, read by `read`; a failure inside names the key in its path.
template <typename T, typename Read>
T readNested(const QJsonObject& object, QLatin1StringView key, Read read)
{
    // Outside the try block, so a failure to read `key` itself does not get the key prepended a
    // second time.
    const QJsonObject inner = json::required<QJsonObject>(object, key);
    try {
        return read(inner);
    } catch (DecodeError& error) {
        // The error is caught by reference and rethrown as the same object, so a failure at
        // "expiresAt" inside "session" reaches the caller with both names.
        error.prependKey(key);
        throw;
    }
}

struct User {
    QString id;
    std::optional<QString> email;
};

} // namespace

SessionResponse SessionResponse::fromJson(const QJsonObject& object)
{
    const QString expiresAt = readNested<QString>(object, "session"_L1, [](const QJsonObject& session) {
        return json::required<QString>(session, "expiresAt"_L1);
    });
    const User user = readNested<User>(object, "user"_L1, [](const QJsonObject& user) {
        return User{json::required<QString>(user, "id"_L1), json::optional<QString>(user, "email"_L1)};
    });
    return {expiresAt, user.id, user.email};
}

Start Start::fromJson(const QJsonObject& object)
{
    return {json::required<QString>(object, "id"_L1), json::required<qint64>(object, "expiresIn"_L1)};
}

Approval Approval::fromJson(const QJsonObject& object)
{
    const QString status = json::required<QString>(object, "status"_L1);
    // The match is exact and case-sensitive: "Approved" would end in the error below, not count as
    // an approval.
    if (status == u"pending")
        return {ApprovalState::pending};
    if (status == u"approved")
        return {ApprovalState::approved};
    if (status == u"expired")
        return {ApprovalState::expired};
    DecodeError error(u"not a known status"_s);
    error.prependKey("status"_L1);
    throw error;
}

Exchange Exchange::fromJson(const QJsonObject& object)
{
    return {json::required<QString>(object, "token"_L1), json::required<QString>(object, "expiresAt"_L1),
            json::required<QString>(object, "userId"_L1), json::optional<QString>(object, "email"_L1)};
}

Claim Claim::fromJson(const QJsonObject& object)
{
    return {json::required<NativeScope>(object, "linked"_L1), json::optional<QString>(object, "shop"_L1)};
}

SignOutResult SignOutResult::fromJson(const QJsonObject& object)
{
    // Optional, so a reply without "success" still decodes and the caller can tell it from an
    // explicit false.
    return {json::optional<bool>(object, "success"_L1)};
}

DeletionResult DeletionResult::fromJson(const QJsonObject& object)
{
    return {json::required<bool>(object, "success"_L1),
            json::required<bool>(object, "appleManualRevocation"_L1)};
}

} // namespace trelbo
