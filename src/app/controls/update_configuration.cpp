#include "app/controls/update_configuration.h"

namespace trelbo {

namespace {

constexpr qsizetype keyBytesLength = 32;

bool hostAllowed(const QString& host)
{
    // QUrl gives the host lower-cased and without the brackets of an IPv6 address.
    for (const QStringView loopback : {u"localhost", u"127.0.0.1", u"::1"}) {
        if (host == loopback)
            return false;
    }
    for (const QStringView reserved : {u".invalid", u".test", u".local", u".localhost"}) {
        if (host.endsWith(reserved))
            return false;
    }
    return true;
}

std::optional<QByteArray> decodedKey(const QString& text)
{
    const QByteArray encoded = text.toUtf8();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keyBytesLength)
        return std::nullopt;
    // Only the canonical, padded spelling of those bytes.
    if (decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<UpdateConfiguration> UpdateConfiguration::make(const std::optional<QString>& feed,
                                                             const std::optional<QString>& publicKey)
{
    if (!feed || !publicKey)
        return std::nullopt;
    const QUrl url(*feed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // QUrl lower-cases the scheme; the rule is on the scheme as written.
    if (feed->section(u':', 0, 0) != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // An empty user name ("https://@host/") leaves no user but keeps the "@".
    if (url.authority(QUrl::FullyEncoded).contains(u'@') || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path(QUrl::FullyDecoded).endsWith(u".xml"))
        return std::nullopt;
    if (!hostAllowed(url.host()))
        return std::nullopt;
    if (!decodedKey(*publicKey))
        return std::nullopt;
    return UpdateConfiguration{url, *publicKey};
}

std::optional<UpdateConfiguration> UpdateConfiguration::bundled(const BundleInfo& info)
{
    return make(info.string(u"SUFeedURL"), info.string(u"SUPublicEDKey"));
}

QByteArray UpdateConfiguration::keyBytes() const
{
    return decodedKey(publicKey).value_or(QByteArray());
}

} // namespace trelbo
