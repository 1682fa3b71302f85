/*
 * Builds sample records in layers: state() wraps snapshot(), which wraps records(), and the one
 * cursor is handed down so that all three agree. Values not taken from arguments are constants, so
 * equal arguments give equal samples. Frames are built apart from these, and frameJson() turns any
 * of them into a JSON object.
 */
#include "support/wire_samples.h"

#include "service/native_helpers.h"
#include "service/strict_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace trelbo::samples {

QString eventId(qint64 seed)
{
    return nativeDigest(u"event "_s + QString::number(seed));
}

NativeEvent event(qint64 cursor, qint64 occurredAt, qint64 seed)
{
    // A seed of 0 falls back to the cursor, so event(7, t) and event(9, t, 7) share one id under
    // two cursors, which makes a duplicate.
    return {
        .event_id = eventId(seed == 0 ? cursor : seed),
        .cursor = cursor,
        .kind = u"created"_s,
        .amount_minor = 2'500,
        .currency = u"EUR"_s,
        .occurred_at = occurredAt,
        .expires_at = occurredAt + week,
        .display_label = u"Order received"_s,
        .silent = true,
    };
}

NativeRecords records(qint64 cursor, qint64 version)
{
    // The version never falls below the cursor: records(5) and records(5, 3) both get 5, while
    // records(5, 9) keeps 9.
    return {
        .currency = u"EUR"_s,
        .currency_exponent = 2,
        .timezone = u"Europe/Berlin"_s,
        .local_date = u"2024-03-05"_s,
        .today_minor = 12'345,
        .order_count = 3,
        .today_count = std::nullopt,
        .version = std::max(version, cursor),
        .cursor = cursor,
        .dirty = 0,
        .count_exact = 1,
        .seed_status = u"complete"_s,
    };
}

NativeSnapshot snapshot(qint64 cursor, qint64 generation, qint64 privacyEpoch, qint64 version,
                        QList<NativeEvent> latest)
{
    // The as_of time is fixed and does not follow the times of the events passed in.
    return {
        .records = records(cursor, version),
        .generation = generation,
        .privacy_epoch = privacyEpoch,
        .cursor = cursor,
        .as_of = 1'700'000'000'000,
        .latest = std::move(latest),
    };
}

NativeCachedState state(qint64 cursor, const QList<NativeEvent>& events, qint64 generation,
                        qint64 privacyEpoch)
{
    // The events go only into the state's own list; the snapshot's latest list stays empty, and
    // its records take the cursor as their version.
    NativeCachedState result{snapshot(cursor, generation, privacyEpoch), cursor, {}};
    for (const NativeEvent& event : events)
        result.events.append({event, false});
    return result;
}

NativeScope scope()
{
    return {u"workspace-1"_s, u"connection-1"_s};
}

NativeFrame readyFrame(qint64 cursor, qint64 connectedAt, qint64 generation, qint64 privacyEpoch,
                       qint64 recordVersion)
{
    // The values are positional: protocol, generation, privacy epoch, cursor, record version.
    // Swapping two of them would still compile.
    NativeFrame frame{u"ready"_s, 1, generation, privacyEpoch, cursor, std::max(recordVersion, cursor)};
    frame.subscription_id = u"subscription-1"_s;
    frame.connected_at = connectedAt;
    frame.expires_at = connectedAt + NativeFrame::maxLifetimeMs;
    return frame;
}

NativeFrame eventFrame(const NativeEvent& event, bool live, qint64 generation, qint64 privacyEpoch)
{
    // The event's cursor serves as the record version too, and of the event's other fields only
    // the id travels in the frame.
    NativeFrame frame{u"event"_s, 1, generation, privacyEpoch, event.cursor, event.cursor};
    frame.event_id = event.event_id;
    frame.live = live;
    return frame;
}

NativeFrame recordsFrame(qint64 cursor, qint64 recordVersion, qint64 generation, qint64 privacyEpoch)
{
    // The version is passed on as given, not raised to the cursor as in readyFrame().
    return {u"records"_s, 1, generation, privacyEpoch, cursor, recordVersion};
}

QJsonObject frameJson(const NativeFrame& frame)
{
    QJsonObject object{
        {"kind"_L1, frame.kind},
        {"protocol"_L1, frame.protocol},
        {"generation"_L1, frame.generation},
        {"privacy_epoch"_L1, frame.privacy_epoch},
        {"cursor"_L1, frame.cursor},
        {"record_version"_L1, frame.record_version},
    };
    // A records frame ends with the six keys above, an event frame with eight and a ready frame
    // with nine.
    json::insertOptional(object, "subscription_id"_L1, frame.subscription_id);
    json::insertOptional(object, "connected_at"_L1, frame.connected_at);
    json::insertOptional(object, "expires_at"_L1, frame.expires_at);
    json::insertOptional(object, "event_id"_L1, frame.event_id);
    json::insertOptional(object, "live"_L1, frame.live);
    return object;
}

} // namespace trelbo::samples
