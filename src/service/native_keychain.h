#pragma once

#include "model/product_identity.h"
#include "service/native_session_storage.h"

#include <QString>

namespace trelbo {

// The session vault on the desktop keyring (the Secret Service, through libsecret): one item per
// origin in the default collection, with exactly two attributes, "service" and "account" (the
// digest of the origin key), labelled "<display name> session"; the secret is the session
// document. Nothing else about the session appears outside the secret.
//
// Calls are synchronous and block for the D-Bus round trip; a user-initiated unlock blocks until
// the prompt is answered. Reads never unlock, so they never prompt; a locked keyring is reported
// as NativeFailure::keychain(keyringStatus::locked), never as "no session".
class NativeKeychain final : public NativeSessionStorage {
public:
    explicit NativeKeychain(QString service = ProductIdentity::sessionKeychainService.toString());

    const QString& service() const { return m_service; }

    std::optional<NativeSession> load(const QString& origin) override;
    void save(const NativeSession& session, bool userInitiated) override;
    void remove(const QString& origin, bool userInitiated) override;
    using NativeSessionStorage::remove;
    using NativeSessionStorage::save;

private:
    QString m_service;
};

} // namespace trelbo
