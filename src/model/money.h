#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QDateTime;
class QLocale;
class QTimeZone;

// Locale-free texts for amounts and counts: "," groups thousands, "." marks decimals, and the
// currency prefix comes from a fixed table. Amounts are doubles in major units.
namespace trelbo {

// The display prefix of a currency code: "€", "$", "£", "¥" or one of nine codes with a blank;
// any other code (the empty one included) followed by a blank.
QString currencySymbol(QStringView code);

// An integer with "," every three digits; −2^63 included.
QString grouped(qint64 n);

// An integer as plain decimal digits with a leading "-" when negative, without grouping.
QString plainInteger(qint64 n);

// The sum of two amounts as exact as the amounts themselves. Amounts are whole minor units of at
// most four decimals, which doubles mostly hold only nearly, so a plain sum or difference can land a
// hair beside the figure it stands for (4.35 − 1.85 gives 2.4999999999999996), and whole units or
// cents would then round the wrong way. The sum is the double of the nearest ten-thousandth, the
// one the service's own total of those minor units gives; beyond 2^36 (about 6.9e10) major units,
// where doubles stop telling ten-thousandths apart surely, it is the plain sum.
double addAmounts(double a, double b);

// Sign, prefix, grouped whole units and always two decimals: "-€1,234.50".
QString money(double amount, QStringView code);

// Compact: grouped below 10000, then "12.3k", "123k", "1.2M"; the sign follows the prefix.
QString shortMoney(double amount, QStringView code);

// money() below 1000, else grouped whole units.
QString statMoney(double amount, QStringView code);

// Percent change of current against previous; none unless previous is greater than zero.
std::optional<double> change(double current, double previous);

// A city name trimmed of blanks and tabs, capitalised word by word when written in one case.
std::optional<QString> tidyCity(const std::optional<QString>& city);

// The regional-indicator flag of a two-character country code, else the empty text.
QString flag(const std::optional<QString>& code);

// How long before `now` a moment was: "just now" under 90 seconds (a moment after `now` too), whole
// minutes ("12 min ago") under an hour, else its time of day in `zone` (shortTime).
QString timeAgo(const QDateTime& date, const QDateTime& now, const QLocale& locale, const QTimeZone& zone);
// The same against the wall clock, in the default locale (QLocale()) and the system's time zone.
QString timeAgo(const QDateTime& date);

// A moment's time of day in `zone`, laid out as `locale`'s short time without seconds, with the
// locale's own day-period words, in ASCII digits ("14:05", "2:05 PM", "오후 2:05", "下午2:05").
QString shortTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);
// A moment's calendar date in `zone`, laid out as `locale`'s short date, in ASCII digits.
QString shortDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);

} // namespace trelbo
