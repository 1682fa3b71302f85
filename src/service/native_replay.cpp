/*
 * Decodes a replay page in which only "reset" is required, leaving its user to check which other
 * fields are present.
 */
#include "service/native_replay.h"

#include "service/strict_json.h"

using namespace Qt::StringLiterals;

namespace trelbo {

NativeReplay NativeReplay::fromJson(const QJsonObject& object)
{
    // Filled by position: the four optional integers share a type, so their order must match the
    // declaration.
    return {
        json::required<bool>(object, "reset"_L1),
        json::optional<NativeSnapshot>(object, "snapshot"_L1),
        json::optional<qint64>(object, "generation"_L1),
        json::optional<qint64>(object, "privacy_epoch"_L1),
        json::optional<qint64>(object, "high_water"_L1),
        json::optional<qint64>(object, "next_cursor"_L1),
        json::optional<bool>(object, "has_more"_L1),
        json::optional<QList<NativeEvent>>(object, "events"_L1),
    };
}

} // namespace trelbo
