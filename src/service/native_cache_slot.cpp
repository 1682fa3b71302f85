/*
 * Turns one cache slot into JSON text and back. Encoding passes one json::Writer down through
 * nested write() overloads, from the slot to its state, then to the events and the snapshot, so
 * the text grows in a single buffer. Decoding parses the text into a QJsonObject first. A caller
 * that still holds an earlier file can supply the text of unchanged events, and the spans it gets
 * back locate each event in the new text for the next round.
 */
#include "service/native_cache_slot.h"

#include "service/strict_json.h"

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// The writers below give the bytes jsonText(toJson()) gives, each object's keys in ascending
// order, without building the JSON objects: a file of 500 events is written on every commit.

void write(json::Writer& out, const NativeRecords& records)
{
    // The calls themselves set the key order, so a new field must go in at its sorted place. A key
    // that is a prefix of another comes first: "currency", then "currency_exponent", then
    // "cursor".
    out.beginObject();
    out.key("count_exact"_L1);
    out.integer(records.count_exact);
    out.key("currency"_L1);
    out.text(records.currency);
    out.key("currency_exponent"_L1);
    out.integer(records.currency_exponent);
    out.key("cursor"_L1);
    out.integer(records.cursor);
    out.key("dirty"_L1);
    out.integer(records.dirty);
    out.key("local_date"_L1);
    out.text(records.local_date);
    out.key("order_count"_L1);
    out.integer(records.order_count);
    out.key("seed_status"_L1);
    out.text(records.seed_status);
    out.key("timezone"_L1);
    out.text(records.timezone);
    // An absent count leaves the key out; it is not written as null.
    if (records.today_count) {
        out.key("today_count"_L1);
        out.integer(*records.today_count);
    }
    out.key("today_minor"_L1);
    out.integer(records.today_minor);
    out.key("version"_L1);
    out.integer(records.version);
    out.endObject();
}

void write(json::Writer& out, const NativeEvent& event)
{
    out.beginObject();
    out.key("amount_minor"_L1);
    out.integer(event.amount_minor);
    out.key("currency"_L1);
    out.text(event.currency);
    out.key("cursor"_L1);
    out.integer(event.cursor);
    out.key("display_label"_L1);
    out.text(event.display_label);
    out.key("event_id"_L1);
    out.text(event.event_id);
    out.key("expires_at"_L1);
    out.integer(event.expires_at);
    out.key("kind"_L1);
    out.text(event.kind);
    out.key("occurred_at"_L1);
    out.integer(event.occurred_at);
    out.key("silent"_L1);
    out.boolean(event.silent);
    out.endObject();
}

void write(json::Writer& out, const NativeSnapshot& snapshot)
{
    out.beginObject();
    out.key("as_of"_L1);
    out.integer(snapshot.as_of);
    out.key("cursor"_L1);
    out.integer(snapshot.cursor);
    out.key("generation"_L1);
    out.integer(snapshot.generation);
    out.key("latest"_L1);
    out.beginArray();
    // After prune() this list is empty and the value is [].
    for (const NativeEvent& event : snapshot.latest)
        write(out, event);
    out.endArray();
    out.key("privacy_epoch"_L1);
    out.integer(snapshot.privacy_epoch);
    out.key("records"_L1);
    write(out, snapshot.records);
    out.endObject();
}

using Reuse = std::function<QByteArrayView(qsizetype)>;

void write(json::Writer& out, const NativeCachedState& state, const Reuse& reuse,
           NativeCacheSlot::EventSpans* spans)
{
    out.beginObject();
    out.key("cursor"_L1);
    out.integer(state.cursor);
    out.key("events"_L1);
    out.beginArray();
    for (qsizetype i = 0; i < state.events.size(); ++i) {
        const QByteArrayView earlier = reuse ? reuse(i) : QByteArrayView();
        // The comma before the event is not part of its text.
        const qsizetype start = out.size() + (i > 0 ? 1 : 0);
        // An empty view means there is no earlier text, so the event is written afresh. Reused
        // text is not compared with events[i]: it must be the whole object, including the current
        // notified flag, or the file would keep the old flag.
        if (!earlier.isEmpty()) {
            out.raw(earlier);
        } else {
            const NativeCachedEvent& event = state.events[i];
            out.beginObject();
            out.key("notified"_L1);
            out.boolean(event.notified);
            out.key("value"_L1);
            write(out, event.value);
            out.endObject();
        }
        // Offsets count from the first byte of the file. If the text is 400 bytes long before the
        // second event and 680 after it, the span is {401, 279}.
        if (spans)
            spans->append({start, out.size() - start});
    }
    out.endArray();
    out.key("snapshot"_L1);
    write(out, state.snapshot);
    out.endObject();
}

QByteArray encode(const NativeCacheSlot& slot, const Reuse& reuse, NativeCacheSlot::EventSpans* spans)
{
    // About 280 bytes an event; the rest fits in a kilobyte.
    const qsizetype events = slot.state ? slot.state->events.size() + slot.state->snapshot.latest.size() : 0;
    // For 500 events and an empty latest list this asks for 161,024 bytes.
    json::Writer out(1'024 + 320 * events);
    out.beginObject();
    out.key("key"_L1);
    out.text(slot.key);
    out.key("revision"_L1);
    out.integer(slot.revision);
    // A tombstone skips the events, so its spans stay empty.
    if (slot.state) {
        out.key("state"_L1);
        write(out, *slot.state, reuse, spans);
    }
    out.endObject();
    return out.take();
}

} // namespace

QByteArray NativeCacheSlot::encoded() const
{
    return encode(*this, {}, nullptr);
}

QByteArray NativeCacheSlot::encoded(const std::function<QByteArrayView(qsizetype)>& reuse, EventSpans& spans) const
{
    // The writer only appends spans, so those of an earlier call must go first. This happens
    // before reuse is called: reuse must not look up its offsets in this same list.
    spans.clear();
    spans.reserve(state ? state->events.size() : 0);
    return encode(*this, reuse, &spans);
}

NativeCacheSlot NativeCacheSlot::decode(QByteArrayView bytes)
{
    return json::decode<NativeCacheSlot>(parseJson(bytes));
}

QJsonObject NativeCacheSlot::toJson() const
{
    // QJsonObject sorts its keys, so the order here is free, unlike in the writers. A field added
    // here needs its line there too.
    QJsonObject object{{"key"_L1, key}, {"revision"_L1, revision}};
    json::insertOptional(object, "state"_L1, state);
    return object;
}

NativeCacheSlot NativeCacheSlot::fromJson(const QJsonObject& object)
{
    // The values fill the struct by position, in the order its members are declared.
    return {
        json::required<QString>(object, "key"_L1),
        json::required<qint64>(object, "revision"_L1),
        json::optional<NativeCachedState>(object, "state"_L1),
    };
}

} // namespace trelbo
