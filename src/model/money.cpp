#include "model/money.h"

#include "model/texts.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// Amounts beyond this would overflow a 64-bit integer once turned into minor units; real amounts
// (at most 2^53 minor units) are far inside it.
constexpr double amountLimit = 9.2e16;

double sane(double amount)
{
    if (std::isnan(amount))
        return 0;
    return std::clamp(amount, -amountLimit, amountLimit);
}

// Nearest integer, halves away from zero. Callers keep |x| below 2^63.
qint64 rounded(double x)
{
    return static_cast<qint64>(std::llround(x));
}

QString digits(quint64 magnitude)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// printf's "%.1f" without its locale: correctly rounded from the exact binary value.
QString oneDecimal(double x)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString twoDigits(qint64 n)
{
    QString text = digits(static_cast<quint64>(n));
    return text.size() < 2 ? u'0' + text : text;
}

} // namespace

QString currencySymbol(QStringView code)
{
    struct Prefix {
        QStringView code;
        QStringView prefix;
    };
    static constexpr Prefix table[] = {
        {u"EUR", u"€"},     {u"USD", u"$"},     {u"GBP", u"£"},     {u"JPY", u"¥"},
        {u"PLN", u"zł "},   {u"CHF", u"CHF "},  {u"SEK", u"kr "},   {u"DKK", u"kr "},
        {u"NOK", u"kr "},   {u"CZK", u"Kč "},   {u"HUF", u"Ft "},   {u"RON", u"lei "},
        {u"BGN", u"лв "},
    };
    for (const Prefix& entry : table) {
        if (entry.code == code)
            return entry.prefix.toString();
    }
    return code.toString() + u' ';
}

QString grouped(qint64 n)
{
    // The unsigned magnitude also holds 2^63.
    const quint64 magnitude = n < 0 ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n);
    const QString plain = digits(magnitude);
    QString text;
    text.reserve(plain.size() + plain.size() / 3 + 1);
    if (n < 0)
        text += u'-';
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0)
            text += u',';
        text += plain[i];
    }
    return text;
}

QString plainInteger(qint64 n)
{
    const quint64 magnitude = n < 0 ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n);
    return n < 0 ? u'-' + digits(magnitude) : digits(magnitude);
}

double addAmounts(double a, double b)
{
    // Below this, a and b are each within 2^-18 of their figures and the sum's own rounding adds at
    // most 2^-16; scaled (and rounded once more), the sum lies within 0.4 of the exact number of
    // ten-thousandths, which rounding then finds.
    constexpr double reach = 0x1p36;
    constexpr double scale = 10'000;
    const double sum = a + b;
    if (!(std::fabs(a) < reach && std::fabs(b) < reach))
        return sum;
    return std::round(sum * scale) / scale;
}

QString money(double amount, QStringView code)
{
    amount = sane(amount);
    const qint64 cents = rounded(std::fabs(amount) * 100);
    QString text = amount < 0 ? u"-"_s : QString();
    return text + currencySymbol(code) + grouped(cents / 100) + u'.' + twoDigits(cents % 100);
}

QString shortMoney(double amount, QStringView code)
{
    amount = sane(amount);
    const QString prefix = currencySymbol(code);
    if (amount < 10000)
        return prefix + grouped(rounded(amount));
    if (amount < 100000)
        return prefix + oneDecimal(amount / 1000) + u'k';
    if (amount < 1000000)
        return prefix + digits(static_cast<quint64>(rounded(amount / 1000))) + u'k';
    return prefix + oneDecimal(amount / 1000000) + u'M';
}

QString statMoney(double amount, QStringView code)
{
    amount = sane(amount);
    if (amount < 1000)
        return money(amount, code);
    return currencySymbol(code) + grouped(rounded(amount));
}

std::optional<double> change(double current, double previous)
{
    if (!(previous > 0))
        return std::nullopt;
    return (current - previous) / previous * 100;
}

std::optional<QString> tidyCity(const std::optional<QString>& city)
{
    if (!city)
        return std::nullopt;
    const auto isBlank = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0, end = city->size();
    while (begin < end && isBlank(city->at(begin)))
        ++begin;
    while (end > begin && isBlank(city->at(end - 1)))
        --end;
    if (begin == end)
        return std::nullopt;
    const QString trimmed = city->sliced(begin, end - begin);
    if (trimmed != trimmed.toLower() && trimmed != trimmed.toUpper())
        return trimmed; // mixed case is the writer's choice ("McAllen")

    const QString lower = trimmed.toLower();
    QString text;
    text.reserve(lower.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        if (c.isSpace()) {
            wordStart = true;
            text += c;
            continue;
        }
        if (wordStart) {
            const qsizetype width = c.isHighSurrogate() && i + 1 < lower.size() ? 2 : 1;
            text += lower.sliced(i, width).toUpper();
            i += width - 1;
            wordStart = false;
        } else {
            text += c;
        }
    }
    return text;
}

QString flag(const std::optional<QString>& code)
{
    if (!code)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *code);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    if (count != 2)
        return {};
    QString text;
    for (char32_t scalar : code->toUpper().toUcs4()) {
        const char32_t shifted = scalar + 127397;
        if (shifted > 0x10FFFF || (shifted >= 0xD800 && shifted <= 0xDFFF))
            return {};
        text += QString::fromUcs4(&shifted, 1);
    }
    return text;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A locale's short time pattern made fit for QLocale::toString: without its seconds (and the
// separator before them), its day period ("B", "b": CLDR letters that Qt does not know, as in
// zh_TW's "Bh:mm") written as Qt's "AP", and any other letter Qt does not know left out, so that
// no pattern letter ever shows in the text. Quoted text stays.
QString timePattern(const QString& pattern)
{
    static constexpr QStringView known = u"hHmaApP";
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || !isAsciiLetter(c) || known.contains(c)) {
            result += c;
            continue;
        }
        while (i + 1 < pattern.size() && pattern[i + 1] == c)
            ++i;
        if (c == u'B' || c == u'b') {
            result += u"AP";
        } else if (c == u's' && !result.isEmpty() && (result.back() == u':' || result.back() == u'.')) {
            result.chop(1);
        }
    }
    return result.trimmed();
}

// Every decimal digit of any script as its ASCII digit.
QString asciiDigits(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const int value = QChar::category(c) == QChar::Number_DecimalDigit ? QChar::digitValue(c) : -1;
        if (value >= 0)
            result += QChar(u'0' + value);
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

} // namespace

QString timeAgo(const QDateTime& date, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    const qint64 age = date.msecsTo(now);
    if (age < 90'000)
        return texts::justNow.toString();
    if (age < 3'600'000)
        return texts::minutesAgo.toString().arg(digits(static_cast<quint64>(age / 60'000)));
    return shortTime(date, locale, zone);
}

QString timeAgo(const QDateTime& date)
{
    return timeAgo(date, QDateTime::fromMSecsSinceEpoch(wallClockMs(), Qt::UTC), QLocale(),
                   QTimeZone::systemTimeZone());
}

QString shortTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    // The locale writes its own day-period words (and, in some scripts, its own digits).
    const QTime time = date.toTimeZone(zone).time();
    return asciiDigits(locale.toString(time, timePattern(locale.timeFormat(QLocale::ShortFormat))));
}

QString shortDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    // The same for dates: month names, if the layout has any, come out in English.
    return date.toTimeZone(zone).date().toString(locale.dateFormat(QLocale::ShortFormat));
}

} // namespace trelbo
