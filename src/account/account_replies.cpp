#include "account/account_replies.h"

#include "service/strict_json.h"

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// The object under `key`, read by `read`; a failure inside names the key in its path.
template <typename T, typename Read>
T readNested(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const QJsonObject inner = json::required<QJsonObject>(object, key);
    try {
        return read(inner);
    } catch (DecodeError& error) {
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

SignOutResult SignOutResult::fromJson(const QJsonObject& object)
{
    return {json::optional<bool>(object, "success"_L1)};
}

DeletionResult DeletionResult::fromJson(const QJsonObject& object)
{
    return {json::required<bool>(object, "success"_L1),
            json::required<bool>(object, "appleManualRevocation"_L1)};
}

} // namespace trelbo
