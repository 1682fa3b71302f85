#pragma once

#include "service/native_scope.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace trelbo {

// The signed-in session, kept by the account and in the keyring. Its only stored form is the
// document below; it is never compared as a whole.
struct NativeSession {
    QString origin;          // the key of the service origin that issued it
    QString token;           // the bearer token of every authenticated call
    QString userId;
    QDateTime expiresAt;     // UTC
    std::optional<NativeScope> scope;        // absent until a store is paired
    std::optional<QString> shopDomain = {};
    std::optional<QString> email = {};

    // The stored document: camelCase keys, "expiresAt" in seconds since 2001-01-01T00:00:00Z as a
    // number with fraction, the scope with its own snake_case keys; absent fields are left out.
    QJsonObject toJson() const;
    // Reads the document; any missing required key or wrong type, or an expiry more than 2^53 ms
    // from the document's epoch, throws DecodeError. The checks of a loaded session (origin,
    // token, scope) belong to the keyring store.
    static NativeSession fromJson(const QJsonObject& object);
};

} // namespace trelbo
