#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The account's own replies from the service, read strictly: keys exactly as written, other keys
// ignored, a wrong type or a missing required key a DecodeError.
namespace trelbo {

// The session check: the session's new expiry and the signed-in user.
struct SessionResponse {
    QString expiresAt; // "session"."expiresAt", ISO 8601, read later by nativeDate()
    QString userId;    // "user"."id"
    std::optional<QString> email; // "user"."email"; missing or null is none

    static SessionResponse fromJson(const QJsonObject& object);
};

// The sign-out reply; nothing reads its flag.
struct SignOutResult {
    std::optional<bool> success;

    static SignOutResult fromJson(const QJsonObject& object);
};

// The account deletion reply; both keys are required.
struct DeletionResult {
    bool success = false;
    bool appleManualRevocation = false;

    static DeletionResult fromJson(const QJsonObject& object);
};

} // namespace trelbo
