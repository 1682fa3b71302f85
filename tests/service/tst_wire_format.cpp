/*
 * Tests the rules for data on the wire: typed reading and writing of JSON, text patterns, store
 * time zones and integer bounds. The reader table sends its documents through read(), which parses
 * them, picks a typed reader by name and flattens the result to one string, so that values,
 * absence and refusal share a single expected column. The remaining tests call the parser, the
 * writer or the wire functions directly. The JSON side refuses by throwing DecodeError, the wire
 * side by returning false or an empty optional.
 */
#include "service/strict_json.h"
#include "service/wire_rules.h"

#include <QTest>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {
// Reads "v" of a one-key document with the named reader, as text: the value, "absent" or "error".
QString read(const QByteArray& document, const QString& reader)
{
    // Parsing stands before the try block, so an exception from it is not turned into "error" but
    // leaves the function and fails the test. Rows therefore need well-formed JSON, and malformed
    // text belongs in topLevel_data().
    const QJsonObject object = json::toObject(parseJson(document));
    const auto key = "v"_L1;
    try {
        if (reader == u"integer")
            return QString::number(json::required<qint64>(object, key));
        // The optional readers must keep absence and a wrong type apart: null or a missing key
        // gives an empty optional, while {"v":"5"} still throws.
        if (reader == u"integer?") {
            const auto value = json::optional<qint64>(object, key);
            return value ? QString::number(*value) : u"absent"_s;
        }
        if (reader == u"bool")
            return json::required<bool>(object, key) ? u"true"_s : u"false"_s;
        if (reader == u"bool?") {
            const auto value = json::optional<bool>(object, key);
            // The outer test asks whether there is a value, the inner one what it is, so a present
            // false gives "false" and not "absent".
            return value ? (*value ? u"true"_s : u"false"_s) : u"absent"_s;
        }
        if (reader == u"text")
            return json::required<QString>(object, key);
        if (reader == u"list") {
            QStringList texts;
            for (qint64 value : json::required<QList<qint64>>(object, key))
                texts.append(QString::number(value));
            return texts.join(u',');
        }
    } catch (const DecodeError& error) {
        // Every refusal names where it happened.
        if (!error.path().startsWith(u'v'))
            return u"error without path: "_s + error.message();
        // The message is dropped, so the rows check only that a refusal happened and that its path
        // starts at v. errorPathOfListElement() checks the exact wording.
        return u"error"_s;
    }
    // Every branch above returns, so this is reached only when a row names a reader that does not
    // exist. Aborting keeps a typo from passing as a decoding result.
    qFatal("unknown reader");
}
} // namespace

class WireFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readers_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected");

        QTest::newRow("integer") << QByteArray(R"({"v":5})") << u"integer"_s << u"5"_s;
        // JSON has a single number type, so 5.0 and 4.5e15 are integers because their value is
        // whole, however they are written.
        QTest::newRow("integer written 5.0") << QByteArray(R"({"v":5.0})") << u"integer"_s << u"5"_s;
        QTest::newRow("integer exponent") << QByteArray(R"({"v":4.5e15})") << u"integer"_s
                                          << u"4500000000000000"_s;
        // Both 64-bit limits need more digits than a double holds. Read through a double,
        // 9223372036854775807 would round up to 2^63, so the parser has to keep such numbers as
        // integers.
        QTest::newRow("INT64_MAX") << QByteArray(R"({"v":9223372036854775807})") << u"integer"_s
                                   << u"9223372036854775807"_s;
        QTest::newRow("INT64_MIN") << QByteArray(R"({"v":-9223372036854775808})") << u"integer"_s
                                   << u"-9223372036854775808"_s;
        QTest::newRow("integer as text") << QByteArray(R"({"v":"5"})") << u"integer"_s << u"error"_s;
        QTest::newRow("fraction") << QByteArray(R"({"v":5.5})") << u"integer"_s << u"error"_s;
        // These two numbers are whole but do not fit in 64 bits. They must be refused, not
        // clamped; 2^63 is just one above the largest qint64.
        QTest::newRow("1e300") << QByteArray(R"({"v":1e300})") << u"integer"_s << u"error"_s;
        QTest::newRow("2^63") << QByteArray(R"({"v":9223372036854775808})") << u"integer"_s
                              << u"error"_s;
        QTest::newRow("integer true") << QByteArray(R"({"v":true})") << u"integer"_s << u"error"_s;
        QTest::newRow("integer null") << QByteArray(R"({"v":null})") << u"integer"_s << u"error"_s;
        QTest::newRow("integer missing") << QByteArray(R"({"w":5})") << u"integer"_s << u"error"_s;
        // Null equals a missing key for an optional reader, though both are errors for a required
        // one, as the two rows above show.
        QTest::newRow("optional null") << QByteArray(R"({"v":null})") << u"integer?"_s << u"absent"_s;
        QTest::newRow("optional missing") << QByteArray(R"({})") << u"integer?"_s << u"absent"_s;
        QTest::newRow("optional wrong type") << QByteArray(R"({"v":"5"})") << u"integer?"_s
                                             << u"error"_s;
        QTest::newRow("optional fraction") << QByteArray(R"({"v":0.5})") << u"integer?"_s
                                           << u"error"_s;
        QTest::newRow("bool") << QByteArray(R"({"v":false})") << u"bool"_s << u"false"_s;
        // Numbers and booleans are not converted in either direction: 0 and 1 are no bool, just as
        // true is no integer above.
        QTest::newRow("bool 0") << QByteArray(R"({"v":0})") << u"bool"_s << u"error"_s;
        QTest::newRow("bool 1") << QByteArray(R"({"v":1})") << u"bool?"_s << u"error"_s;
        QTest::newRow("bool as text") << QByteArray(R"({"v":"true"})") << u"bool"_s << u"error"_s;
        QTest::newRow("optional bool") << QByteArray(R"({"v":true})") << u"bool?"_s << u"true"_s;
        // Inside the raw literal the backslash and the n are two characters that form a JSON
        // escape. The expected text holds the real line feed they decode to.
        QTest::newRow("text") << QByteArray(R"({"v":"a\nb"})") << u"text"_s << u"a\nb"_s;
        QTest::newRow("text as number") << QByteArray(R"({"v":5})") << u"text"_s << u"error"_s;
        QTest::newRow("text as array") << QByteArray(R"({"v":["a"]})") << u"text"_s << u"error"_s;
        QTest::newRow("key matched exactly") << QByteArray(R"({"V":"a"})") << u"text"_s
                                             << u"error"_s;
        QTest::newRow("unknown key ignored") << QByteArray(R"({"v":"a","extra":[1,{}]})")
                                             << u"text"_s << u"a"_s;
        QTest::newRow("list") << QByteArray(R"({"v":[1,2,3]})") << u"list"_s << u"1,2,3"_s;
        // Joining no elements gives an empty string, and Qt compares null and empty strings as
        // equal, so QString() fits as the expected value.
        QTest::newRow("empty list") << QByteArray(R"({"v":[]})") << u"list"_s << QString();
        QTest::newRow("list element wrong") << QByteArray(R"({"v":[1,"2"]})") << u"list"_s
                                            << u"error"_s;
        QTest::newRow("list element null") << QByteArray(R"({"v":[1,null]})") << u"list"_s
                                           << u"error"_s;
        QTest::newRow("list as object") << QByteArray(R"({"v":{"0":1}})") << u"list"_s
                                        << u"error"_s;
    }

    void readers()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, reader);
        QFETCH(QString, expected);
        QCOMPARE(read(document, reader), expected);
    }

    void errorPathOfListElement()
    {
        const QJsonObject object = json::toObject(parseJson(R"({"v":[1,2,"3"]})"));
        try {
            json::required<QList<qint64>>(object, "v"_L1);
            QFAIL("decoded");
        } catch (const DecodeError& error) {
            // Indexes start at zero, so the third element is v[2]. The text from what() is the
            // path, a colon and the message.
            QCOMPARE(error.path(), u"v[2]"_s);
            QCOMPARE(QByteArray(error.what()), QByteArray("v[2]: expected an integer"));
        }
    }

    void topLevel_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<int>("type");

        QTest::newRow("null") << QByteArray("null") << true << int(QJsonValue::Null);
        QTest::newRow("number") << QByteArray(" 5 ") << true << int(QJsonValue::Double);
        QTest::newRow("string") << QByteArray(R"("x")") << true << int(QJsonValue::String);
        QTest::newRow("object") << QByteArray("{}") << true << int(QJsonValue::Object);
        QTest::newRow("array") << QByteArray("[1]") << true << int(QJsonValue::Array);
        // Refused rows carry 0 only to fill the column, since topLevel() ends in its catch block
        // before a type is compared.
        QTest::newRow("empty") << QByteArray() << false << 0;
        QTest::newRow("whitespace") << QByteArray(" \n\t ") << false << 0;
        // This row and the next guard a parser that puts brackets around the text to accept plain
        // values: "1,2" would become the valid array [1,2], and "1],[2" would become [1],[2].
        // Exactly one value has to be left.
        QTest::newRow("two values") << QByteArray("1,2") << false << 0;
        QTest::newRow("closing the wrapper") << QByteArray("1],[2") << false << 0;
        QTest::newRow("trailing text") << QByteArray(R"({"a":1}x)") << false << 0;
        QTest::newRow("malformed") << QByteArray("nul") << false << 0;
        QTest::newRow("trailing comma") << QByteArray("1,") << false << 0;
    }

    void topLevel()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, parses);
        QFETCH(int, type);
        // Only DecodeError counts as a refusal. An exception of another type would leave the slot
        // and fail the test.
        try {
            const QJsonValue value = parseJson(text);
            QVERIFY(parses);
            QCOMPARE(int(value.type()), type);
        } catch (const DecodeError&) {
            QVERIFY(!parses);
        }
    }

    void writesCompactExactIntegersWithoutNull()
    {
        QJsonObject object{{"max"_L1, std::numeric_limits<qint64>::max()},
                           {"min"_L1, std::numeric_limits<qint64>::min()}};
        // An empty optional must add no key at all, neither "absent" nor a null. The optional
        // readers then see a missing key and report absence again.
        json::insertOptional(object, "absent"_L1, std::optional<qint64>());
        json::insertOptional(object, "present"_L1, std::optional<QString>(u"x"_s));
        const QByteArray text = jsonText(object);
        // QJsonObject keeps its keys sorted, so the order in the text does not depend on the order
        // of insertion and the bytes can be compared directly.
        QCOMPARE(text, QByteArray(
            R"({"max":9223372036854775807,"min":-9223372036854775808,"present":"x"})"));
        const QJsonObject back = json::toObject(parseJson(text));
        QCOMPARE(json::required<qint64>(back, "max"_L1), std::numeric_limits<qint64>::max());
        QCOMPARE(json::required<qint64>(back, "min"_L1), std::numeric_limits<qint64>::min());
    }

    // Every wire pattern matches the whole text in ASCII: a trailing line feed or digits of
    // another script are refused.
    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");

        // Samples with the exact accepted lengths, 64 and 43. The rows below change one property
        // at a time, so a failing row points to the rule that broke.
        const QString eventId = QString(64, u'a');
        const QString ticket = QString(43, u'A');
        QTest::newRow("scope id") << u"scope"_s << u"ws_1-A"_s << true;
        QTest::newRow("scope id, 128") << u"scope"_s << QString(128, u'x') << true;
        QTest::newRow("scope id, 129") << u"scope"_s << QString(129, u'x') << false;
        QTest::newRow("scope id, empty") << u"scope"_s << QString() << false;
        // In a regular expression "$" also matches just before a final line feed, so a pattern
        // anchored with "^" and "$" would let this text through.
        QTest::newRow("scope id, line feed") << u"scope"_s << u"ws1\n"_s << false;
        QTest::newRow("scope id, leading line feed") << u"scope"_s << u"\nws1"_s << false;
        QTest::newRow("currency") << u"currency"_s << u"EUR"_s << true;
        QTest::newRow("currency, line feed") << u"currency"_s << u"EUR\n"_s << false;
        QTest::newRow("currency, lower case") << u"currency"_s << u"eur"_s << false;
        QTest::newRow("currency, accented") << u"currency"_s << u"\u00c9UR"_s << false;
        // Only the shape is checked: month 13 and day 45 pass. Code that needs a real calendar day
        // has to check for it separately.
        QTest::newRow("local date") << u"date"_s << u"2024-13-45"_s << true;
        QTest::newRow("local date, line feed") << u"date"_s << u"2024-01-05\n"_s << false;
        QTest::newRow("local date, one-digit month") << u"date"_s << u"2024-1-05"_s << false;
        // The escapes spell 2024 with digits of another script. QChar::isDigit() accepts those, so
        // the check has to be limited to ASCII 0 to 9.
        QTest::newRow("local date, Arabic-Indic") << u"date"_s << u"\u0662\u0660\u0662\u0664-01-05"_s
                                                  << false;
        QTest::newRow("local date, full-width") << u"date"_s << u"\uff12\uff10\uff12\uff14-01-05"_s
                                                << false;
        QTest::newRow("event id") << u"event"_s << eventId << true;
        QTest::newRow("event id, line feed") << u"event"_s << eventId + u'\n' << false;
        QTest::newRow("event id, upper case") << u"event"_s << QString(64, u'A') << false;
        QTest::newRow("event id, 63") << u"event"_s << QString(63, u'a') << false;
        QTest::newRow("ticket") << u"ticket"_s << ticket << true;
        QTest::newRow("ticket, line feed") << u"ticket"_s << ticket + u'\n' << false;
        QTest::newRow("ticket, 42") << u"ticket"_s << QString(42, u'A') << false;
        QTest::newRow("ticket, 44") << u"ticket"_s << QString(44, u'A') << false;
        // One wrong character after 42 good ones keeps the length at 43, so only the character can
        // cause the refusal.
        QTest::newRow("ticket, plus") << u"ticket"_s << QString(42, u'A') + u'+' << false;
        QTest::newRow("ticket, equals") << u"ticket"_s << QString(42, u'A') + u'=' << false;
        QTest::newRow("request id, 128") << u"request"_s << QString(128, u'_') << true;
        // With its line feed the sample has 44 characters, well below the 128 accepted above, so
        // its length is not the reason for refusal.
        QTest::newRow("request id, line feed") << u"request"_s << ticket + u'\n' << false;
    }

    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        // The last branch takes "ticket" and every name not listed, so a new pattern needs its own
        // branch here as well as its rows.
        const bool result = pattern == u"scope"      ? wire::isScopeId(text)
                            : pattern == u"currency" ? wire::isCurrencyCode(text)
                            : pattern == u"date"     ? wire::isLocalDate(text)
                            : pattern == u"event"    ? wire::isEventId(text)
                            : pattern == u"request"  ? wire::isRequestId(text)
                                                     : wire::isTicket(text);
        QCOMPARE(result, matches);
    }

    void storeTimeZone_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("known");

        QTest::newRow("Europe/Berlin") << u"Europe/Berlin"_s << true;
        QTest::newRow("Etc/UTC") << u"Etc/UTC"_s << true;
        QTest::newRow("GMT") << u"GMT"_s << true;
        QTest::newRow("US/Pacific") << u"US/Pacific"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Mars/Base") << u"Mars/Base"_s << false;
        QTest::newRow("line feed") << u"Europe/Berlin\n"_s << false;
        // A zone file reached through ".." is still a path trick, and so is a bare "..".
        QTest::newRow("dot-dot step") << u"Europe/../Europe/Berlin"_s << false;
        QTest::newRow("dot step") << u"./UTC"_s << false;
        QTest::newRow("outside the database") << u"../../../../dev/null"_s << false;
        // Names the zone database gives its zones and links, as the service may send them.
        QTest::newRow("UTC") << u"UTC"_s << true;
        QTest::newRow("renamed zone's old name") << u"Europe/Kiev"_s << true;
        QTest::newRow("three levels") << u"America/Argentina/Buenos_Aires"_s << true;
        QTest::newRow("hyphen") << u"America/Port-au-Prince"_s << true;
        QTest::newRow("plus") << u"Etc/GMT+5"_s << true;
        // Qt reads anything else as a path below the zone database, or as a POSIX rule.
        QTest::newRow("NUL after dot-dot") << QString::fromUtf16(u"..\0x", 4) << false;
        // The length of 4 counts the NUL. Without it, reading would stop at the NUL and the row
        // would test the valid name UTC.
        QTest::newRow("NUL after a zone") << QString::fromUtf16(u"UTC\0", 4) << false;
        QTest::newRow("system zone") << u"localtime"_s << false;
        QTest::newRow("absolute path") << u"/etc/localtime"_s << false;
        QTest::newRow("rule") << u"FOO3"_s << false;
        // A plus sign alone decides nothing: Etc/GMT+5 above is a name in the database, while this
        // is a rule made of an abbreviation and an offset.
        QTest::newRow("rule with offset") << u"XYZ+25"_s << false;
        QTest::newRow("rule with transitions") << u"EST5EDT,M3.2.0,M11.1.0"_s << false;
        QTest::newRow("folder") << u"Europe"_s << false;
        // A file system that ignores letter case could open the Berlin file under this name, so
        // finding a file is not proof of a known zone.
        QTest::newRow("other letter case") << u"europe/berlin"_s << false;
        QTest::newRow("trailing space") << u"Europe/Berlin "_s << false;
        QTest::newRow("not a zone file") << u"zone1970.tab"_s << false;
    }

    void storeTimeZone()
    {
        QFETCH(QString, id);
        QFETCH(bool, known);
        const auto zone = wire::storeTimeZone(id);
        QCOMPARE(zone.has_value(), known);
        // The id must come back as it was given: an alias such as Europe/Kiev is not replaced by
        // the newer name of its zone.
        if (zone)
            QCOMPARE(zone->id(), id.toUtf8());
    }

    void safeBounds()
    {
        // The bound is 2^53 - 1. Up to there a double holds each integer exactly and no
        // neighbouring integer rounds to the same value.
        constexpr qint64 max = wire::maxSafeInteger;
        static_assert(max == 9'007'199'254'740'991);
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        QVERIFY(wire::isSafeMagnitude(-max) && wire::isSafeMagnitude(max));
        QVERIFY(!wire::isSafeMagnitude(-max - 1) && !wire::isSafeMagnitude(max + 1));
        // The lowest qint64 has no positive counterpart, so a check that negates the value or
        // takes its absolute value would overflow. Comparing against both bounds avoids that.
        QVERIFY(!wire::isSafeMagnitude(lowest) && !wire::isSafeMagnitude(highest));
        // Counts share the upper bound but start at zero, so -1 is a safe magnitude and yet no
        // safe count.
        QVERIFY(wire::isSafeCount(0) && wire::isSafeCount(max));
        QVERIFY(!wire::isSafeCount(-1) && !wire::isSafeCount(max + 1));
        QVERIFY(!wire::isSafeCount(lowest) && !wire::isSafeCount(highest));
    }
};

QTEST_GUILESS_MAIN(WireFormatTest)
#include "tst_wire_format.moc"
