/*
 * Decodes a realtime message and checks it in two steps: first the numbers that each kind carries,
 * then the fields of its own kind. fromJson() does not call validate(), so the caller must.
 */
#include "service/native_frame.h"

#include "service/strict_json.h"
#include "service/wire_rules.h"

using namespace Qt::StringLiterals;

namespace trelbo {

void NativeFrame::validate() const
{
    using namespace wire;
    require(protocol == 1);
    require(generation > 0 && privacy_epoch >= 0);
    // The cursor may not run ahead of the record version: 5 with 4 is refused, 5 with 5 passes.
    require(cursor >= 0 && record_version >= cursor);
    require(kind == u"ready" || kind == u"event" || kind == u"records");
    if (kind == u"ready") {
        // Presence is checked before the values below are dereferenced.
        require(subscription_id && connected_at && expires_at);
        // connected_at is not negative before the difference is formed, so it cannot overflow.
        require(*connected_at >= 0 && *expires_at > *connected_at);
        // A life of exactly 900'000 ms still passes.
        require(*expires_at - *connected_at <= maxLifetimeMs);
    } else if (kind == u"event") {
        // live only has to be present; false is valid too.
        require(event_id && isEventId(*event_id) && live.has_value());
    }
}

NativeFrame NativeFrame::fromJson(const QJsonObject& object)
{
    return {
        json::required<QString>(object, "kind"_L1),
        json::required<qint64>(object, "protocol"_L1),
        json::required<qint64>(object, "generation"_L1),
        json::required<qint64>(object, "privacy_epoch"_L1),
        json::required<qint64>(object, "cursor"_L1),
        json::required<qint64>(object, "record_version"_L1),
        json::optional<QString>(object, "subscription_id"_L1),
        json::optional<qint64>(object, "connected_at"_L1),
        json::optional<qint64>(object, "expires_at"_L1),
        json::optional<QString>(object, "event_id"_L1),
        json::optional<bool>(object, "live"_L1),
    };
}

} // namespace trelbo
