#pragma once

#include "service/native_event.h"
#include "service/native_snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// One page of missed events. With `reset` it restarts the cache from `snapshot`; without it, it
// continues the cached events. It has no check of its own: the delivery holds it against the
// connection and the cache. Only decoded, never encoded.
struct NativeReplay {
    bool reset = false;
    std::optional<NativeSnapshot> snapshot = {};
    std::optional<qint64> generation = {};
    std::optional<qint64> privacy_epoch = {};
    std::optional<qint64> high_water = {};    // the cursor the request asked to reach
    std::optional<qint64> next_cursor = {};   // where the cache stands once the page is applied
    std::optional<bool> has_more = {};
    std::optional<QList<NativeEvent>> events = {}; // oldest first

    static NativeReplay fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
