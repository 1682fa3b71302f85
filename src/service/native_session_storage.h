#pragma once

#include "service/native_session.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace trelbo {

// Where the account keeps the signed-in session, one per origin key. Synchronous. Reads never
// prompt; a write or removal may ask the user to unlock only when `userInitiated`.
class NativeSessionStorage {
public:
    virtual ~NativeSessionStorage() = default;

    // The saved session of `origin`, or none. Throws NativeFailure::keychain when the vault
    // refuses, NativeFailure::invalidResponse when the saved document fails the checks below.
    virtual std::optional<NativeSession> load(const QString& origin) = 0;
    // Stores the session under its origin, replacing any earlier one.
    virtual void save(const NativeSession& session, bool userInitiated) = 0;
    // Deletes the saved session of `origin`; nothing saved is success.
    virtual void remove(const QString& origin, bool userInitiated) = 0;

    void save(const NativeSession& session) { save(session, false); }
    void remove(const QString& origin) { remove(origin, false); }

    // The stored form of a session: its compact JSON document.
    static QByteArray encode(const NativeSession& session);
    // Reads a stored document for `origin`: it must decode, name exactly that origin, have a
    // token and a user id, and a valid scope when it has one; otherwise throws
    // NativeFailure::invalidResponse. The expiry is the account's business.
    static NativeSession decode(QByteArrayView document, const QString& origin);
};

} // namespace trelbo
