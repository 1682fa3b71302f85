/*
 * Looks up text in a JSON object of build keys, which main() reads from the embedded resource on
 * first use.
 */
#include "platform/bundle_info.h"

#include <QFile>
#include <QJsonDocument>

namespace trelbo {

BundleInfo::BundleInfo(QJsonObject dictionary) : m_dictionary(std::move(dictionary)) {}

const BundleInfo& BundleInfo::main()
{
    static const BundleInfo info = [] {
        QFile file(QStringLiteral(":/Info.json"));
        if (!file.open(QIODevice::ReadOnly))
            return BundleInfo();
        // JSON that does not parse gives an empty object, so string() finds no key then.
        return BundleInfo(QJsonDocument::fromJson(file.readAll()).object());
    }();
    return info;
}

std::optional<QString> BundleInfo::string(QStringView key) const
{
    const QJsonValue value = m_dictionary.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace trelbo
