/*
 * Decodes one order event from JSON, checks it against the protocol's rules, and maps it to the
 * order that an alert shows. fromJson() checks only what json::required does, and neither it nor
 * order() calls validate(), so a caller has to validate between decoding and use. toJson() writes
 * the same keys that fromJson() reads.
 */
#include "service/native_event.h"

#include "model/money.h"
#include "model/texts.h"
#include "service/native_records.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"


using namespace Qt::StringLiterals;

namespace trelbo {

void NativeEvent::validate() const
{
    using namespace wire;
    require(isEventId(event_id));
    require(cursor > 0);
    require(kind == u"created" || kind == u"adjusted");
    // The label is protocol text of the service, not ours to show.
    require(display_label == u"Order received" && silent);
    require(isCurrencyCode(currency));
    // Bounded first, so that adding the lifetime cannot overflow.
    require(occurred_at >= 0 && occurred_at < maxSafeInteger + 1 - lifetimeMs);
    // The two times must agree exactly: an event at 1'000 has to expire at 604'801'000, not a
    // millisecond off.
    require(expires_at == occurred_at + lifetimeMs);
    require(isSafeMagnitude(amount_minor));
}

Order NativeEvent::order(qint64 exponent) const
{
    // With a divisor of 100, 1999 minor units become 19.99; converting to double first keeps the
    // fraction whatever type the divisor has.
    const double amount = double(amount_minor) / minorUnitDivisor(exponent);
    // The event carries no customer name, place or item count, so these get empty texts and a
    // fixed 1.
    return Order{
        .id = event_id,
        .name = QString(),
        .created = QDateTime::fromMSecsSinceEpoch(occurred_at, Qt::UTC),
        .amount = amount,
        .currency = currency,
        .alertAmount = money(amount, currency),
        .alertValue = amount,
        .alertCurrency = currency,
        .title = texts::orderReceived.toString(),
        .imageURL = std::nullopt,
        .place = QString(),
        .test = false,
        .cancelled = false,
        .items = 1,
    };
}

QJsonObject NativeEvent::toJson() const
{
    return {
        {"event_id"_L1, event_id},
        {"cursor"_L1, cursor},
        {"kind"_L1, kind},
        {"amount_minor"_L1, amount_minor},
        {"currency"_L1, currency},
        {"occurred_at"_L1, occurred_at},
        {"expires_at"_L1, expires_at},
        {"display_label"_L1, display_label},
        {"silent"_L1, silent},
    };
}

NativeEvent NativeEvent::fromJson(const QJsonObject& object)
{
    // The values fill the fields by position, so this order must match the struct's declaration;
    // swapping two qint64 entries would still compile.
    return {
        json::required<QString>(object, "event_id"_L1),
        json::required<qint64>(object, "cursor"_L1),
        json::required<QString>(object, "kind"_L1),
        json::required<qint64>(object, "amount_minor"_L1),
        json::required<QString>(object, "currency"_L1),
        json::required<qint64>(object, "occurred_at"_L1),
        json::required<qint64>(object, "expires_at"_L1),
        json::required<QString>(object, "display_label"_L1),
        json::required<bool>(object, "silent"_L1),
    };
}

} // namespace trelbo
