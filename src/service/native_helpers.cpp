#include "service/native_helpers.h"

#include "platform/clock.h"
#include "service/native_failure.h"
#include "service/wire_rules.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <array>
#include <unistd.h>

namespace trelbo {

QString nativeProof()
{
    // getentropy() reports a failure, which QRandomGenerator::system() cannot.
    std::array<char, 32> octets{};
    if (getentropy(octets.data(), octets.size()) != 0)
        throw NativeFailure(NativeFailure::invalidResponse);
    return nativeBase64Url(QByteArrayView(octets.data(), qsizetype(octets.size())));
}

QString nativeBase64Url(QByteArrayView octets)
{
    return QString::fromLatin1(octets.toByteArray().toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString nativeChallenge(QStringView proof)
{
    return nativeBase64Url(QCryptographicHash::hash(proof.toUtf8(), QCryptographicHash::Sha256));
}

QString nativeDigest(QStringView text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 nativeNow()
{
    return wallClockMs();
}

QDateTime nativeDate(QStringView text)
{
    // Qt's own ISO reader also takes a date alone, a time without zone and "24:00:00", so the form
    // is checked first; Qt then checks that the date exists (month 13, 30 February).
    static const QRegularExpression form = wire::wholePattern(
        u"[0-9]{4}-[0-9]{2}-[0-9]{2}T(?:[01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"
        u"(\\.[0-9]{1,9})?(?:Z|[+-][0-9]{2}:[0-9]{2})");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        throw NativeFailure(NativeFailure::invalidResponse);

    // Qt rounds a finer fraction to the nearest millisecond (".9999" becomes the next second);
    // cut it to milliseconds instead: "." and three digits stay.
    QString cut = text.toString();
    if (match.capturedLength(1) > 4)
        cut.remove(match.capturedStart(1) + 4, match.capturedLength(1) - 4);
    const QDateTime time = QDateTime::fromString(cut, Qt::ISODateWithMs);
    if (!time.isValid())
        throw NativeFailure(NativeFailure::invalidResponse);
    return time.toUTC();
}

} // namespace trelbo
