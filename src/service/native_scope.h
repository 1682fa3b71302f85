#pragma once

#include <QJsonObject>
#include <QString>

namespace trelbo {

// The paired store connection: the service's workspace and the connection within it. Names the
// store in every data call, the heartbeat and the alert cache key.
struct NativeScope {
    QString workspace_id;
    QString connection_id;

    bool operator==(const NativeScope&) const = default;

    // Each id is 1 to 128 of A–Z, a–z, 0–9, "_" and "-"; otherwise NativeFailure::invalidResponse.
    void validate() const;

    // {"workspace_id", "connection_id"}: the base of every data call's body.
    QJsonObject body() const { return toJson(); }

    QJsonObject toJson() const;
    static NativeScope fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
