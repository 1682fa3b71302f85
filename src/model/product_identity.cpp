/*
 * Tells the production edition from staging by one flag, derives the display name, link scheme and
 * support folder from it, and checks setup links. A link passes through two readings: LinkText
 * splits the raw text for the scheme, user and host rules, and only then does QUrl parse it for
 * the query. The folder functions only join strings.
 */
#include "model/product_identity.h"

#include "build_settings.h"
#include "model/texts.h"
#include "platform/xdg_paths.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace trelbo {

using namespace Qt::StringLiterals;

// The handle has 1 to 63 characters and cannot start with a hyphen. The suffix is escaped, so a
// dot in it matches only a dot.
bool isShopDomain(QStringView text)
{
    // \A…\z: "$" would also match before a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"[a-z0-9][a-z0-9-]{0,62}\\."_s + QRegularExpression::escape(shopDomainSuffix.toString())));
    return pattern.match(text).hasMatch();
}

AppEnvironment AppEnvironment::from(const BundleInfo& info)
{
    // Only the exact value "staging" selects staging; "Staging" or any other text means
    // production.
    return AppEnvironment{info.string(u"TrelboEnvironment") == u"staging"};
}

const AppEnvironment& AppEnvironment::current()
{
    static const AppEnvironment environment = from(BundleInfo::main());
    return environment;
}

QString AppEnvironment::name() const
{
    return (staging ? texts::stagingDisplayName : texts::productName).toString();
}

QString AppEnvironment::scheme() const
{
    return staging ? u"trelbo-staging"_s : u"trelbo"_s;
}

std::optional<LinkText> LinkText::read(QStringView link)
{
    const qsizetype colon = link.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    LinkText parts;
    parts.scheme = link.first(colon).toString();
    const QStringView rest = link.sliced(colon + 1);
    if (!rest.startsWith(u"//"))
        return parts;
    const QStringView afterSlashes = rest.sliced(2);
    // The earliest stop wins: in "//setup?shop=a/b" the "?" ends the authority before the "/" is
    // reached, leaving "setup". Without a stop it runs to the end.
    qsizetype authorityEnd = afterSlashes.size();
    for (QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = afterSlashes.indexOf(stop);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    QStringView authority = afterSlashes.first(authorityEnd);
    // The last "@" splits, so "a@b@setup" has the host "setup".
    const qsizetype userEnd = authority.lastIndexOf(u'@');
    parts.hasUser = userEnd >= 0;
    if (parts.hasUser)
        authority = authority.sliced(userEnd + 1);
    const qsizetype portAt = authority.indexOf(u':');
    parts.host = (portAt < 0 ? authority : authority.first(portAt)).toString();
    return parts;
}

std::optional<QString> AppEnvironment::storeHint(QStringView link) const
{
    const std::optional<LinkText> parts = LinkText::read(link);
    // A user or password, even an empty one, disqualifies the link.
    if (!parts || parts->scheme != scheme() || parts->hasUser || parts->host != u"setup")
        return std::nullopt;

    const QUrl url(link.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // The first "shop" item decides: "shop=&shop=x" gives none. Values are compared decoded, so
    // the text checked is the text returned.
    const auto shop = std::find_if(items.cbegin(), items.cend(),
                                   [](const auto& item) { return item.first == u"shop"; });
    if (shop == items.cend() || shop->second.isEmpty())
        return std::nullopt;

    if (!isShopDomain(shop->second))
        return std::nullopt;
    return shop->second;
}

QString ProductIdentity::name()
{
    return texts::productName.toString();
}

QString ProductIdentity::supportDirectory(const AppEnvironment& environment)
{
    return supportDirectory(xdgDataHome(), environment);
}

QString ProductIdentity::legacySupportDirectory()
{
    return legacySupportDirectory(xdgDataHome());
}

QString ProductIdentity::supportDirectory(const QString& dataHome, const AppEnvironment& environment)
{
    // The folder follows the display name, so changing that text also changes where data is looked
    // for.
    return dataHome + u'/' + environment.name();
}

QString ProductIdentity::legacySupportDirectory(const QString& dataHome)
{
    return dataHome + u"/tillbop"_s;
}

} // namespace trelbo
