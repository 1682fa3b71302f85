#pragma once

#include "service/native_event.h"
#include "service/native_snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QtGlobal>

namespace trelbo {

// One order event as the alert cache keeps it.
struct NativeCachedEvent {
    NativeEvent value;
    // Set, and committed, by the delivery that claims the event's alert before it raises it; an
    // event whose flag is set never alerts again.
    bool notified = false;

    bool operator==(const NativeCachedEvent&) const = default;

    QJsonObject toJson() const;
    static NativeCachedEvent fromJson(const QJsonObject& object); // throws DecodeError
};

// What the cache holds for one account and store connection: the latest snapshot, the cursor up
// to which the service's events have been taken in, and the recent events.
struct NativeCachedState {
    NativeSnapshot snapshot;
    qint64 cursor = 0;
    QList<NativeCachedEvent> events; // after prune(): ascending cursor, at most maxEvents

    bool operator==(const NativeCachedState&) const = default;

    static constexpr qsizetype maxEvents = 500;

    // Drops the events that expire at or before `now` (Unix ms), sorts the rest by cursor (stable:
    // equal cursors keep their order), keeps the newest maxEvents and empties snapshot.latest.
    // Never changes a notified flag, the snapshot's other fields or the cursor.
    void prune(qint64 now);

    // A state that starts from a snapshot: its cursor and its latest events, none notified.
    static NativeCachedState fromSnapshot(const NativeSnapshot& snapshot);

    QJsonObject toJson() const;
    static NativeCachedState fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
