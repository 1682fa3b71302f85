#pragma once

#include "service/native_scope.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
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

// The reply that opens a sign-in or pairing request: its id and how many seconds it stays open.
struct Start {
    QString id;
    qint64 expiresIn = 0;

    static Start fromJson(const QJsonObject& object);
};

// Where an open request stands; any other "status" is a DecodeError.
enum class ApprovalState { pending, approved, expired };

// The reply of a sign-in or pairing status request.
struct Approval {
    ApprovalState status = ApprovalState::pending;

    static Approval fromJson(const QJsonObject& object);
};

// The reply of the sign-in exchange: the new session's token, expiry and user.
struct Exchange {
    QString token;
    QString expiresAt; // ISO 8601, read later by nativeDate()
    QString userId;
    std::optional<QString> email; // missing or null is none

    static Exchange fromJson(const QJsonObject& object);
};

// The reply of the pairing claim: the approved store connection and, perhaps, its shop domain.
struct Claim {
    NativeScope linked; // decoded only: the claim validates it
    std::optional<QString> shop;

    static Claim fromJson(const QJsonObject& object);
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
