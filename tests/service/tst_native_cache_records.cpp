/*
 * Data-driven Qt tests for the cached slot record: how its state is pruned, which texts decode,
 * and whether encoding loses or alters anything. The helpers build states and JSON from fixed
 * sample values, and the `_data` functions turn them into rows that Qt Test feeds to the function
 * of the same base name. Decoding is tested by damaging one good slot a piece at a time, so a
 * failing row points at a single field. Encoding is checked twice: by reading the text back, and
 * by comparing it byte for byte with the text of the record's own JSON object.
 */
#include "service/native_cache_slot.h"
#include "service/native_cached_state.h"
#include "service/strict_json.h"
#include "support/wire_samples.h"

#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// A fixed clock in milliseconds, passed to prune() explicitly, so expiry results don't depend on
// when the tests run.
constexpr qint64 now = 1'700'000'000'000;

// Sixty-four characters here, while some decode rows use plain "k": decode() accepts both lengths.
const QString key(64, u'a');

// One event per cursor, expiring `expiresIn[i]` ms after `now` (a week when the list is shorter).
// Seeds are the positions from 1, so events with equal cursors stay tellable apart.
NativeCachedState stateOf(const QList<qint64>& cursors, const QList<qint64>& expiresIn, int latest)
{
    NativeCachedState state = samples::state(1'000);
    for (qsizetype i = 0; i < cursors.size(); ++i) {
        // Works back from the wanted expiry to the time of occurrence, as a sample event expires
        // one week after it occurred. With expiresIn 1 the event occurred at now + 1 - week and so
        // expires at now + 1; with no entry it occurred at now.
        const qint64 occurred = now + expiresIn.value(i, samples::week) - samples::week;
        // Every other event notified, so the test sees pruning keep the flags.
        state.events.append({samples::event(cursors[i], occurred, i + 1), i % 2 == 1});
    }
    for (int i = 0; i < latest; ++i)
        state.snapshot.latest.append(samples::event(900 + i, now));
    return state;
}

// The good slot that the decode rows damage. It has to hold at least one event, because inEvent
// edits the first one.
QJsonObject slotJson()
{
    return NativeCacheSlot{key, 3, samples::state(10, {samples::event(9, now)})}.toJson();
}

} // namespace

// Lets the record travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// stands outside any namespace and takes the qualified name.
Q_DECLARE_METATYPE(trelbo::NativeCacheSlot)

class NativeCacheRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prune_data()
    {
        QTest::addColumn<QList<qint64>>("cursors");
        QTest::addColumn<QList<qint64>>("expiresIn");
        QTest::addColumn<int>("latest");
        QTest::addColumn<QList<qint64>>("kept"); // seeds, in the order they must come out
        QTest::addColumn<bool>("unchanged");

        using L = QList<qint64>;
        // With no events and no latest events there is nothing to remove, so the state must
        // compare equal afterwards.
        QTest::newRow("nothing to do") << L{} << L{} << 0 << L{} << true;
        QTest::newRow("latest emptied") << L{} << L{} << 2 << L{} << false;
        // Cursor 10 occurs at positions 2 and 4, then 20 at 3 and 30 at 1, which gives 2, 4, 3, 1.
        // An unstable sort could swap the two tens.
        QTest::newRow("sorted, ties keep their order") << L{30, 10, 20, 10} << L{} << 0 << L{2, 4, 3, 1} << false;
        QTest::newRow("expiring now is dropped, a millisecond later stays")
            << L{1, 2, 3} << L{0, 1, -1} << 0 << L{2} << false;
        QTest::newRow("ordered and current") << L{1, 2} << L{} << 0 << L{1, 2} << true;

        L cursors;
        L seeds;
        for (int i = 1; i <= 500; ++i) {
            cursors.append(i);
            seeds.append(i);
        }
        QTest::newRow("500 stay") << cursors << L{} << 0 << seeds << true;
        // The extra event has the lowest cursor but comes last: the cursor decides, not the position.
        cursors.append(0);
        // Position 501 carries cursor 0, so it is the one to go and the expected seeds are still 1
        // to 500. Cutting by position would drop seed 1 instead.
        QTest::newRow("501 keep the 500 newest") << cursors << L{} << 0 << seeds << false;
    }

    void prune()
    {
        QFETCH(QList<qint64>, cursors);
        QFETCH(QList<qint64>, expiresIn);
        QFETCH(int, latest);
        QFETCH(QList<qint64>, kept);
        QFETCH(bool, unchanged);

        const NativeCachedState stored = stateOf(cursors, expiresIn, latest);
        // Pruning works on a copy, as the untouched original is needed below to identify the
        // survivors.
        NativeCachedState pruned = stored;
        pruned.prune(now);

        QList<qint64> seeds;
        for (const NativeCachedEvent& event : pruned.events) {
            for (qsizetype i = 0; i < stored.events.size(); ++i) {
                // Recovers the seed of a surviving event from its id, so ids must be unique within
                // a row. An event whose id had changed would match nothing and leave the list
                // short, which the comparison with `kept` catches.
                if (stored.events[i].value.event_id == event.value.event_id) {
                    seeds.append(i + 1);
                    QCOMPARE(event, stored.events[i]); // flags and values untouched
                }
            }
        }
        QCOMPARE(seeds, kept);
        QVERIFY(pruned.snapshot.latest.isEmpty());
        QCOMPARE(pruned.cursor, stored.cursor);
        QCOMPARE(pruned.snapshot.records, stored.snapshot.records);
        // Full equality, so a mere change of order counts as a change, as in the row with the
        // ties.
        QCOMPARE(pruned == stored, unchanged);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("outcome"); // "state", "none" or "undecodable"

        // Edits a fresh copy of the good slot each time, so rows can't affect one another.
        const auto edited = [](const std::function<void(QJsonObject&)>& edit) {
            QJsonObject slot = slotJson();
            edit(slot);
            return QJsonDocument(slot).toJson(QJsonDocument::Compact);
        };
        // Nested JSON objects are returned as copies, so the edited one must be inserted again or
        // the edit would be lost. inEvent does the same for one level more.
        const auto inState = [&](const std::function<void(QJsonObject&)>& edit) {
            return edited([&](QJsonObject& slot) {
                QJsonObject state = slot.value("state"_L1).toObject();
                edit(state);
                slot.insert("state"_L1, state);
            });
        };
        const auto inEvent = [&](const std::function<void(QJsonObject&)>& edit) {
            return inState([&](QJsonObject& state) {
                QJsonArray events = state.value("events"_L1).toArray();
                QJsonObject event = events.first().toObject();
                edit(event);
                events.replace(0, event);
                state.insert("events"_L1, events);
            });
        };

        QTest::newRow("whole") << edited([](QJsonObject&) {}) << u"state"_s;
        QTest::newRow("unknown keys ignored") << edited([](QJsonObject& s) { s.insert("extra"_L1, 1); })
                                              << u"state"_s;
        // Written as raw text because QJsonObject sorts its keys and could not produce this order.
        QTest::newRow("keys in another order")
            << QByteArray(R"({"state":null,"revision":3,"key":"k"})") << u"none"_s;
        // A missing state and a null one mean the same: a valid slot without state. A missing key
        // or revision, by contrast, makes the whole slot undecodable.
        QTest::newRow("no state") << edited([](QJsonObject& s) { s.remove("state"_L1); }) << u"none"_s;
        QTest::newRow("null state") << edited([](QJsonObject& s) { s.insert("state"_L1, QJsonValue::Null); })
                                    << u"none"_s;
        QTest::newRow("no revision") << edited([](QJsonObject& s) { s.remove("revision"_L1); })
                                     << u"undecodable"_s;
        QTest::newRow("no key") << edited([](QJsonObject& s) { s.remove("key"_L1); }) << u"undecodable"_s;
        QTest::newRow("revision as text")
            << edited([](QJsonObject& s) { s.insert("revision"_L1, u"3"_s); }) << u"undecodable"_s;
        QTest::newRow("revision with a fraction")
            << edited([](QJsonObject& s) { s.insert("revision"_L1, 3.5); }) << u"undecodable"_s;
        QTest::newRow("state of the wrong type")
            << edited([](QJsonObject& s) { s.insert("state"_L1, true); }) << u"undecodable"_s;
        QTest::newRow("state without cursor")
            << inState([](QJsonObject& s) { s.remove("cursor"_L1); }) << u"undecodable"_s;
        QTest::newRow("state without events")
            << inState([](QJsonObject& s) { s.remove("events"_L1); }) << u"undecodable"_s;
        QTest::newRow("snapshot without as_of") << inState([](QJsonObject& s) {
            QJsonObject snapshot = s.value("snapshot"_L1).toObject();
            snapshot.remove("as_of"_L1);
            s.insert("snapshot"_L1, snapshot);
        }) << u"undecodable"_s;
        QTest::newRow("event without notified")
            << inEvent([](QJsonObject& e) { e.remove("notified"_L1); }) << u"undecodable"_s;
        // Numbers are not converted to flags: 1 does not pass for true.
        QTest::newRow("notified as a number")
            << inEvent([](QJsonObject& e) { e.insert("notified"_L1, 1); }) << u"undecodable"_s;
        QTest::newRow("event value without cursor") << inEvent([](QJsonObject& e) {
            QJsonObject value = e.value("value"_L1).toObject();
            value.remove("cursor"_L1);
            e.insert("value"_L1, value);
        }) << u"undecodable"_s;
        QTest::newRow("an array") << QByteArray("[]") << u"undecodable"_s;
        // The first object would decode on its own; what follows it makes the text invalid.
        QTest::newRow("two values") << QByteArray(R"({"key":"k","revision":1} {})") << u"undecodable"_s;
        QTest::newRow("empty") << QByteArray() << u"undecodable"_s;
    }

    void decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, outcome);
        // Stays empty when decode() throws DecodeError, which is how "undecodable" is told from a
        // slot without state. Other exceptions are not caught and fail the test.
        std::optional<NativeCacheSlot> slot;
        try {
            slot = NativeCacheSlot::decode(text);
        } catch (const DecodeError&) {
        }
        QCOMPARE(slot.has_value(), outcome != u"undecodable");
        if (slot)
            QCOMPARE(slot->state.has_value(), outcome == u"state");
    }

    void roundTrip()
    {
        NativeCachedState state = samples::state(20, {samples::event(19, now), samples::event(20, now)});
        state.events[1].notified = true;
        state.snapshot.records.today_count = 7;
        // The largest 64-bit integer can't be held exactly by a double, so a revision that went
        // through one would come back different.
        const NativeCacheSlot slot{key, std::numeric_limits<qint64>::max(), state};
        const QByteArray text = slot.encoded();
        // The text must be compact: no line breaks and no space after a colon.
        QVERIFY(!text.contains('\n') && !text.contains(": "));
        const NativeCacheSlot back = NativeCacheSlot::decode(text);
        QCOMPARE(back.key, slot.key);
        QCOMPARE(back.revision, std::numeric_limits<qint64>::max());
        QVERIFY(back.state == state);

        // A tombstone has no "state" key at all, and an absent today_count is left out.
        const QByteArray tombstone = NativeCacheSlot{u"k"_s, 0, std::nullopt}.encoded();
        QCOMPARE(tombstone, QByteArray(R"({"key":"k","revision":0})"));
        QVERIFY(!samples::state(1).toJson().value("snapshot"_L1).toObject().value("records"_L1)
                     .toObject().contains("today_count"_L1));
    }

    // The file is written straight from the records; it must stay the text of their JSON objects,
    // which is what every reader (and every older file) has.
    void encodedAsItsJsonObject_data()
    {
        QTest::addColumn<NativeCacheSlot>("slot");
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        constexpr qint64 highest = std::numeric_limits<qint64>::max();

        QTest::newRow("tombstone") << NativeCacheSlot{key, 0, std::nullopt};
        QTest::newRow("empty state") << NativeCacheSlot{key, 1, samples::state(0)};

        // Events out of cursor order and a filled latest list: encoding has to write the state as
        // it stands, without pruning it.
        NativeCachedState full = stateOf({3, 1, 2}, {}, 2);
        // A count of zero is still a present count, unlike the absent one in the sample state.
        full.snapshot.records.today_count = 0;
        QTest::newRow("events, flags and latest events") << NativeCacheSlot{key, 12, full};

        QList<qint64> cursors;
        for (int i = 1; i <= 500; ++i)
            cursors.append(i);
        QTest::newRow("500 events") << NativeCacheSlot{key, 500, stateOf(cursors, {}, 0)};

        // Both ends of the 64-bit range, in cursors, times and amounts. The lowest value has no
        // positive counterpart, so a writer that negates before printing digits would overflow.
        NativeCachedState extremes = stateOf({lowest, highest}, {}, 1);
        extremes.cursor = lowest;
        extremes.snapshot.cursor = highest;
        extremes.snapshot.as_of = lowest;
        extremes.snapshot.records.today_minor = lowest;
        extremes.snapshot.records.today_count = highest;
        extremes.events[0].value.amount_minor = -1;
        extremes.events[1].value.expires_at = lowest;
        QTest::newRow("integer extremes") << NativeCacheSlot{key, highest, extremes};

        // Every text escaped the way the JSON writer escapes it: quotes, backslashes and control
        // characters; other characters as UTF-8, two- to four-byte; a surrogate without its partner
        // as \u escape.
        QString controls;
        for (char16_t unit = 0; unit < 0x20; ++unit)
            controls.append(QChar(unit));
        NativeCachedState texts = stateOf({1, 2}, {}, 1);
        // The quote and backslash need escapes; the slash and U+007F next to them do not.
        texts.snapshot.records.currency = u"\"q\\b/"_s + QChar(0x7f);
        texts.snapshot.records.timezone = controls;
        texts.snapshot.records.local_date = u"é€中"_s + QString::fromUcs4(U"\U0001F6CD");
        // Three unpaired surrogates: a high one before a plain letter, a low one followed by a
        // high one, which is the wrong order for a pair, and a high one at the very end, where
        // there is no next unit to look at.
        texts.snapshot.records.seed_status = QString(QChar(0xd83d)) + u"x"_s + QChar(0xde00) + QChar(0xd83d);
        texts.events[0].value.event_id = QString();
        // The pair DBFF DFFF is U+10FFFF, the last code point. U+0800 and U+FFFF are the first and
        // last that take three bytes in UTF-8, and U+0080 and U+07FF below do the same for two.
        texts.events[1].value.kind = QString(QChar(0xdbff)) + QChar(0xdfff) + QChar(0x800) + QChar(0xffff);
        texts.snapshot.latest[0].display_label = QString(QChar(0x7ff)) + QChar(0x80);
        QTest::newRow("texts") << NativeCacheSlot{u"\u2028\n"_s, 3, texts};
    }

    void encodedAsItsJsonObject()
    {
        QFETCH(NativeCacheSlot, slot);
        // toJson() is the reference. QJsonObject keeps its keys sorted, so encoded() must write
        // its members in that order too; a field added to one of them and not the other fails
        // here.
        QCOMPARE(slot.encoded(), jsonText(slot.toJson()));
    }
};

// Runs without a GUI application, so no display is needed. The include after it brings in the moc
// output, needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(NativeCacheRecords)
#include "tst_native_cache_records.moc"
