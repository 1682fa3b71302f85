#include "service/wire_rules.h"

#include "platform/time_zones.h"
#include "service/native_failure.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace trelbo::wire {

QRegularExpression wholePattern(QStringView pattern)
{
    QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    expression.optimize();
    return expression;
}

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

bool isLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

// [A-Za-z0-9_-]
bool isIdCharacter(char16_t c)
{
    return isDigit(c) || isUpper(c) || isLower(c) || c == u'_' || c == u'-';
}

// Whether `text` has `least` to `most` characters, each of them `allowed`. Plain loops: these run
// for every event of a 500-event cache on each write.
template <typename Allowed>
bool consistsOf(QStringView text, qsizetype least, qsizetype most, Allowed allowed)
{
    return text.size() >= least && text.size() <= most
           && std::all_of(text.begin(), text.end(), [&allowed](QChar c) { return allowed(c.unicode()); });
}

} // namespace

bool isScopeId(QStringView text)
{
    return consistsOf(text, 1, 128, isIdCharacter);
}

bool isCurrencyCode(QStringView text)
{
    return consistsOf(text, 3, 3, isUpper);
}

bool isLocalDate(QStringView text)
{
    if (text.size() != 10)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != u'-' : !isDigit(text[i].unicode()))
            return false;
    }
    return true;
}

bool isEventId(QStringView text)
{
    return consistsOf(text, 64, 64, [](char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f'); });
}

bool isTicket(QStringView text)
{
    return consistsOf(text, 43, 43, isIdCharacter);
}

bool isRequestId(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[A-Za-z0-9_-]{43,128}");
    return pattern.match(text).hasMatch();
}

std::optional<QTimeZone> storeTimeZone(QStringView id)
{
    // Qt 6.4 reads an id as a path below the zone database, or failing that as a POSIX rule: an
    // id must be made of zone-name characters (no NUL, no "." step) and name a zone or link of the
    // database. Never the system zone ("localtime" or an empty id), a rule ("FOO3",
    // "EST5EDT,M3.2.0,M11.1.0"), a folder ("Europe") or a file outside the database, any of
    // which Qt would take. Qt's own list of ids leaves out the database's links ("Etc/UTC",
    // "US/Pacific", "Europe/Kiev"), which stores use, so the database's index is asked too.
    const auto zoneCharacter = [](char16_t c) {
        return isIdCharacter(c) || c == u'/' || c == u'+';
    };
    if (!consistsOf(id, 1, 255, zoneCharacter))
        return std::nullopt;
    const QByteArray name = id.toLatin1();
    if (!QTimeZone::isTimeZoneIdAvailable(name) && !isZoneDatabaseName(name))
        return std::nullopt;
    QTimeZone zone(name);
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

bool hasUserInfo(const QUrl& url)
{
    return !url.userName().isEmpty() || !url.password().isEmpty()
           || url.authority(QUrl::FullyEncoded).contains(u'@');
}

void require(bool rule)
{
    if (!rule)
        throw NativeFailure(NativeFailure::invalidResponse);
}

} // namespace trelbo::wire
