#include "service/wire_rules.h"

#include "service/native_failure.h"

using namespace Qt::StringLiterals;

namespace trelbo::wire {

QRegularExpression wholePattern(QStringView pattern)
{
    QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    expression.optimize();
    return expression;
}

bool isScopeId(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[A-Za-z0-9_-]{1,128}");
    return pattern.match(text).hasMatch();
}

bool isCurrencyCode(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[A-Z]{3}");
    return pattern.match(text).hasMatch();
}

bool isLocalDate(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[0-9]{4}-[0-9]{2}-[0-9]{2}");
    return pattern.match(text).hasMatch();
}

bool isEventId(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[a-f0-9]{64}");
    return pattern.match(text).hasMatch();
}

bool isTicket(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[A-Za-z0-9_-]{43}");
    return pattern.match(text).hasMatch();
}

bool isRequestId(QStringView text)
{
    static const QRegularExpression pattern = wholePattern(u"[A-Za-z0-9_-]{43,128}");
    return pattern.match(text).hasMatch();
}

std::optional<QTimeZone> storeTimeZone(QStringView id)
{
    // An empty id would give the system zone. Qt reads an unknown id as a path below the zone
    // database, so "../" steps would let the service make it open any file (a FIFO or a terminal
    // would block); real zone ids never have such steps.
    if (id.isEmpty())
        return std::nullopt;
    for (QStringView step : id.tokenize(u'/')) {
        if (step == u"." || step == u"..")
            return std::nullopt;
    }
    QTimeZone zone(id.toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

void require(bool rule)
{
    if (!rule)
        throw NativeFailure(NativeFailure::invalidResponse);
}

} // namespace trelbo::wire
