#pragma once

#include "platform/bundle_info.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace trelbo {

// The service's base address, checked once. Its key names everything kept for a signed-in user:
// the keyring item, the session and the alert cache.
class NativeOrigin {
public:
    // Accepts "https://host[:port][/]"; with `local`, also plain http on exactly "127.0.0.1" or
    // "localhost". Anything else (a path, any "@" even with an empty user, a query or fragment,
    // no host, another scheme) throws NativeFailure::configuration.
    explicit NativeOrigin(QStringView text, bool local = false);

    // The origin of the information key "TrelboAPIOrigin"; none when it is missing, not text or
    // not a valid https origin (a build never accepts plain http).
    static std::optional<NativeOrigin> configured(const BundleInfo& info = BundleInfo::main());

    // The stored URL: the parsed origin with the root path.
    const QUrl& url() const { return m_url; }
    // The URL's fully encoded text, ending in "/"; the same on every run for the same origin.
    QString key() const { return m_url.toString(QUrl::FullyEncoded); }
    // The origin followed by `path` with its leading and trailing "/" trimmed, so exactly one
    // "/" joins them: endpoint(u"/api/native/records/") is "<origin>/api/native/records".
    QUrl endpoint(QStringView path) const;

    bool operator==(const NativeOrigin& other) const { return m_url == other.m_url; }

    // {"url": key}. Reading does not check the origin again.
    QJsonObject toJson() const;
    static NativeOrigin fromJson(const QJsonObject& object); // throws DecodeError

private:
    explicit NativeOrigin(QUrl url) : m_url(std::move(url)) {}
    QUrl m_url;
};

} // namespace trelbo
