/*
 * Checks a snapshot as one consistent unit and turns its counters, with a separate list of events,
 * into what the island shows. Decoding does not validate, so that call must come before the values
 * are relied on. Presentation filters the events, orders them, cuts the list and only then
 * converts the survivors into orders.
 */
#include "service/native_snapshot.h"

#include "model/texts.h"
#include "service/strict_json.h"
#include "service/wire_rules.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace trelbo {

void NativeSnapshot::validate() const
{
    using namespace wire;
    records.validate();
    require(generation > 0 && privacy_epoch >= 0);
    require(cursor == records.cursor);
    require(as_of >= 0);
    require(latest.size() <= maxLatest);
    // The set drops repeated ids, so five events with one id used twice leave four entries and the
    // sizes differ.
    QSet<QString> ids;
    for (const NativeEvent& event : latest)
        ids.insert(event.event_id);
    require(ids.size() == latest.size());
    // An event beyond the snapshot's cursor, or in another currency, would contradict the counters
    // it comes with.
    for (const NativeEvent& event : latest)
        require(event.cursor <= cursor && event.currency == records.currency);
    for (const NativeEvent& event : latest)
        event.validate();
}

Snapshot NativeSnapshot::presentation(const QList<NativeEvent>& events, qint64 now) const
{
    // Pointers into the caller's list avoid copying events; they are used only within this call.
    QList<const NativeEvent*> shown;
    for (const NativeEvent& event : events) {
        // The comparison is strict, so an event expiring exactly at now is already left out.
        if (event.kind == u"created" && event.expires_at > now)
            shown.append(&event);
    }
    // Stable, so events with equal cursors keep their order in the given list.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const NativeEvent* a, const NativeEvent* b) { return a->cursor > b->cursor; });
    // The minimum keeps resize from growing a short list with null pointers, which the loop below
    // would dereference.
    shown.resize(std::min(shown.size(), maxLatest));

    QList<Order> recent;
    recent.reserve(shown.size());
    for (const NativeEvent* event : shown)
        recent.append(event->order(records.currency_exponent));

    // A today_count of 0 is present and therefore shown; order_count steps in only when it is
    // absent.
    return Snapshot{
        .shopName = texts::yourStore.toString(),
        .currency = records.currency,
        .count = records.today_count.value_or(records.order_count),
        .total = double(records.today_minor) / records.divisor(),
        .today = {},
        .recent = recent,
        .cityHidden = false,
        .stats = DayStats::empty(),
        .timeZone = wire::storeTimeZone(records.timezone).value_or(QTimeZone::utc()),
        .bestDay = std::nullopt,
        .typicalDay = std::nullopt,
    };
}

QJsonObject NativeSnapshot::toJson() const
{
    return {
        {"records"_L1, records.toJson()},
        {"generation"_L1, generation},
        {"privacy_epoch"_L1, privacy_epoch},
        {"cursor"_L1, cursor},
        {"as_of"_L1, as_of},
        {"latest"_L1, json::encode(latest)},
    };
}

NativeSnapshot NativeSnapshot::fromJson(const QJsonObject& object)
{
    // Filled by position, with four integers in a row whose order must match the declaration.
    return {
        json::required<NativeRecords>(object, "records"_L1),
        json::required<qint64>(object, "generation"_L1),
        json::required<qint64>(object, "privacy_epoch"_L1),
        json::required<qint64>(object, "cursor"_L1),
        json::required<qint64>(object, "as_of"_L1),
        json::required<QList<NativeEvent>>(object, "latest"_L1),
    };
}

} // namespace trelbo
