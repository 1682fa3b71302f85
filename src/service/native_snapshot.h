#pragma once

#include "model/order.h"
#include "service/native_event.h"
#include "service/native_records.h"

#include <QJsonObject>
#include <QList>
#include <QtGlobal>

namespace trelbo {

// The store's counters at one cursor, with the event stream's generation and privacy epoch and its
// newest few events. Every key is required.
struct NativeSnapshot {
    NativeRecords records;
    qint64 generation = 0;      // from 1
    qint64 privacy_epoch = 0;   // from 0
    qint64 cursor = 0;          // equals records.cursor
    qint64 as_of = 0;           // when the service took it, Unix ms
    QList<NativeEvent> latest;  // at most five, emptied when the alert cache prunes

    bool operator==(const NativeSnapshot&) const = default;

    static constexpr qsizetype maxLatest = 5;

    // Refuses the whole snapshot on its first broken rule with NativeFailure::invalidResponse,
    // the rules of its records and events included.
    void validate() const;

    // The day as the island shows it, from these counters and the given events (the cached ones;
    // `latest` is not used): the five newest unexpired "created" events at `now` (Unix ms),
    // highest cursor first.
    Snapshot presentation(const QList<NativeEvent>& events, qint64 now) const;

    QJsonObject toJson() const;
    static NativeSnapshot fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
