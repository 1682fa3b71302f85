#pragma once

#include "service/native_cached_state.h"
#include "service/native_event.h"
#include "service/native_frame.h"
#include "service/native_records.h"
#include "service/native_scope.h"
#include "service/native_snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

// Valid wire records for tests, each built from the few values a test cares about. Every record
// passes its validation as built; tests break one field at a time.
namespace trelbo::samples {

inline constexpr qint64 week = NativeEvent::lifetimeMs;

// A distinct valid event_id for each seed.
QString eventId(qint64 seed);

// A "created" event of 2500 minor units of EUR; its id comes from `seed`, or from the cursor when
// the seed is 0.
NativeEvent event(qint64 cursor, qint64 occurredAt, qint64 seed = 0);

// The counters at `cursor`, at `version` (the cursor when below it).
NativeRecords records(qint64 cursor, qint64 version = -1);

// A snapshot of generation and privacy epoch at `cursor` with its records at `version`.
NativeSnapshot snapshot(qint64 cursor, qint64 generation = 1, qint64 privacyEpoch = 0,
                        qint64 version = -1, QList<NativeEvent> latest = {});

// A state of that snapshot, caught up to `cursor`, holding `events` none notified.
NativeCachedState state(qint64 cursor, const QList<NativeEvent>& events = {}, qint64 generation = 1,
                        qint64 privacyEpoch = 0);

NativeScope scope();

// Realtime frames of generation and privacy epoch. A ready frame lives from `connectedAt` for
// fifteen minutes.
NativeFrame readyFrame(qint64 cursor, qint64 connectedAt, qint64 generation = 1, qint64 privacyEpoch = 0,
                       qint64 recordVersion = -1);
NativeFrame eventFrame(const NativeEvent& event, bool live = true, qint64 generation = 1,
                       qint64 privacyEpoch = 0);
NativeFrame recordsFrame(qint64 cursor, qint64 recordVersion, qint64 generation = 1, qint64 privacyEpoch = 0);

// A frame as the service sends it: every field under its wire key, absent optional fields left
// out. The program only decodes frames; tests send them.
QJsonObject frameJson(const NativeFrame& frame);

} // namespace trelbo::samples
