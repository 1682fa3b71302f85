#pragma once

#include "service/native_cached_state.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

namespace trelbo {

// The whole content of one alert cache file.
struct NativeCacheSlot {
    QString key;        // the cache key of the account and store connection, 64 hex digits
    qint64 revision = 0; // 0 for the first write, then the previous revision plus one
    // Absent in a tombstone: a slot written by a purge that keeps the revision count going.
    std::optional<NativeCachedState> state = {};

    // The file's text: compact UTF-8 JSON, without a "state" key for a tombstone. The same bytes
    // as the text of toJson(), written directly.
    QByteArray encoded() const;

    // Where the text of each of state->events lies in an encoded file: offset and size.
    using EventSpans = QList<std::pair<qsizetype, qsizetype>>;
    // The same bytes as encoded(), taking the text of events[i] from reuse(i) where it gives one
    // (the text an equal event has in an earlier file) instead of writing it again; `spans`
    // receives where each event's text lies.
    QByteArray encoded(const std::function<QByteArrayView(qsizetype)>& reuse, EventSpans& spans) const;
    // Reads a file's text. A missing or null "state" is none; a missing "key" or "revision", a
    // missing required field inside the state, or any value of the wrong type throws DecodeError.
    static NativeCacheSlot decode(QByteArrayView bytes);

    QJsonObject toJson() const;
    static NativeCacheSlot fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
