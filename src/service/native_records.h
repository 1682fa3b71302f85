#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// The store's sales counters for its current day, as the service sends them inside every snapshot.
struct NativeRecords {
    QString currency;               // three letters A–Z
    qint64 currency_exponent = 0;   // minor-unit digits, 0 to 4
    QString timezone;               // the store's time-zone id
    QString local_date;             // the store's day there, "YYYY-MM-DD" (the form only)
    qint64 today_minor = 0;         // today's sales in minor units; may be negative
    qint64 order_count = 0;         // shown when today_count is absent
    std::optional<qint64> today_count;
    qint64 version = 0;             // from cursor up
    qint64 cursor = 0;              // the event cursor the counters include
    qint64 dirty = 0;               // 1 while the service still checks the day's sales
    qint64 count_exact = 0;         // 1 when the counts are exact
    QString seed_status;            // "pending", "partial" or "complete"

    bool operator==(const NativeRecords&) const = default;

    // Refuses the whole record on its first broken rule with NativeFailure::invalidResponse.
    void validate() const;

    // The account's status line while connected.
    QString connectionMessage() const;

    // Minor units in one major unit: 10 to the power of currency_exponent.
    double divisor() const;

    QJsonObject toJson() const;                           // an absent today_count is left out
    static NativeRecords fromJson(const QJsonObject& object); // throws DecodeError
};

// 10 to the power of a currency exponent, as a double.
double minorUnitDivisor(qint64 exponent);

} // namespace trelbo
