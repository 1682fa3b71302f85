/*
 * Checks how the JSON records of the service decode, validate and encode again. Builder functions
 * return complete valid documents, and a case changes a copy of one through a map from key path to
 * new value before sorting the result into valid, invalid or undecodable. The same path notation
 * serves the edits, the walk that derives cases from the documents' own fields, and the paths
 * expected in decode errors. The numbers in the builders depend on one another and on the rows, so
 * changing one can turn a case that tests one rule into a case that breaks two.
 */
#include "service/native_failure.h"
#include "service/native_frame.h"
#include "service/native_helpers.h"
#include "service/native_replay.h"
#include "service/native_scope.h"
#include "service/native_session.h"
#include "service/native_snapshot.h"
#include "service/strict_json.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// The two failures are kept apart on purpose: undecodable means a key is missing or holds the
// wrong JSON type, invalid means decoding succeeded but a rule on the values was broken. The
// tables carry these as int.
enum Outcome { valid, invalid, undecodable };

// 2^53 - 1, the top of the range in which a double holds each integer without sharing it with a
// neighbour. The integer bounds in the rows sit at this value and one past it.
constexpr qint64 maxSafe = 9'007'199'254'740'991;
// Seven days in milliseconds. An event has to expire exactly this long after it occurred; one
// millisecond either way is invalid.
constexpr qint64 week = 604'800'000;
constexpr qint64 occurred = 1'700'000'000'000;
// The extremes lie far outside the allowed range, yet still have to decode. Negating the lowest,
// or subtracting across the two, overflows qint64.
constexpr qint64 lowest = std::numeric_limits<qint64>::min();
constexpr qint64 highest = std::numeric_limits<qint64>::max();
// Removes the key at a path when given as its new value.
const QString absent = u"<absent>"_s;

// A seed maps to the same id each time, so a row can make a duplicate by reusing one: eventId(1)
// written into the second event of the snapshot collides with its first event.
QString eventId(int seed)
{
    return nativeDigest(QString::number(seed));
}

