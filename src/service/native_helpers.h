#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Small stateless helpers of the service side: the proof key of a browser sign-in or pairing and
// its challenge (RFC 7636, S256), the digest that turns texts into stable names, the clock of every
// wire and cache time, and the reader of the service's ISO 8601 times.
namespace trelbo {

// A new proof key: 32 bytes of the system's secure random source, 43 base64url characters.
// Throws NativeFailure::invalidResponse when the random source fails.
QString nativeProof();

// Octets as base64url without padding (32 octets give 43 characters).
QString nativeBase64Url(QByteArrayView octets);

// The S256 challenge of a proof key: base64url of the SHA-256 of its UTF-8 bytes.
QString nativeChallenge(QStringView proof);

// The SHA-256 of the UTF-8 bytes of a text, as 64 lower-case hexadecimal digits.
QString nativeDigest(QStringView text);

// Now, in Unix milliseconds: the process-wide wall clock (it follows changes of the system time),
// which tests replace with a ManualClock. Safe on any thread.
qint64 nativeNow();

// A time written as "YYYY-MM-DDThh:mm:ss", an optional fraction of up to nine digits (cut to
// milliseconds) and "Z" or an offset "+hh:mm", as a UTC QDateTime. Anything else, or a date that
// does not exist, throws NativeFailure::invalidResponse.
QDateTime nativeDate(QStringView text);

} // namespace trelbo
