/*
 * Builds, prunes and converts the cached state. A state made from a snapshot starts with that
 * snapshot's events, and prune() later bounds the list and puts it in cursor order. The JSON
 * functions carry the fields over as they are, so reading a state neither sorts nor trims it.
 */
#include "service/native_cached_state.h"

#include "service/strict_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace trelbo {

QJsonObject NativeCachedEvent::toJson() const
{
    return {{"value"_L1, value.toJson()}, {"notified"_L1, notified}};
}

NativeCachedEvent NativeCachedEvent::fromJson(const QJsonObject& object)
{
    return {
        json::required<NativeEvent>(object, "value"_L1),
        json::required<bool>(object, "notified"_L1),
    };
}

void NativeCachedState::prune(qint64 now)
{
    // Each step changes the list only when it has something to do: a list shared with another
    // copy of the state (the cache's, the delivery's) is then never copied.
    const auto expired = [now](const NativeCachedEvent& event) { return event.value.expires_at <= now; };
    if (std::any_of(events.cbegin(), events.cend(), expired))
        events.removeIf(expired);
    const auto byCursor = [](const NativeCachedEvent& a, const NativeCachedEvent& b) {
        return a.value.cursor < b.value.cursor;
    };
    if (!std::is_sorted(events.cbegin(), events.cend(), byCursor))
        std::stable_sort(events.begin(), events.end(), byCursor);
    // The cut takes events from the front, so it needs the sorted order to drop the lowest
    // cursors: of 503 events, the first 3 go. Expired events are gone by now and take no place
    // from live ones.
    if (events.size() > maxEvents)
        events.remove(0, events.size() - maxEvents);
    if (!snapshot.latest.isEmpty())
        snapshot.latest.clear();
}

NativeCachedState NativeCachedState::fromSnapshot(const NativeSnapshot& snapshot)
{
    // The copied snapshot still holds its latest list, so those events are in the state twice
    // until prune() empties it.
    NativeCachedState state{snapshot, snapshot.cursor, {}};
    state.events.reserve(snapshot.latest.size());
    for (const NativeEvent& event : snapshot.latest)
        state.events.append({event, false});
    return state;
}

QJsonObject NativeCachedState::toJson() const
{
    return {
        {"snapshot"_L1, snapshot.toJson()},
        {"cursor"_L1, cursor},
        {"events"_L1, json::encode(events)},
    };
}

NativeCachedState NativeCachedState::fromJson(const QJsonObject& object)
{
    return {
        json::required<NativeSnapshot>(object, "snapshot"_L1),
        json::required<qint64>(object, "cursor"_L1),
        json::required<QList<NativeCachedEvent>>(object, "events"_L1),
    };
}

} // namespace trelbo
