#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <QUrl>
#include <QtGlobal>
#include <optional>

// The shared checks of the wire records: whole-text patterns, the bounds of integers that the
// service keeps within a double's exact range, and the store's time zone.
namespace trelbo::wire {

// 2^53 − 1: the largest integer every JSON peer keeps exact.
inline constexpr qint64 maxSafeInteger = (qint64(1) << 53) - 1;

// Written as two comparisons: no negation or abs() of the input, so INT64_MIN is safe.
constexpr bool isSafeMagnitude(qint64 value)
{
    return value >= -maxSafeInteger && value <= maxSafeInteger;
}

constexpr bool isSafeCount(qint64 value)
{
    return value >= 0 && value <= maxSafeInteger;
}

// A pattern that must match the whole text, \A(?:pattern)\z: unlike "^…$" it refuses a trailing
// line feed. Patterns use ASCII classes only.
QRegularExpression wholePattern(QStringView pattern);

// Whole-text checks, ASCII only: a trailing line feed or any other character outside the class
// fails.
bool isScopeId(QStringView text);     // [A-Za-z0-9_-]{1,128}
bool isCurrencyCode(QStringView text); // [A-Z]{3}
bool isLocalDate(QStringView text);   // [0-9]{4}-[0-9]{2}-[0-9]{2}, the form only
bool isEventId(QStringView text);     // [a-f0-9]{64}
bool isTicket(QStringView text);      // [A-Za-z0-9_-]{43}
bool isRequestId(QStringView text);   // [A-Za-z0-9_-]{43,128}: a sign-in or pairing request

// The time zone of a store, when the id is one the system's zone database names (a zone or a
// link) in the characters [A-Za-z0-9/_+-]: never the system zone, a POSIX rule, a folder or a
// file outside the database.
std::optional<QTimeZone> storeTimeZone(QStringView id);

// Whether a URL names a user or a password, even an empty one: any "@" in its authority
// ("https://@host" gives an empty user name, yet is another text for the same server).
bool hasUserInfo(const QUrl& url);

// Throws NativeFailure::invalidResponse unless the rule holds.
void require(bool rule);

} // namespace trelbo::wire
