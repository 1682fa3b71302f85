#pragma once

#include <QtGlobal>

// The status codes that NativeFailure::keychain carries from the session vault. The values are the
// ones the account and its tests know; the keyring itself has no numeric codes.
namespace trelbo::keyringStatus {

inline constexpr qint32 locked = -25308;    // the item or the collection is locked
inline constexpr qint32 dismissed = -128;   // an unlock or password prompt was dismissed
inline constexpr qint32 noService = -25291; // no session bus, or no Secret Service on it
inline constexpr qint32 failed = -25293;    // any other error of the keyring

} // namespace trelbo::keyringStatus
