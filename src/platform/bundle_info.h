#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace trelbo {

// The build's information keys ("CFBundleIdentifier", "TrelboAPIOrigin", ...), generated at
// configure time into the resource :/Info.json. Readers take a BundleInfo so tests can hand in
// their own dictionary.
class BundleInfo {
public:
    BundleInfo() = default;
    explicit BundleInfo(QJsonObject dictionary);

    // The embedded information of this build, parsed once.
    static const BundleInfo& main();

    // The text under `key`; none when the key is missing or holds anything but text.
    std::optional<QString> string(QStringView key) const;

    const QJsonObject& dictionary() const { return m_dictionary; }

private:
    QJsonObject m_dictionary;
};

} // namespace trelbo
