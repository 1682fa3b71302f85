#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace trelbo {

// One release of an update feed (an RSS "appcast" with the appcast namespace's elements) that
// this system may download.
struct AppcastItem {
    QString version;        // dot-separated decimal integers
    QString displayVersion; // for people
    QUrl url;               // absolute https
    std::optional<qint64> length;
    QByteArray signature;   // the Ed25519 signature of the download, 64 bytes
    // False for a release that cannot be downloaded and checked as it stands: its address is not
    // absolute https, its signature is missing or malformed, or its length is malformed.
    bool verifiable = true;

    bool operator==(const AppcastItem&) const = default;
};

// The items of rss/channel/item offered to Linux, in feed order. Elements and attributes of the
// appcast namespace are matched by its URI, never by prefix. An item without an enclosure whose
// "sparkle:os" is exactly "linux", or without a version, is skipped; one that breaks a rule of its
// download (https address, length, signature) is kept, not verifiable. Malformed XML or a document
// type declaration (whose entities would be expanded) fails the whole feed.
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml);

// Dot-separated decimal integers of any size ("1", "2.10.0").
bool isVersion(QStringView version);
// Part by part as numbers, a missing part counting 0: negative, zero or positive. Both valid.
int compareVersions(QStringView a, QStringView b);

// The item of the greatest version strictly above `running`, the first in the feed on a tie.
std::optional<AppcastItem> newestAbove(const QList<AppcastItem>& items, QStringView running);

} // namespace trelbo
