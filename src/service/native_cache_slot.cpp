#include "service/native_cache_slot.h"

#include "service/strict_json.h"

using namespace Qt::StringLiterals;

namespace trelbo {

QByteArray NativeCacheSlot::encoded() const
{
    return jsonText(toJson());
}

NativeCacheSlot NativeCacheSlot::decode(QByteArrayView bytes)
{
    return json::decode<NativeCacheSlot>(parseJson(bytes));
}

QJsonObject NativeCacheSlot::toJson() const
{
    QJsonObject object{{"key"_L1, key}, {"revision"_L1, revision}};
    json::insertOptional(object, "state"_L1, state);
    return object;
}

NativeCacheSlot NativeCacheSlot::fromJson(const QJsonObject& object)
{
    return {
        json::required<QString>(object, "key"_L1),
        json::required<qint64>(object, "revision"_L1),
        json::optional<NativeCachedState>(object, "state"_L1),
    };
}

} // namespace trelbo
