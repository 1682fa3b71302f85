#pragma once

#include "platform/bundle_info.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace trelbo {

// Typed settings of one domain, kept as a JSON object in `<folder>/<domain>.json`. Values keep
// their JSON types across processes (a Boolean stays a Boolean). The file is read once, at
// construction; every change rewrites it at once, owner-only and atomically. A file that is there
// but does not read (damaged, no JSON object, unreadable) counts as empty and is moved aside to
// `<domain>.json.unreadable` (0600, replacing an older one) before the first write. Main thread only.
class UserDefaults {
public:
    UserDefaults(QString folder, QString domain);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The store of `info`'s "CFBundleIdentifier" (the executable's name when missing) in `folder`.
    static std::unique_ptr<UserDefaults> forBundle(const QString& folder, const BundleInfo& info);

    // The process's own store: this build's identifier in the XDG config folder. One object for
    // the whole run, so callers can recognise it by address.
    static UserDefaults& standard();

    // Tests: makes standard() return a store built by forBundle(folder, info) for its lifetime.
    class StandardOverride {
    public:
        StandardOverride(const QString& folder, const BundleInfo& info);
        ~StandardOverride();
        StandardOverride(const StandardOverride&) = delete;
        StandardOverride& operator=(const StandardOverride&) = delete;

    private:
        std::unique_ptr<UserDefaults> m_defaults;
        UserDefaults* m_previous;
    };

    const QString& domain() const { return m_domain; }
    QString filePath() const;

    // The value under `key`, of any type.
    std::optional<QJsonValue> object(QStringView key) const;
    // Strict readers: none unless the stored value has exactly that JSON type.
    std::optional<bool> boolean(QStringView key) const;
    std::optional<double> number(QStringView key) const;
    std::optional<QString> string(QStringView key) const;
    // A number truncated towards zero, a numeric text parsed, a Boolean as 0 or 1, else 0.
    qint64 integer(QStringView key) const;

    // Stores the value and rewrites the file; an undefined value removes the key. Returns the
    // errno of a failed write (0 on success), a file that could not be moved aside included; the
    // value is kept in memory either way.
    int set(const QString& key, const QJsonValue& value);
    int remove(const QString& key);

    // The settings of another domain in the same folder, read now; none when its file is missing,
    // unreadable or holds no JSON object.
    std::optional<QJsonObject> persistentDomain(QStringView name) const;

private:
    int write();

    QString m_folder;
    QString m_domain;
    QJsonObject m_values;
    bool m_unreadable = false;  // the file was there but did not read, and is not yet moved aside
};

} // namespace trelbo
