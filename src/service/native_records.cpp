/*
 * Carries the day's counters between JSON and memory, checks them, and derives the status line and
 * the money divisor. Decoding tests only the presence and type of fields, so values from outside
 * need validate before the ranges can be relied on. The snapshot runs that check as part of its
 * own, then uses the divisor to present the total.
 */
#include "service/native_records.h"

#include "model/texts.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace trelbo {

void NativeRecords::validate() const
{
    using namespace wire;
    require(isCurrencyCode(currency));
    // These bounds keep the divisor between 1 and 10000.
    require(currency_exponent >= 0 && currency_exponent <= 4);
    require(storeTimeZone(timezone).has_value());
    require(isLocalDate(local_date));
    require((dirty == 0 || dirty == 1) && (count_exact == 0 || count_exact == 1));
    require(seed_status == u"pending" || seed_status == u"partial" || seed_status == u"complete");
    require(order_count >= 0);
    // Version is at least cursor, so the upper limit put on version below holds for cursor too.
    require(cursor >= 0 && version >= cursor);
    require(!today_count || *today_count >= 0);
    require(isSafeMagnitude(today_minor) && isSafeCount(order_count) && isSafeCount(version)
            && (!today_count || isSafeCount(*today_count)));
}

QString NativeRecords::connectionMessage() const
{
    // Tested first, so a dirty day reads as checking even when its counts are exact and its seed
    // is complete.
    if (dirty == 1)
        return texts::connectedChecking.toString();
    // Both conditions are needed: exact counts with a "partial" seed still give the partial
    // message.
    if (count_exact != 0 && seed_status == u"complete")
        return texts::connectedLive.toString();
    return texts::connectedPartial.toString();
}

double minorUnitDivisor(qint64 exponent)
{
    // Exponent 2 gives 100, so 12345 minor units are 123.45; exponent 0 gives 1 and leaves amounts
    // whole.
    return std::pow(10.0, double(exponent));
}

double NativeRecords::divisor() const
{
    return minorUnitDivisor(currency_exponent);
}

QJsonObject NativeRecords::toJson() const
{
    QJsonObject object{
        {"currency"_L1, currency},
        {"currency_exponent"_L1, currency_exponent},
        {"timezone"_L1, timezone},
        {"local_date"_L1, local_date},
        {"today_minor"_L1, today_minor},
        {"order_count"_L1, order_count},
        {"version"_L1, version},
        {"cursor"_L1, cursor},
        {"dirty"_L1, dirty},
        {"count_exact"_L1, count_exact},
        {"seed_status"_L1, seed_status},
    };
    json::insertOptional(object, "today_count"_L1, today_count);
    return object;
}

NativeRecords NativeRecords::fromJson(const QJsonObject& object)
{
    // The values fill the members by position, so this order must follow the declaration.
    // Neighbouring qint64 fields swapped by mistake would still compile.
    return {
        json::required<QString>(object, "currency"_L1),
        json::required<qint64>(object, "currency_exponent"_L1),
        json::required<QString>(object, "timezone"_L1),
        json::required<QString>(object, "local_date"_L1),
        json::required<qint64>(object, "today_minor"_L1),
        json::required<qint64>(object, "order_count"_L1),
        json::optional<qint64>(object, "today_count"_L1),
        json::required<qint64>(object, "version"_L1),
        json::required<qint64>(object, "cursor"_L1),
        json::required<qint64>(object, "dirty"_L1),
        json::required<qint64>(object, "count_exact"_L1),
        json::required<QString>(object, "seed_status"_L1),
    };
}

} // namespace trelbo
