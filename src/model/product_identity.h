#pragma once

#include "platform/bundle_info.h"

#include <QString>
#include <optional>

namespace trelbo {

// Whether the whole text is a shop domain: a handle of [a-z0-9][a-z0-9-]{0,62}, ".", then the
// build's shop-domain suffix. Case-sensitive; nothing is trimmed, so a final line feed fails.
bool isShopDomain(QStringView text);

// A link's scheme and host as its text reads (QUrl lower-cases both, so links are judged on the
// text as received).
struct LinkText {
    QString scheme;        // the text before the first ":"
    QString host;          // the authority after "//" up to "/", "?" or "#", without user part and
                           // port; empty without "//"
    bool hasUser = false;  // the authority holds a user part, even an empty one

    // None for a text without ":".
    static std::optional<LinkText> read(QStringView link);
};

// Production or staging, read from the build's information key "TrelboEnvironment". The staging
// edition runs beside production with its own display name, URL scheme and support folder.
struct AppEnvironment {
    bool staging = false;

    static AppEnvironment from(const BundleInfo& info);
    static const AppEnvironment& current(); // from BundleInfo::main()

    QString name() const;   // display name, also the support folder's name
    QString scheme() const; // URL scheme of setup links

    // The shop domain named by a setup link ("<scheme>://setup?shop=<label>.<suffix>"), checked on
    // the link's text as received; none unless every rule holds.
    std::optional<QString> storeHint(QStringView link) const;
};

// Fixed names of the product and its folders.
struct ProductIdentity {
    static constexpr QStringView bundleID = u"dev.trelbo.mac";
    static constexpr QStringView legacyBundleID = u"local.tillbop-island";
    static constexpr QStringView sessionKeychainService = u"dev.trelbo.mac.session";
    static QString name(); // "Trelbo"

    // <data home>/<display name>; never created here.
    static QString supportDirectory(const AppEnvironment& environment = AppEnvironment::current());
    // <data home>/tillbop, the legacy application's folder; only read.
    static QString legacySupportDirectory();

    // The same, under a given data home instead of the XDG one.
    static QString supportDirectory(const QString& dataHome, const AppEnvironment& environment);
    static QString legacySupportDirectory(const QString& dataHome);
};

} // namespace trelbo
