#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// One message of the realtime socket: "ready" opens a connection, "event" announces one event of
// the stream, "records" announces a new version of the counters. Only decoded, never encoded.
struct NativeFrame {
    QString kind;
    qint64 protocol = 0;        // must be 1
    qint64 generation = 0;
    qint64 privacy_epoch = 0;
    qint64 cursor = 0;
    qint64 record_version = 0;
    std::optional<QString> subscription_id = {}; // ready
    std::optional<qint64> connected_at = {};     // ready, Unix ms
    std::optional<qint64> expires_at = {};       // ready, Unix ms
    std::optional<QString> event_id = {};        // event
    std::optional<bool> live = {};               // event

    // The longest life of one connection: fifteen minutes.
    static constexpr qint64 maxLifetimeMs = 900'000;

    // Refuses the whole frame on its first broken rule with NativeFailure::invalidResponse. The
    // optional fields are looked at only in the kind they belong to.
    void validate() const;

    static NativeFrame fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
