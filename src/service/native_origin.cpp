#include "service/native_origin.h"

#include "service/native_failure.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"

namespace trelbo {

namespace {

const QString originKey = QStringLiteral("TrelboAPIOrigin");

bool acceptable(const QUrl& url, bool local)
{
    // QUrl parses "localhost:8080" as the scheme "localhost" and accepts "https://" with an empty
    // host, so scheme and host are checked by hand.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (wire::hasUserInfo(url) || url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != u"/")
        return false;
    if (url.scheme() == u"https")
        return true;
    return local && url.scheme() == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost");
}

} // namespace

NativeOrigin::NativeOrigin(QStringView text, bool local)
{
    QUrl url(text.toString(), QUrl::StrictMode);
    if (!acceptable(url, local))
        throw NativeFailure(NativeFailure::configuration);
    url.setPath(QStringLiteral("/"));
    m_url = std::move(url);
}

std::optional<NativeOrigin> NativeOrigin::configured(const BundleInfo& info)
{
    try {
        // A missing key becomes empty text, which has no host, so it ends in the same refusal as a
        // malformed address.
        return NativeOrigin(info.string(originKey).value_or(QString()));
    } catch (const NativeFailure&) {
        return std::nullopt;
    }
}

QUrl NativeOrigin::endpoint(QStringView path) const
{
    // A path of slashes only, such as "///", leaves start equal to end, and the result is the bare
    // origin.
    qsizetype start = 0, end = path.size();
    while (start < end && path[start] == u'/')
        ++start;
    while (end > start && path[end - 1] == u'/')
        --end;
    QUrl url = m_url;
    // setPath takes decoded text, so a "?" in the path is encoded and cannot start a query.
    url.setPath(u'/' + path.sliced(start, end - start).toString());
    return url;
}

QJsonObject NativeOrigin::toJson() const
{
    return {{QStringLiteral("url"), key()}};
}

NativeOrigin NativeOrigin::fromJson(const QJsonObject& object)
{
    return NativeOrigin(QUrl(json::required<QString>(object, QLatin1StringView("url"))));
}

} // namespace trelbo
