#pragma once

#include "model/order.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace trelbo {

// One order event of the store as the service sends it. Every key is required.
struct NativeEvent {
    QString event_id;        // 64 of 0–9 and a–f
    qint64 cursor = 0;       // position in the store's event stream, from 1
    QString kind;            // "created" or "adjusted"
    qint64 amount_minor = 0; // in minor units of currency
    QString currency;
    qint64 occurred_at = 0;  // Unix ms
    qint64 expires_at = 0;   // always occurred_at + seven days
    QString display_label;   // always "Order received"
    bool silent = true;      // always true

    bool operator==(const NativeEvent&) const = default;

    // How long the service keeps an event: seven days.
    static constexpr qint64 lifetimeMs = 604'800'000;

    // Refuses the whole event on its first broken rule with NativeFailure::invalidResponse.
    void validate() const;

    // The order an alert shows: the amount in major units of `exponent` digits, created at
    // occurred_at, with the standard title. The kind does not matter here.
    Order order(qint64 exponent) const;

    QJsonObject toJson() const;
    static NativeEvent fromJson(const QJsonObject& object); // throws DecodeError
};

} // namespace trelbo
