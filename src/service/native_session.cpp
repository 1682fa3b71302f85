#include "service/native_session.h"

#include "service/strict_json.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {
// 2001-01-01T00:00:00Z in Unix milliseconds: the epoch of the stored expiry.
constexpr qint64 referenceEpochMs = 978'307'200'000;
// The farthest a stored expiry may lie from that epoch: within it every millisecond is exact in a
// double, and no sum or difference with the epoch can overflow.
constexpr double storedRangeMs = 0x1p53;

double storedSeconds(const QDateTime& time)
{
    // In doubles: exact for every expiry that can be read back, and never an overflow for one
    // that cannot.
    return (double(time.toMSecsSinceEpoch()) - double(referenceEpochMs)) / 1000.0;
}

QDateTime storedTime(double seconds)
{
    // Rounded to the nearest millisecond, so that a saved expiry reads back exactly.
    const double ms = std::round(seconds * 1000.0);
    if (!(ms >= -storedRangeMs && ms <= storedRangeMs)) {
        DecodeError error(u"out of range"_s);
        error.prependKey("expiresAt"_L1);
        throw error;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(ms) + referenceEpochMs, Qt::UTC);
}
} // namespace

QJsonObject NativeSession::toJson() const
{
    QJsonObject object{
        {"origin"_L1, origin},
        {"token"_L1, token},
        {"userId"_L1, userId},
        {"expiresAt"_L1, storedSeconds(expiresAt)},
    };
    json::insertOptional(object, "scope"_L1, scope);
    json::insertOptional(object, "shopDomain"_L1, shopDomain);
    json::insertOptional(object, "email"_L1, email);
    return object;
}

NativeSession NativeSession::fromJson(const QJsonObject& object)
{
    return {
        json::required<QString>(object, "origin"_L1),
        json::required<QString>(object, "token"_L1),
        json::required<QString>(object, "userId"_L1),
        storedTime(json::required<double>(object, "expiresAt"_L1)),
        json::optional<NativeScope>(object, "scope"_L1),
        json::optional<QString>(object, "shopDomain"_L1),
        json::optional<QString>(object, "email"_L1),
    };
}

} // namespace trelbo
