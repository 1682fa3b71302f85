/*
 * Pins the text made from amounts, counts, cities, country codes and times, and the arithmetic of
 * percentage changes. The money rows run under both the C and the German locale and must give the
 * same text, so cleanup() puts the process-wide locales back after each row. The time functions
 * take their locale and time zone as arguments instead, and the last slot runs one of them over
 * Qt's whole list of locales.
 */
#include "model/money.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <clocale>
#include <cmath>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// The whole units shown when an amount is too large. In hundredths this is 9.2e18, just below the
// qint64 maximum of about 9.22e18.
const QString clampedUnits = u"92,000,000,000,000,000"_s;
} // namespace

class Money : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row, also a failed or skipped one, so a German row cannot affect the
    // next.
    void cleanup()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    void formats_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("function");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");

        // In the money rows, a code without a symbol is printed as given and followed by a space,
        // so an empty code leaves just the space. Codes are case-sensitive: eur does not get the
        // euro sign. The sign follows the amount before rounding: -0.004 gives -€0.00, while -0.0
        // is not below zero and gives €0.00.
        struct Case {
            const char* function;
            double amount;
            const char16_t* code;
            QString expected;
        };
        // shortMoney puts the minus after the symbol and shortens from 10,000 up: 12345 gives
        // 12.3k, 123456 drops the decimal and gives 123k, and 999500 is still counted in thousands
        // as 1000k. The unit is chosen before rounding, so 99950 keeps its decimal as 100.0k.
        // Minus infinity lies below these thresholds and is written out in full. statMoney drops
        // the cents from 1,000 up, which is why -1e300 still shows them.
        const Case cases[] = {
            {"money", 1234.5, u"EUR", u"€1,234.50"_s},
            {"money", -3, u"EUR", u"-€3.00"_s},
            {"money", 12, u"CHF", u"CHF 12.00"_s},
            {"money", 0, u"USD", u"$0.00"_s},
            {"money", 1.005, u"EUR", u"€1.00"_s},  // 100.49999999999999 cents
            {"money", 0.125, u"EUR", u"€0.13"_s},  // halves away from zero
            {"money", -0.004, u"EUR", u"-€0.00"_s},
            {"money", -0.0, u"EUR", u"€0.00"_s},
            {"money", 5, u"XYZ", u"XYZ 5.00"_s},
            {"money", 5, u"", u" 5.00"_s},
            {"money", 5, u"eur", u"eur 5.00"_s},
            {"money", 7, u"PLN", u"zł 7.00"_s},
            {"money", 7, u"BGN", u"лв 7.00"_s},
            {"money", notANumber, u"EUR", u"€0.00"_s},
            {"money", infinity, u"EUR", u"€"_s + clampedUnits + u".00"_s},
            {"money", -infinity, u"EUR", u"-€"_s + clampedUnits + u".00"_s},
            {"money", 1e300, u"EUR", u"€"_s + clampedUnits + u".00"_s},
            {"money", -1e300, u"EUR", u"-€"_s + clampedUnits + u".00"_s},
            {"shortMoney", 9999.4, u"EUR", u"€9,999"_s},
            {"shortMoney", 9999.5, u"EUR", u"€10,000"_s},
            {"shortMoney", 12345, u"EUR", u"€12.3k"_s},
            {"shortMoney", 12250, u"EUR", u"€12.2k"_s},    // an exact tie rounds as printf does
            {"shortMoney", 99950, u"EUR", u"€100.0k"_s},
            {"shortMoney", 123456, u"EUR", u"€123k"_s},
            {"shortMoney", 999500, u"EUR", u"€1000k"_s},
            {"shortMoney", 1234567, u"EUR", u"€1.2M"_s},
            {"shortMoney", 1234567890, u"EUR", u"€1234.6M"_s},
            {"shortMoney", -5, u"EUR", u"€-5"_s},
            {"shortMoney", notANumber, u"EUR", u"€0"_s},
            {"shortMoney", infinity, u"EUR", u"€92000000000.0M"_s},
            {"shortMoney", -infinity, u"EUR", u"€-"_s + clampedUnits},
            {"statMoney", 999.99, u"EUR", u"€999.99"_s},
            {"statMoney", 1000, u"EUR", u"€1,000"_s},
            {"statMoney", 1234.5, u"EUR", u"€1,235"_s},
            {"statMoney", notANumber, u"EUR", u"€0.00"_s},
            {"statMoney", 1e300, u"EUR", u"€"_s + clampedUnits},
            {"statMoney", -1e300, u"EUR", u"-€"_s + clampedUnits + u".00"_s},
        };
        // The expected text is the same in both passes: a German decimal comma or grouping point
        // would fail the second.
        for (bool german : {false, true}) {
            for (const Case& c : cases) {
                // The temporary UTF-8 copy of the code lives until the end of this statement, so
                // its pointer is valid while addRow builds the name.
                QTest::addRow("%s %s(%g %s)", german ? "de" : "C", c.function, c.amount,
                              QString::fromUtf16(c.code).toUtf8().constData())
                    << german << QString::fromLatin1(c.function) << c.amount
                    << QString::fromUtf16(c.code) << c.expected;
            }
        }
    }

    void formats()
    {
        QFETCH(bool, german);
        QFETCH(QString, function);
        QFETCH(double, amount);
        QFETCH(QString, code);
        if (german) {
            if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
                QSKIP("the de_DE.UTF-8 locale is not installed (scripts/setup generates it)");
            // Qt keeps its own default locale, which setlocale does not change, so both are
            // switched.
            QLocale::setDefault(QLocale::German);
        }
        QString text;
        if (function == u"money")
            text = money(amount, code);
        else if (function == u"shortMoney")
            text = shortMoney(amount, code);
        else
            text = statMoney(amount, code);
        QTEST(text, "expected");
    }

    void groupedIntegers_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << u"0"_s;
        QTest::newRow("999") << qint64(999) << u"999"_s;
        QTest::newRow("-1000") << qint64(-1000) << u"-1,000"_s;
        // Six digits fill two groups exactly, so no comma may stand in front.
        QTest::newRow("100000") << qint64(100000) << u"100,000"_s;
        QTest::newRow("1234567") << qint64(1234567) << u"1,234,567"_s;
        // The lowest value has no positive counterpart in qint64, so the digits cannot be found by
        // simply negating it.
        QTest::newRow("min") << std::numeric_limits<qint64>::min() << u"-9,223,372,036,854,775,808"_s;
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << u"9,223,372,036,854,775,807"_s;
    }

    void groupedIntegers()
    {
        QFETCH(qint64, n);
        QTEST(grouped(n), "expected");
    }

    // The second argument is the base: from 100 to 150 is (150 - 100) / 100, or 50 percent. There
    // is a result only for a base above zero, a comparison that NaN fails as well.
    void percentChange()
    {
        QCOMPARE(change(5, 0), std::nullopt);
        QCOMPARE(change(5, -1), std::nullopt);
        QCOMPARE(change(5, notANumber), std::nullopt);
        QCOMPARE(change(0, 5), std::optional<double>(-100));
        QCOMPARE(change(150, 100), std::optional<double>(50));
        QCOMPARE(change(50, 100), std::optional<double>(-50));
    }

    void cities()
    {
        QCOMPARE(tidyCity(std::nullopt), std::nullopt);
        // Tabs and no-break spaces are trimmed too, and a city with nothing left counts as none.
        QCOMPARE(tidyCity(u" \t\u00A0"_s), std::nullopt);
        // Names all in lower or all in upper case get a capital on each word, while mixed case
        // such as McAllen is kept.
        QCOMPARE(tidyCity(u"  são paulo\t"_s), std::optional(u"São Paulo"_s));
        QCOMPARE(tidyCity(u"NEW YORK"_s), std::optional(u"New York"_s));
        QCOMPARE(tidyCity(u" McAllen "_s), std::optional(u"McAllen"_s));
        QCOMPARE(tidyCity(u"oslo\n"_s), std::optional(u"Oslo\n"_s)); // line breaks are not trimmed
    }

    void flags()
    {
        QCOMPARE(flag(u"gb"_s), flag(u"GB"_s));
        // Each letter becomes a regional indicator symbol, counted from U+1F1E6 for A: D is three
        // further on at U+1F1E9, and E is U+1F1EA.
        QCOMPARE(flag(u"de"_s), u"\U0001F1E9\U0001F1EA"_s);
        // Anything but a two-letter code gives an empty string.
        QCOMPARE(flag(u"gbr"_s), QString());
        QCOMPARE(flag(std::nullopt), QString());
    }

    // Ages under 90 seconds, negative ones included, read "just now". Below an hour the minutes
    // are rounded down, so 119 s is 1 min and 3599 s is 59 min. From 3600 s on, the time of day is
    // shown.
    void timeAgo_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("berlin");
        // now is 2024-03-10 14:05:30 UTC; an hour earlier is 13:05 UTC, 14:05 in Berlin.
        QTest::newRow("89.9 s") << qint64(89'900) << u"en_US"_s << u"just now"_s << u"just now"_s;
        QTest::newRow("ahead of now") << qint64(-300'000) << u"en_US"_s << u"just now"_s << u"just now"_s;
        QTest::newRow("90 s") << qint64(90'000) << u"en_US"_s << u"1 min ago"_s << u"1 min ago"_s;
        QTest::newRow("119 s") << qint64(119'000) << u"en_US"_s << u"1 min ago"_s << u"1 min ago"_s;
        QTest::newRow("3599 s") << qint64(3'599'000) << u"en_US"_s << u"59 min ago"_s << u"59 min ago"_s;
        QTest::newRow("an hour, 12-hour clock") << qint64(3'600'000) << u"en_US"_s << u"1:05 PM"_s << u"2:05 PM"_s;
        QTest::newRow("24-hour clock") << qint64(3'600'000) << u"de_DE"_s << u"13:05"_s << u"14:05"_s;
        QTest::newRow("C locale, seconds left out") << qint64(3'600'000) << u"C"_s << u"13:05"_s << u"14:05"_s;
        QTest::newRow("native digits become ASCII") << qint64(3'600'000) << u"fa_IR"_s << u"13:05"_s << u"14:05"_s;
        QTest::newRow("the locale's own day period") << qint64(3'600'000) << u"ko_KR"_s << u"오후 1:05"_s
                                                      << u"오후 2:05"_s;
        QTest::newRow("a day period Qt has no letter for") << qint64(3'600'000) << u"zh_TW"_s << u"下午1:05"_s
                                                            << u"下午2:05"_s;
        // These digits lie above U+FFFF and take two QChars each, so code that looks at one QChar
        // at a time does not recognise them.
        QTest::newRow("digits outside the basic plane") << qint64(3'600'000) << u"ccp"_s << u"1:05 PM"_s
                                                         << u"2:05 PM"_s;
        // 25 hours before now is 13:05 UTC on the day before, and the text gives no hint of the
        // date.
        QTest::newRow("yesterday: time only") << qint64(86'400'000 + 3'600'000) << u"de_DE"_s << u"13:05"_s
                                              << u"14:05"_s;
    }

    void timeAgo()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, locale);
        QFETCH(QString, utc);
        QFETCH(QString, berlin);
        // A fixed moment keeps the rows stable. Berlin is still on winter time on this day, one
        // hour ahead of UTC.
        const QDateTime now(QDate(2024, 3, 10), QTime(14, 5, 30), Qt::UTC);
        const QDateTime date = now.addMSecs(-ageMs);
        // Qualified because the slot of the same name would otherwise hide the function.
        QCOMPARE(trelbo::timeAgo(date, now, QLocale(locale), QTimeZone::utc()), utc);
        QCOMPARE(trelbo::timeAgo(date, now, QLocale(locale), QTimeZone("Europe/Berlin")), berlin);
    }

    // Every locale Qt has: its short time with ASCII digits, the hour and minutes shown, a
    // 12-hour layout with one of the locale's own day-period words, and no pattern letter left in
    // the text (letters come only from those words and the pattern's quoted text).
    void timesOfDayInEveryLocale()
    {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // An empty list would let the loop below pass without checking anything.
        QVERIFY(locales.size() > 600);
        for (const QLocale& locale : locales) {
            const QString pattern = locale.timeFormat(QLocale::ShortFormat);
            QString quoted;
            bool inQuotes = false;
            bool twelveHours = false;
            // Reads the pattern as the formatter should: a lower-case h outside quotes marks a
            // 12-hour layout, and quoted letters are collected because they may appear in the
            // result. A doubled quote flips the state twice and so changes nothing.
            for (const QChar c : pattern) {
                if (c == u'\'')
                    inQuotes = !inQuotes;
                else if (inQuotes)
                    quoted += c;
                else if (c == u'h')
                    twelveHours = true;
            }
            // One hour from each half of the day: both show 1 on a 12-hour clock, but 1 and 13 on
            // a 24-hour clock.
            for (const int hour : {1, 13}) {
                const QDateTime date(QDate(2024, 3, 10), QTime(hour, 5), Qt::UTC);
                const QString text = shortTime(date, locale, QTimeZone::utc());
                // The failure message, so that a failing locale is named along with its pattern
                // and text.
                const QByteArray what = locale.name().toUtf8() + " (" + pattern.toUtf8() + "): " + text.toUtf8();
                QString rest = text;
                // isDigit() is true for other scripts' digits as well, so native digits left in
                // the text are caught.
                for (const QChar c : text) {
                    QVERIFY2(!c.isDigit() || (c >= u'0' && c <= u'9'), what.constData());
                }
                // The numbers shown: the hour (on the 12-hour clock in a 12-hour layout), then the
                // minutes, padded or not as the locale writes them.
                QList<int> numbers;
                // Reading the runs as numbers drops the padding: "1:05 PM" gives 1 and 5.
                for (const QString& run : text.split(QRegularExpression(u"[^0-9]+"_s), Qt::SkipEmptyParts))
                    numbers.append(run.toInt());
                // Comparing the whole list also rules out a third number, such as seconds.
                QVERIFY2(numbers == (QList<int>{twelveHours ? 1 : hour, 5}), what.constData());
                const QString period = hour < 12 ? locale.amText() : locale.pmText();
                if (twelveHours)
                    QVERIFY2(!period.isEmpty() && text.contains(period, Qt::CaseInsensitive), what.constData());
                // Day-period words may contain any letters, so they go before the search for stray
                // ones. A locale without such words loses nothing here, as removing an empty
                // string has no effect.
                rest.remove(locale.amText(), Qt::CaseInsensitive);
                rest.remove(locale.pmText(), Qt::CaseInsensitive);
                for (const QChar c : std::as_const(rest)) {
                    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                    QVERIFY2(!letter || quoted.contains(c), what.constData());
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(Money)
#include "tst_money.moc"
