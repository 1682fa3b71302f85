/*
 * Maps each failure kind to one fixed sentence and stores its UTF-8 bytes at construction, so that
 * what() only returns a pointer, valid as long as the failure lives.
 */
#include "service/native_failure.h"

#include "model/texts.h"

namespace trelbo {

namespace {
QStringView sentence(NativeFailure::Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind lacks its sentence.
    switch (kind) {
    case NativeFailure::keychain: return texts::failureKeychain;
    case NativeFailure::configuration: return texts::failureConfiguration;
    case NativeFailure::unauthorized: return texts::failureUnauthorized;
    case NativeFailure::denied: return texts::failureDenied;
    case NativeFailure::invalidGrant: return texts::failureInvalidGrant;
    case NativeFailure::invalidResponse: return texts::failureInvalidResponse;
    case NativeFailure::rateLimited: return texts::failureRateLimited;
    case NativeFailure::storage: return texts::failureStorage;
    case NativeFailure::superseded: return texts::failureSuperseded;
    case NativeFailure::updateRequired: return texts::failureUpdateRequired;
    }
    // Getting here is undefined behaviour, so a Kind must never be cast from an unchecked number.
    Q_UNREACHABLE();
}
} // namespace

NativeFailure::NativeFailure(Kind kind, qint32 status)
    : m_kind(kind), m_status(status), m_what(sentence(kind).toUtf8())
{
}

QString NativeFailure::description() const
{
    return sentence(m_kind).toString();
}

} // namespace trelbo