// The cursor and seed vary independently, so position and identity can be broken separately.
// Label, silent flag and the one-week expiry are fixed by the rules, so they are the same in each
// event.
QJsonObject eventJson(qint64 cursor, int seed)
{
    return {{"event_id"_L1, eventId(seed)},  {"cursor"_L1, cursor},
            {"kind"_L1, u"created"_s},       {"amount_minor"_L1, qint64(2'500)},
            {"currency"_L1, u"EUR"_s},       {"occurred_at"_L1, occurred},
            {"expires_at"_L1, occurred + week}, {"display_label"_L1, u"Order received"_s},
            {"silent"_L1, true}};
}

// The cursor, 10, sits below the version, 12, leaving room for rows that raise it to the limit at
// 12 and past it at 13. The flags dirty and count_exact are the numbers 0 and 1 here, not JSON
// booleans.
QJsonObject recordsJson()
{
    return {{"currency"_L1, u"EUR"_s},          {"currency_exponent"_L1, 2},
            {"timezone"_L1, u"Europe/Berlin"_s}, {"local_date"_L1, u"2024-03-05"_s},
            {"today_minor"_L1, 12'345},          {"order_count"_L1, 3},
            {"today_count"_L1, 4},               {"version"_L1, 12},
            {"cursor"_L1, 10},                   {"dirty"_L1, 0},
            {"count_exact"_L1, 1},               {"seed_status"_L1, u"complete"_s}};
}

// The parts have to agree: the snapshot cursor equals the one in the records, the latest events
// reach that cursor but do not pass it, they share the records' currency, and their ids differ.
QJsonObject snapshotJson()
{
    return {{"records"_L1, recordsJson()}, {"generation"_L1, 3},
            {"privacy_epoch"_L1, 1},       {"cursor"_L1, 10},
            {"as_of"_L1, occurred},        {"latest"_L1, QJsonArray{eventJson(9, 1), eventJson(10, 2)}}};
}

// The kinds share six fields, and ready and event add their own. A records frame gets no extras,
// which lets rows show that such a frame tolerates the event fields.
QJsonObject frameJson(const QString& kind)
{
    QJsonObject frame{{"kind"_L1, kind}, {"protocol"_L1, 1},      {"generation"_L1, 3},
                      {"privacy_epoch"_L1, 1}, {"cursor"_L1, 10}, {"record_version"_L1, 12}};
    if (kind == u"ready") {
        frame.insert("subscription_id"_L1, u"sub-1"_s);
        frame.insert("connected_at"_L1, occurred);
        // 900,000 ms is the longest life a ready frame may have, so the unchanged frame already
        // sits on the limit and one more millisecond breaks it.
        frame.insert("expires_at"_L1, occurred + 900'000);
    } else if (kind == u"event") {
        frame.insert("event_id"_L1, eventId(11));
        frame.insert("live"_L1, true);
    }
    return frame;
}

QJsonObject sessionJson()
{
    // The expiry counts seconds from the start of 2001, with a fraction. A quarter of a second is
    // exact in binary, so this document can be compared for equality after a round trip.
    return {{"origin"_L1, u"https://api.trelbo.test"_s},
            {"token"_L1, u"token-1"_s},
            {"userId"_L1, u"user-1"_s},
            {"expiresAt"_L1, 750'000'000.25},
            {"scope"_L1, QJsonObject{{"workspace_id"_L1, u"ws_1"_s}, {"connection_id"_L1, u"conn-1"_s}}},
            {"shopDomain"_L1, u"shop.myshopify.com"_s},
            {"email"_L1, u"owner@shop.test"_s}};
}

// These names select both the base document and the decoder, and the generated tables loop over
// them. A new name needs a branch in base(), and one in decodeAndValidate() unless its suffix or
// the final else already covers it.
const QStringList types = {u"scope"_s, u"session"_s,      u"records"_s,     u"event"_s,
                           u"snapshot"_s, u"readyFrame"_s, u"eventFrame"_s, u"recordsFrame"_s,
                           u"page"_s,     u"resetPage"_s};

QJsonObject base(const QString& type)
{
    // Taken from inside the session document, so the scope tested alone and the scope nested in a
    // session cannot drift apart.
    if (type == u"scope")
        return sessionJson().value("scope"_L1).toObject();
    if (type == u"session")
        return sessionJson();
    if (type == u"records")
        return recordsJson();
    if (type == u"event")
        return eventJson(10, 1);
    if (type == u"snapshot")
        return snapshotJson();
    // Drops the five letters of "Frame" to get the kind: "readyFrame" becomes "ready".
    if (type.endsWith(u"Frame"))
        return frameJson(type.chopped(5));
    if (type == u"page")
        return {{"reset"_L1, false},         {"generation"_L1, 3}, {"privacy_epoch"_L1, 1},
                {"high_water"_L1, 12},        {"next_cursor"_L1, 12}, {"has_more"_L1, false},
                {"events"_L1, QJsonArray{eventJson(11, 3), eventJson(12, 4)}}};
    if (type == u"resetPage")
        return {{"reset"_L1, true}, {"snapshot"_L1, snapshotJson()}};
    // A misspelt type in a row ends the run here instead of quietly testing the wrong document.
    qFatal("unknown type");
}

// "latest[1].cursor" as steps: "latest", "[1]", "cursor".
QJsonValue replaced(const QJsonValue& node, QStringList steps, const QJsonValue& value)
{
    // The path is used up, so the new value takes the place of whatever node was here.
    if (steps.isEmpty())
        return value;
    const QString step = steps.takeFirst();
    // Removal has to be settled one level above the key, because the recursive call can only hand
    // back a value, not delete itself from its parent. The first step is already taken, so an
    // empty list means this is the last one.
    const bool remove = steps.isEmpty() && value == QJsonValue(absent);
    if (step.startsWith(u'[')) {
        QJsonArray array = node.toArray();
        // Strips the brackets: "[1]" has size 3, so mid(1, 1) gives "1". The index must already
        // exist in the array, as nothing here extends it.
        const int index = step.mid(1, step.size() - 2).toInt();
        if (remove)
            array.removeAt(index);
        else
            array[index] = replaced(array.at(index), steps, value);
        return array;
    }
    // A node that is missing or not an object reads as an empty object, so a path may add keys the
    // document did not have, such as event_id on a records frame.
    QJsonObject object = node.toObject();
    if (remove)
        object.remove(step);
    else
        object[step] = replaced(object.value(step), steps, value);
    return object;
}

QJsonObject changed(QJsonObject document, const QJsonObject& changes)
{
    // Changes are applied one after another, each to the result of the one before, in the sorted
    // key order of QJsonObject. Paths in one map should therefore not overlap.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Putting a full stop before each bracket lets one split handle both forms:
        // "latest[1].cursor" becomes "latest.[1].cursor" and then three steps. A key that itself
        // contains a full stop or bracket cannot be addressed.
        const QStringList steps = QString(it.key()).replace(u'[', u".["_s).split(u'.', Qt::SkipEmptyParts);
        document = replaced(document, steps, it.value()).toObject();
    }
    return document;
}

// Decodes as the type and validates where the type has rules.
void decodeAndValidate(const QString& type, const QJsonObject& document)
{
    // The suffix test covers the three frame types, and the final else takes both page types.
    // Sessions and pages stop after decoding, so a page with inconsistent numbers still counts as
    // valid here.
    if (type == u"scope")
        NativeScope::fromJson(document).validate();
    else if (type == u"session")
        NativeSession::fromJson(document);
    else if (type == u"records")
        NativeRecords::fromJson(document).validate();
    else if (type == u"event")
        NativeEvent::fromJson(document).validate();
    else if (type == u"snapshot")
        NativeSnapshot::fromJson(document).validate();
    else if (type.endsWith(u"Frame"))
        NativeFrame::fromJson(document).validate();
    else
        NativeReplay::fromJson(document);
}

Outcome outcome(const QString& type, const QJsonObject& document)
{
    try {
        // The decoded value is thrown away; only whether and how this throws matters.
        decodeAndValidate(type, document);
        return valid;
    } catch (const DecodeError&) {
        return undecodable;
    } catch (const NativeFailure& failure) {
        // A failure of another kind is reported as undecodable, so a row expecting invalid also
        // pins down the kind of failure. Exceptions of other types pass through and fail the test.
        return failure.kind() == NativeFailure::invalidResponse ? invalid : undecodable;
    }
}

// Every node below the root with its path, containers included.
void walk(const QJsonValue& node, const QString& path, QList<std::pair<QString, QJsonValue>>& out)
{
    // The root has an empty path and is left out, since there is no key to replace it by. A
    // container is recorded before its contents, so it gets cases of its own.
    if (!path.isEmpty())
        out.append({path, node});
    if (node.isObject()) {
        const QJsonObject object = node.toObject();
        // Builds paths in the notation that changed() splits: "latest", then "latest[1]", then
        // "latest[1].cursor".
        for (auto it = object.begin(); it != object.end(); ++it)
            walk(it.value(), path.isEmpty() ? it.key() : path + u'.' + it.key(), out);
    } else if (node.isArray()) {
        const QJsonArray array = node.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            walk(array.at(i), path + u'[' + QString::number(i) + u']', out);
    }
}

QList<std::pair<QString, QJsonValue>> nodes(const QString& type)
{
    QList<std::pair<QString, QJsonValue>> out;
    walk(base(type), QString(), out);
    return out;
}

// Cursors rise by one from the first, and seeds start at 100 so the ids differ from each other and
// from those in the base documents. For example, events(5, 6) has cursors 6 to 10, ending on the
// snapshot's cursor.
QJsonArray events(int count, qint64 firstCursor)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(eventJson(firstCursor + i, 100 + i));
    return array;
}

void row(const char* name, const QString& type, const QJsonObject& changes, Outcome expected)
{
    QTest::newRow(name) << type << changes << int(expected);
}

} // namespace

// Qt Test runs each private slot as a test and fills its table from the slot of the same name
// ending in _data. Renaming one of a pair without the other leaves the test without its rows.
class WireRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data()
    {
        // Names and types of the columns must match the QFETCH calls in rules(), which
        // wrongTypes() uses as well.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<int>("expected");

        // The unchanged documents come first. If one of these fails, the other rows for that type
        // prove little, because they assume that their own change is what breaks the document.
        for (const QString& type : types)
            QTest::addRow("%s as sent", qPrintable(type)) << type << QJsonObject() << int(valid);

        // Scope.
        row("scope id of 128", u"scope"_s, {{"workspace_id", QString(128, u'a')}}, valid);
        row("scope id of 129", u"scope"_s, {{"connection_id", QString(129, u'a')}}, invalid);
        row("scope id empty", u"scope"_s, {{"workspace_id", u""_s}}, invalid);
        row("scope id with space", u"scope"_s, {{"workspace_id", u"ws 1"_s}}, invalid);
        row("scope id with full stop", u"scope"_s, {{"connection_id", u"conn.1"_s}}, invalid);
        // In Perl-style patterns a dollar sign also matches just before a final line feed, so a
        // check written that way would accept this. The line feed rows for currency, date and
        // event id guard against the same slip.
        row("scope id abc line feed", u"scope"_s, {{"workspace_id", u"abc\n"_s}}, invalid);
        // A missing required key fails in decoding, before any rule runs, while an empty id
        // decodes and then breaks a rule.
        row("scope id missing", u"scope"_s, {{"connection_id", absent}}, undecodable);

        // Sales records.
        row("currency lower case", u"records"_s, {{"currency", u"eur"_s}}, invalid);
        row("currency of four", u"records"_s, {{"currency", u"EURO"_s}}, invalid);
        row("currency line feed", u"records"_s, {{"currency", u"EUR\n"_s}}, invalid);
        row("exponent 0", u"records"_s, {{"currency_exponent", 0}}, valid);
        row("exponent 4", u"records"_s, {{"currency_exponent", 4}}, valid);
        row("exponent 5", u"records"_s, {{"currency_exponent", 5}}, invalid);
        row("exponent -1", u"records"_s, {{"currency_exponent", -1}}, invalid);
        row("zone Etc/UTC", u"records"_s, {{"timezone", u"Etc/UTC"_s}}, valid);
        row("zone GMT", u"records"_s, {{"timezone", u"GMT"_s}}, valid);
        row("zone empty", u"records"_s, {{"timezone", u""_s}}, invalid);
        row("zone Mars/Base", u"records"_s, {{"timezone", u"Mars/Base"_s}}, invalid);
        // Looked up as a file path this would lead to an existing zone, so the name has to be
        // refused as a name.
        row("zone through dot-dot", u"records"_s, {{"timezone", u"Europe/../Europe/Berlin"_s}}, invalid);
        row("date one-digit month", u"records"_s, {{"local_date", u"2024-3-05"_s}}, invalid);
        // The rule covers the shape of the date, not the calendar. Code that uses local_date
        // cannot assume that the day exists.
        row("date month 13 day 45", u"records"_s, {{"local_date", u"2024-13-45"_s}}, valid);
        row("date line feed", u"records"_s, {{"local_date", u"2024-03-05\n"_s}}, invalid);
        // These characters are digits in Unicode, so a digit test that is not limited to ASCII
        // would let them in.
        row("date Arabic-Indic", u"records"_s, {{"local_date", u"\u0662\u0660\u0662\u0664-03-05"_s}}, invalid);
        row("dirty 1", u"records"_s, {{"dirty", 1}}, valid);
        row("dirty 2", u"records"_s, {{"dirty", 2}}, invalid);
        row("dirty -1", u"records"_s, {{"dirty", -1}}, invalid);
        row("count_exact 2", u"records"_s, {{"count_exact", 2}}, invalid);
        row("seed pending", u"records"_s, {{"seed_status", u"pending"_s}}, valid);
        row("seed partial", u"records"_s, {{"seed_status", u"partial"_s}}, valid);
        row("seed other", u"records"_s, {{"seed_status", u"done"_s}}, invalid);
        row("seed upper case", u"records"_s, {{"seed_status", u"Complete"_s}}, invalid);
        row("order_count -1", u"records"_s, {{"order_count", -1}}, invalid);
        row("order_count max", u"records"_s, {{"order_count", maxSafe}}, valid);
        // One past the bound still fits in qint64 and decodes, which is why the result is invalid
        // and not undecodable.
        row("order_count 2^53", u"records"_s, {{"order_count", maxSafe + 1}}, invalid);
        // The cursor may catch up with the version but not pass it.
        row("cursor equal version", u"records"_s, {{"cursor", 12}}, valid);
        row("cursor above version", u"records"_s, {{"cursor", 13}}, invalid);
        row("cursor -1", u"records"_s, {{"cursor", -1}}, invalid);
        row("cursor 0", u"records"_s, {{"cursor", 0}}, valid);
        row("version 2^53", u"records"_s, {{"version", maxSafe + 1}}, invalid);
        row("version max", u"records"_s, {{"version", maxSafe}}, valid);
        // This count is optional, and null means the same as leaving it out. When present it
        // follows the same bounds as order_count.
        row("today_count missing", u"records"_s, {{"today_count", absent}}, valid);
        row("today_count null", u"records"_s, {{"today_count", QJsonValue::Null}}, valid);
        row("today_count -1", u"records"_s, {{"today_count", -1}}, invalid);
        row("today_count 2^53", u"records"_s, {{"today_count", maxSafe + 1}}, invalid);
        // Amounts may be negative, and their range is symmetric around zero, unlike the counts,
        // which start at 0.
        row("today_minor -(2^53-1)", u"records"_s, {{"today_minor", -maxSafe}}, valid);
        row("today_minor -2^53", u"records"_s, {{"today_minor", -maxSafe - 1}}, invalid);
        row("today_minor 2^53", u"records"_s, {{"today_minor", maxSafe + 1}}, invalid);
        row("cursor as text", u"records"_s, {{"cursor", u"5"_s}}, undecodable);
        row("seed_status missing", u"records"_s, {{"seed_status", absent}}, undecodable);

        // Order events.
        row("event id upper case", u"event"_s, {{"event_id", eventId(1).toUpper()}}, invalid);
        row("event id of 63", u"event"_s, {{"event_id", eventId(1).left(63)}}, invalid);
        row("event id line feed", u"event"_s, {{"event_id", eventId(1) + u'\n'}}, invalid);
        // An event's cursor starts at 1, while the records may have cursor 0.
        row("event cursor 0", u"event"_s, {{"cursor", 0}}, invalid);
        row("event cursor 1", u"event"_s, {{"cursor", 1}}, valid);
        row("kind adjusted", u"event"_s, {{"kind", u"adjusted"_s}}, valid);
        row("kind other", u"event"_s, {{"kind", u"refunded"_s}}, invalid);
        row("other label", u"event"_s, {{"display_label", u"Order placed"_s}}, invalid);
        row("not silent", u"event"_s, {{"silent", false}}, invalid);
        // A number is not accepted in place of a boolean, so this fails in decoding, whereas false
        // has the right type and breaks a rule instead.
        row("silent as 1", u"event"_s, {{"silent", 1}}, undecodable);
        row("event currency lower case", u"event"_s, {{"currency", u"eur"_s}}, invalid);
        // The expiry is the larger of the two times, so it reaches the bound first: the latest
        // allowed occurrence is 2^53 - 1 less one week.
        row("occurred at last", u"event"_s,
            {{"occurred_at", maxSafe - week}, {"expires_at", maxSafe}}, valid);
        // Both times move by one, keeping the week between them, so the upper bound is the one
        // rule broken.
        row("occurred one past", u"event"_s,
            {{"occurred_at", maxSafe + 1 - week}, {"expires_at", maxSafe + 1}}, invalid);
        row("occurred at 0", u"event"_s, {{"occurred_at", 0}, {"expires_at", week}}, valid);
        // The expiry moves along with the occurrence here too, which leaves the negative time as
        // the only fault.
        row("occurred -1", u"event"_s, {{"occurred_at", -1}, {"expires_at", week - 1}}, invalid);
        row("expiry a ms late", u"event"_s, {{"expires_at", occurred + week + 1}}, invalid);
        row("expiry a ms early", u"event"_s, {{"expires_at", occurred + week - 1}}, invalid);
        row("amount max", u"event"_s, {{"amount_minor", maxSafe}}, valid);
        row("amount -max", u"event"_s, {{"amount_minor", -maxSafe}}, valid);
        row("amount 2^53", u"event"_s, {{"amount_minor", maxSafe + 1}}, invalid);
        row("amount -2^53", u"event"_s, {{"amount_minor", -maxSafe - 1}}, invalid);

        // Snapshots.
        row("five latest", u"snapshot"_s, {{"latest", events(5, 6)}}, valid);
        // Cursors 5 to 10 with distinct ids satisfy the other rules, so the length of the list is
        // what fails.
        row("six latest", u"snapshot"_s, {{"latest", events(6, 5)}}, invalid);
        row("no latest", u"snapshot"_s, {{"latest", QJsonArray()}}, valid);
        // Seed 1 belongs to the first event, so both events now carry the same id.
        row("latest ids shared", u"snapshot"_s, {{"latest[1].event_id", eventId(1)}}, invalid);
        row("latest cursor above", u"snapshot"_s, {{"latest[1].cursor", 11}}, invalid);
        // USD is an acceptable code by itself; it fails because it differs from the currency of
        // the records.
        row("latest other currency", u"snapshot"_s, {{"latest[0].currency", u"USD"_s}}, invalid);
        // Validating a snapshot has to reach into each of its parts: this row breaks an event in
        // the list, the next one the records.
        row("latest event broken", u"snapshot"_s, {{"latest[1].silent", false}}, invalid);
        row("records broken", u"snapshot"_s, {{"records.currency", u"eur"_s}}, invalid);
        // Generations count from 1, privacy epochs from 0.
        row("generation 0", u"snapshot"_s, {{"generation", 0}}, invalid);
        row("privacy epoch 0", u"snapshot"_s, {{"privacy_epoch", 0}}, valid);
        row("privacy epoch -1", u"snapshot"_s, {{"privacy_epoch", -1}}, invalid);
        // 11 is still below the version and above both events, so the mismatch with the records'
        // cursor of 10 is what fails.
        row("cursor not the records'", u"snapshot"_s, {{"cursor", 11}}, invalid);
        row("as_of -1", u"snapshot"_s, {{"as_of", -1}}, invalid);
        row("latest missing", u"snapshot"_s, {{"latest", absent}}, undecodable);
        // Null is not read as an empty list. The list is required, though it may be empty.
        row("latest null", u"snapshot"_s, {{"latest", QJsonValue::Null}}, undecodable);

        // Realtime frames.
        row("protocol 2", u"recordsFrame"_s, {{"protocol", 2}}, invalid);
        row("generation 0 frame", u"eventFrame"_s, {{"generation", 0}}, invalid);
        row("privacy epoch -1 frame", u"readyFrame"_s, {{"privacy_epoch", -1}}, invalid);
        row("cursor above record version", u"recordsFrame"_s, {{"cursor", 13}}, invalid);
        // Both numbers are -1, so the cursor does not exceed the record version and the negative
        // value itself has to be caught.
        row("cursor -1 frame", u"recordsFrame"_s, {{"cursor", -1}, {"record_version", -1}}, invalid);
        row("unknown kind", u"recordsFrame"_s, {{"kind", u"hello"_s}}, invalid);
        // The decoder treats the fields of a kind as optional, and validation demands them by
        // kind. A missing one is therefore invalid, not undecodable.
        row("ready without subscription", u"readyFrame"_s, {{"subscription_id", absent}}, invalid);
        row("ready with null start", u"readyFrame"_s, {{"connected_at", QJsonValue::Null}}, invalid);
        row("ready lives 900000", u"readyFrame"_s, {{"expires_at", occurred + 900'000}}, valid);
        row("ready lives 900001", u"readyFrame"_s, {{"expires_at", occurred + 900'001}}, invalid);
        // The expiry must be later than the start, so a life of zero is refused.
        row("ready lapses as it starts", u"readyFrame"_s, {{"expires_at", occurred}}, invalid);
        // The life is 1,001 ms, well within the limit, which leaves the negative start as the
        // fault.
        row("ready starts before 1970", u"readyFrame"_s,
            {{"connected_at", -1}, {"expires_at", 1'000}}, invalid);
        // Fields of another kind are ignored by the rules, even when their content would fail
        // there: "x" is no event id. They still need the right JSON type.
        row("ready carries event fields", u"readyFrame"_s,
            {{"event_id", u"x"_s}, {"live", false}}, valid);
        row("event without live", u"eventFrame"_s, {{"live", absent}}, invalid);
        row("event live false", u"eventFrame"_s, {{"live", false}}, valid);
        row("event id of 63 frame", u"eventFrame"_s, {{"event_id", eventId(11).left(63)}}, invalid);
        row("event id line feed frame", u"eventFrame"_s, {{"event_id", eventId(11) + u'\n'}}, invalid);
        row("event without id", u"eventFrame"_s, {{"event_id", absent}}, invalid);
        row("live as text", u"eventFrame"_s, {{"live", u"yes"_s}}, undecodable);
        row("records frame, any event_id", u"recordsFrame"_s,
            {{"event_id", u"not an id"_s}, {"live", true}}, valid);
        row("records frame, live false", u"recordsFrame"_s, {{"live", false}}, valid);
        row("frame cursor as text", u"eventFrame"_s, {{"cursor", u"5"_s}}, undecodable);
        row("frame without protocol", u"readyFrame"_s, {{"protocol", absent}}, undecodable);

        // Replay pages decode only; the delivery checks them.
        row("page without reset", u"page"_s, {{"reset", absent}}, undecodable);
        row("page reset as text", u"page"_s, {{"reset", u"true"_s}}, undecodable);
        row("page inconsistent", u"page"_s, {{"next_cursor", -5}, {"high_water", 0}}, valid);
        // An event with cursor 0 fails validation by itself, but decoding a page does not validate
        // its events.
        row("page event broken but typed", u"page"_s, {{"events[0].cursor", 0}}, valid);
        // 1.5 is a JSON number but not an integer, so integer fields refuse it while decoding and
        // do not round it.
        row("page event wrong type", u"page"_s, {{"events[0].cursor", 1.5}}, undecodable);
        row("page has_more as 0", u"page"_s, {{"has_more", 0}}, undecodable);
        row("reset page snapshot incomplete", u"resetPage"_s, {{"snapshot.as_of", absent}}, undecodable);
    }

    void rules()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, changes);
        QFETCH(int, expected);
        QCOMPARE(int(outcome(type, changed(base(type), changes))), expected);
    }

    // Every field of every record, given a value of another JSON type, makes it undecodable.
    void wrongTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<int>("expected");

        // Cases come from the base documents, so a field added to a builder is covered without
        // further work, while an optional field that no builder includes is not.
        for (const QString& type : types) {
            for (const auto& [path, value] : nodes(type)) {
                QList<QJsonValue> wrong;
                switch (value.type()) {
                // Null is left out of the wrong values because optional fields accept it as
                // absent.
                case QJsonValue::Double: wrong = {u"5"_s, true}; break;
                case QJsonValue::String: wrong = {5, QJsonArray{value}}; break;
                case QJsonValue::Bool: wrong = {1, u"true"_s}; break;
                case QJsonValue::Object: wrong = {QJsonArray(), u"{}"_s}; break;
                case QJsonValue::Array: wrong = {QJsonObject(), 0}; break;
                // A null in a base document has no entry here, so it stops the run and does not go
                // untested.
                default: qFatal("unexpected node");
                }
                for (const QJsonValue& other : wrong) {
                    // QJsonDocument takes an object or array at its root, so the value is wrapped
                    // in an array to be printed. The brackets are then cut off for the row name:
                    // ["5"] becomes "5".
                    const QByteArray text = QJsonDocument(QJsonArray{other}).toJson(QJsonDocument::Compact);
                    QTest::addRow("%s %s = %s", qPrintable(type), qPrintable(path),
                                  text.mid(1, text.size() - 2).constData())
                        << type << QJsonObject{{path, other}} << int(undecodable);
                }
            }
        }
    }

    // The table has the same three columns, so the same body serves.
    void wrongTypes() { rules(); }

    // INT64_MIN and INT64_MAX in every integer field decode exactly and break nothing: the rules
    // and conversions run under the sanitizers, where any overflow fails.
    void extremes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("value");

        for (const QString& type : types) {
            if (type == u"session")
                continue; // its only number is a time in seconds, bounded on its own
            for (const auto& [path, node] : nodes(type)) {
                if (!node.isDouble())
                    continue;
                // Each number is taken to an extreme alone while the others keep their valid
                // values, so a calculation mixes one extreme with ordinary operands.
                for (qint64 value : {lowest, highest})
                    QTest::addRow("%s %s = %lld", qPrintable(type), qPrintable(path),
                                  static_cast<long long>(value))
                        << type << path << value;
            }
        }
    }

    void extremes()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(qint64, value);

        const QJsonObject document = changed(base(type), {{path, value}});
        // Goes through text so that the parser is tested too. Were integers read as doubles, the
        // highest value would round up to 2^63 and the comparison below would fail.
        const QJsonObject reread = json::toObject(parseJson(jsonText(document)));
        QCOMPARE(reread, document);
        const Outcome result = outcome(type, reread);
        // An extreme is still an integer, so it may break a rule but must not fail to decode.
        QVERIFY(result != undecodable);

        if (type == u"records") {
            // Decoding alone does not validate, so these methods are called on records that break
            // the rules and must cope with them.
            const NativeRecords records = NativeRecords::fromJson(reread);
            QVERIFY(!records.connectionMessage().isEmpty());
            QCOMPARE(result, invalid); // every integer of the records is bounded
        } else if (type == u"event") {
            const NativeEvent event = NativeEvent::fromJson(reread);
            // Only the exponent is passed in; the id of the resulting order must be that of the
            // event.
            QCOMPARE(event.order(2).id, event.event_id);
            // Only the cursor has no upper bound.
            QCOMPARE(result, path == u"cursor" && value == highest ? valid : invalid);
        } else if (type == u"snapshot") {
            NativeSnapshot snapshot = NativeSnapshot::fromJson(reread);
            // In one pair of rows this very field holds the extreme. It is put back to an allowed
            // value so that the loop tests times and amounts.
            snapshot.records.currency_exponent = 2;
            // With as_of at one extreme and now at the other, their difference does not fit in
            // qint64. Nothing is compared, as the call only has to finish without overflow.
            for (qint64 now : {lowest, qint64(0), highest})
                snapshot.presentation(snapshot.latest, now);
        }
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("document");

        QTest::newRow("scope") << u"scope"_s << base(u"scope"_s);
        QTest::newRow("records") << u"records"_s << recordsJson();
        // Checks that an absent count is left out when encoding; writing it as null would make the
        // documents differ.
        QTest::newRow("records without today_count")
            << u"records"_s << changed(recordsJson(), {{"today_count", absent}});
        QTest::newRow("event") << u"event"_s << eventJson(7, 7);
        QTest::newRow("snapshot") << u"snapshot"_s << snapshotJson();
        QTest::newRow("snapshot without latest")
            << u"snapshot"_s << changed(snapshotJson(), {{"latest", QJsonArray()}});
    }

    // Encoding writes exactly the keys and values that decoding read, and what it writes decodes
    // to an equal value.
    void roundTrip()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, document);

        // On failure QCOMPARE returns from the lambda alone, not from the test, so the calls below
        // have to remain the last thing the test does.
        const auto check = [&document](const auto& decoded) {
            using Record = std::decay_t<decltype(decoded)>;
            // Objects compare by key and value, so an extra key, a lost key or a null written for
            // an absent field fails here.
            QCOMPARE(decoded.toJson(), document);
            QCOMPARE(Record::fromJson(json::toObject(parseJson(jsonText(decoded.toJson())))), decoded);
        };
        if (type == u"scope")
            check(NativeScope::fromJson(document));
        else if (type == u"records")
            check(NativeRecords::fromJson(document));
        else if (type == u"event")
            check(NativeEvent::fromJson(document));
        else
            check(NativeSnapshot::fromJson(document));
    }

    void scopeBody()
    {
        const NativeScope scope{u"ws_1"_s, u"conn-1"_s};
        // The text has its keys in alphabetical order, not in the order of the struct's members,
        // because QJsonObject keeps them sorted.
        QCOMPARE(jsonText(scope.body()), QByteArray(R"({"connection_id":"conn-1","workspace_id":"ws_1"})"));
    }

    void errorNamesTheKeyPath_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("path");

        QTest::newRow("records field") << u"snapshot"_s << QJsonObject{{"records.currency", 5}}
                                       << u"records.currency"_s;
        QTest::newRow("event in a list") << u"snapshot"_s << QJsonObject{{"latest[1].cursor", u"5"_s}}
                                         << u"latest[1].cursor"_s;
        // For a missing key the path ends in the key that was looked for, not in the object that
        // lacks it.
        QTest::newRow("missing deep") << u"resetPage"_s
                                      << QJsonObject{{"snapshot.records.timezone", absent}}
                                      << u"snapshot.records.timezone"_s;
        QTest::newRow("session scope") << u"session"_s << QJsonObject{{"scope.workspace_id", 1}}
                                       << u"scope.workspace_id"_s;
    }

    void errorNamesTheKeyPath()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, changes);
        QFETCH(QString, path);
        try {
            // Each change causes a decoding error. A broken rule would raise NativeFailure
            // instead, which the catch below does not take.
            decodeAndValidate(type, changed(base(type), changes));
            QFAIL("decoded");
        } catch (const DecodeError& error) {
            QCOMPARE(error.path(), path);
            // The message has to start with the path too, so a log line names the field without
            // further formatting.
            QVERIFY(QByteArray(error.what()).startsWith(path.toUtf8() + ": "));
        }
    }

    void connectionMessage_data()
    {
        QTest::addColumn<int>("dirty");
        QTest::addColumn<int>("countExact");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("expected");

        const QString checking = u"Connected \u00b7 sales are being checked"_s;
        const QString live = u"Connected \u00b7 live order alerts"_s;
        const QString partial = u"Connected \u00b7 counts reflect available history"_s;
        // The first two rows differ only in dirty, which outranks the rest. The live message then
        // needs both an exact count and a complete seed; each remaining row misses one of them.
        QTest::newRow("dirty wins") << 1 << 1 << u"complete"_s << checking;
        QTest::newRow("exact and complete") << 0 << 1 << u"complete"_s << live;
        QTest::newRow("exact but partial") << 0 << 1 << u"partial"_s << partial;
        QTest::newRow("complete but not exact") << 0 << 0 << u"complete"_s << partial;
        QTest::newRow("pending") << 0 << 1 << u"pending"_s << partial;
    }

    void connectionMessage()
    {
        QFETCH(int, dirty);
        QFETCH(int, countExact);
        QFETCH(QString, seed);
        QFETCH(QString, expected);
        NativeRecords records = NativeRecords::fromJson(recordsJson());
        // The fields are set directly on a decoded record, which keeps the table to the three
        // values that choose the message.
        records.dirty = dirty;
        records.count_exact = countExact;
        records.seed_status = seed;
        QCOMPARE(records.connectionMessage(), expected);
    }

    void divisor()
    {
        NativeRecords records = NativeRecords::fromJson(recordsJson());
        for (qint64 exponent : {0, 1, 2, 3, 4}) {
            records.currency_exponent = exponent;
            QCOMPARE(records.divisor(), std::pow(10.0, double(exponent)));
        }
        // The loop leaves the exponent at 4. The plain number checks the result without relying on
        // pow, from which the expected values above come.
        QCOMPARE(records.divisor(), 10'000.0);
    }

    void nullEqualsMissing()
    {
        const auto records = [](const QJsonValue& count) {
            return NativeRecords::fromJson(changed(recordsJson(), {{"today_count", count}}));
        };
        QCOMPARE(records(QJsonValue::Null), records(absent));
        // Being equal to each other is not enough, since both could have decoded to 0. This makes
        // sure that the count is really empty.
        QVERIFY(!records(absent).today_count);

        // This frame would fail validation for lack of an id, so it is only decoded. The
        // subscription id is not in the document at all, which puts null and missing side by side.
        const NativeFrame frame = NativeFrame::fromJson(
            changed(frameJson(u"event"_s), {{"event_id", QJsonValue::Null}, {"live", QJsonValue::Null}}));
        QVERIFY(!frame.event_id && !frame.live && !frame.subscription_id);
    }

    void pageWithResetOnly()
    {
        // The reset flag is the one key a page cannot do without; the rest decode to empty
        // optionals.
        const NativeReplay page = NativeReplay::fromJson(json::toObject(parseJson(R"({"reset":false})")));
        QVERIFY(!page.reset);
        QVERIFY(!page.snapshot && !page.generation && !page.privacy_epoch && !page.high_water
                && !page.next_cursor && !page.has_more && !page.events);
        QVERIFY_THROWS_EXCEPTION(DecodeError, NativeReplay::fromJson(QJsonObject()));
    }

    void pageFields()
    {
        const NativeReplay page = NativeReplay::fromJson(base(u"page"_s));
        // An empty optional is unequal to any number, so these comparisons also prove that the
        // fields are present.
        QVERIFY(page.generation == 3 && page.privacy_epoch == 1);
        QVERIFY(page.high_water == 12 && page.next_cursor == 12);
        // Compared with false on purpose: negating the optional would also be true if it were
        // empty.
        QVERIFY(page.has_more == false);
        // Must come before the list is used below, because QVERIFY leaves the test if the list is
        // empty.
        QVERIFY(page.events);
        QCOMPARE(page.events->size(), 2);
        QCOMPARE(page.events->at(1), NativeEvent::fromJson(eventJson(12, 4)));
        const NativeReplay reset = NativeReplay::fromJson(base(u"resetPage"_s));
        QVERIFY(reset.reset);
        QCOMPARE(reset.snapshot, NativeSnapshot::fromJson(snapshotJson()));
    }

    void sessionWithoutOptionalFields()
    {
        // The scope is given as empty, and the shop domain and email are left to their defaults.
        const NativeSession session{u"https://api.trelbo.test"_s, u"token-1"_s, u"user-1"_s,
                                    QDateTime::fromMSecsSinceEpoch(978'307'200'000, QTimeZone::utc()),
                                    std::nullopt};
        const QJsonObject document = session.toJson();
        // The whole key list is compared, so an absent optional field has to be left out, not
        // written as null.
        QCOMPARE(document.keys(), (QStringList{u"expiresAt"_s, u"origin"_s, u"token"_s, u"userId"_s}));
        // 2001-01-01T00:00:00Z is the document's epoch.
        QVERIFY(jsonText(document).contains(R"("expiresAt":0)"));

        const NativeSession back = NativeSession::fromJson(json::toObject(parseJson(jsonText(document))));
        QCOMPARE(back.origin, session.origin);
        QCOMPARE(back.token, session.token);
        QCOMPARE(back.userId, session.userId);
        QCOMPARE(back.expiresAt, session.expiresAt);
        QVERIFY(!back.scope && !back.shopDomain && !back.email);

        // Null reads as absent too.
        QJsonObject nulls = document;
        for (auto key : {"scope"_L1, "shopDomain"_L1, "email"_L1})
            nulls.insert(key, QJsonValue::Null);
        const NativeSession fromNulls = NativeSession::fromJson(nulls);
        QVERIFY(!fromNulls.scope && !fromNulls.shopDomain && !fromNulls.email);
    }

    void sessionWithEverything()
    {
        const NativeSession session = NativeSession::fromJson(sessionJson());
        QCOMPARE(session.scope, (NativeScope{u"ws_1"_s, u"conn-1"_s}));
        QVERIFY(session.shopDomain == u"shop.myshopify.com"_s);
        QVERIFY(session.email == u"owner@shop.test"_s);
        // The document's number is seconds after 2001, so the result is the offset of that moment
        // from the Unix epoch plus 750,000,000.25 s, or 1,728,307,200,250 ms in total.
        QCOMPARE(session.expiresAt.toMSecsSinceEpoch(), 978'307'200'000 + 750'000'000'250);
        QCOMPARE(session.expiresAt.timeSpec(), Qt::UTC);
        QCOMPARE(session.toJson(), sessionJson());
    }

    void sessionExpiry_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::newRow("now-ish") << qint64(1'715'000'000'123);
        QTest::newRow("just after 2001") << qint64(978'307'200'001);
        // One millisecond before the epoch is stored as about -0.001 s, so the conversion has to
        // work below zero as well as above.
        QTest::newRow("just before 2001") << qint64(978'307'199'999);
        QTest::newRow("Unix epoch") << qint64(0);
        QTest::newRow("before 1970") << qint64(-1);
        QTest::newRow("year 9999") << qint64(253'402'300'799'999);
        // This is 721,692,800.007 s after the epoch, which has no exact binary form. Reading it
        // has to round to the nearest millisecond; cutting off the fraction could lose one.
        QTest::newRow("odd millisecond") << qint64(1'700'000'000'007);
    }

    // A millisecond-precise expiry reads back exactly.
    void sessionExpiry()
    {
        QFETCH(qint64, ms);
        NativeSession session = NativeSession::fromJson(sessionJson());
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        // Passing through text also checks that the number is written with enough digits to
        // recover the millisecond.
        const NativeSession back = NativeSession::fromJson(json::toObject(parseJson(jsonText(session.toJson()))));
        QCOMPARE(back.expiresAt.toMSecsSinceEpoch(), ms);
    }

    // An expiry is read only within 2^53 ms of the document's epoch, where every millisecond is
    // exact and saving the session again cannot overflow.
    void sessionExpiryOutOfRange_data()
    {
        QTest::addColumn<QJsonValue>("seconds");
        QTest::addColumn<bool>("decodes");
        // 2^53 is 9,007,199,254,740,992, so this is exactly the limit, which is included. The next
        // row is 8 ms beyond it.
        QTest::newRow("2^53 ms after") << QJsonValue(9'007'199'254'740.992) << true;
        QTest::newRow("just past 2^53 ms after") << QJsonValue(9'007'199'254'741.0) << false;
        QTest::newRow("2^53 ms before") << QJsonValue(-9'007'199'254'740.992) << true;
        QTest::newRow("just past 2^53 ms before") << QJsonValue(-9'007'199'254'741.0) << false;
        // 9.2e15 s is 9.2e18 ms, just under the qint64 maximum of about 9.22e18, so a check that
        // the value fits in qint64 would not be enough.
        QTest::newRow("far inside qint64 ms") << QJsonValue(9.2e15) << false;
        QTest::newRow("near the lowest qint64 ms") << QJsonValue(-9.2e15) << false;
        // 9.3e15 s is 9.3e18 ms, which qint64 cannot hold. Converting such a double to an integer
        // is undefined in C++, so the range has to be checked while it is still a double.
        QTest::newRow("past qint64 ms") << QJsonValue(9.3e15) << false;
        QTest::newRow("before qint64 ms") << QJsonValue(-9.3e15) << false;
        QTest::newRow("1e300") << QJsonValue(1e300) << false;
        QTest::newRow("text") << QJsonValue(u"750000000"_s) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }

    void sessionExpiryOutOfRange()
    {
        QFETCH(QJsonValue, seconds);
        QFETCH(bool, decodes);
        QJsonObject document = sessionJson();
        document.insert("expiresAt"_L1, seconds);
        try {
            const NativeSession session = NativeSession::fromJson(document);
            // Catches a value that was read although the row expects a refusal.
            QVERIFY(decodes);
            // What was read is saved again, and reads back the same.
            const NativeSession again = NativeSession::fromJson(session.toJson());
            QCOMPARE(again.expiresAt, session.expiresAt);
        } catch (const DecodeError& error) {
            // An error from the second read lands here as well and fails the test, since the row
            // then expects decoding to work.
            QVERIFY(!decodes);
            QCOMPARE(error.path(), u"expiresAt"_s);
        }
    }

    // A session made in the program (from a sign-in reply) saves whatever its expiry.
    void sessionExpiryOfAnyTimeSaves_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min();
        QTest::newRow("highest") << std::numeric_limits<qint64>::max();
    }

    void sessionExpiryOfAnyTimeSaves()
    {
        QFETCH(qint64, ms);
        NativeSession session = NativeSession::fromJson(sessionJson());
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        // For the lowest time, subtracting the 2001 offset in qint64 would overflow. The test asks
        // for a number but does not read it back, as such times lie outside the range that
        // decoding accepts.
        QVERIFY(session.toJson().value("expiresAt"_L1).isDouble());
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(WireRecordsTest)
#include "tst_wire_records.moc"
