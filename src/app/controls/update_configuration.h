#pragma once

#include "platform/bundle_info.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace trelbo {

// Whether this build offers updates: its feed address and its signing key, both checked.
struct UpdateConfiguration {
    QUrl feed;
    QString publicKey; // base64 of the 32-byte Ed25519 public key, canonical and padded

    // None unless every rule holds: an https address (the scheme as written, lower case) with a
    // host that is not a loopback or reserved name, no user, password, query or fragment, a path
    // ending in ".xml"; a key of exactly 32 bytes in canonical base64.
    static std::optional<UpdateConfiguration> make(const std::optional<QString>& feed,
                                                   const std::optional<QString>& publicKey);
    // From the information keys "SUFeedURL" and "SUPublicEDKey".
    static std::optional<UpdateConfiguration> bundled(const BundleInfo& info = BundleInfo::main());

    QByteArray keyBytes() const;

    bool operator==(const UpdateConfiguration&) const = default;
};

} // namespace trelbo
