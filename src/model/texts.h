#pragma once

#include <QStringView>

// Every sentence and label that a user can see, in one table. Code refers to these names and never
// spells user-visible text itself. Sentences with placeholders use %1, %2 for QString::arg.
namespace trelbo::texts {

// ---- Store and order model ---------------------------------------------------------------------

inline constexpr QStringView orderReceived = u"Order received";
inline constexpr QStringView sampleOrder = u"Sample order";

// ---- Preferences and order sounds ----------------------------------------------------------------


// ---- Service protocol, delivery and cache -------------------------------------------------------

// The sentence of each service failure, shown as the account's status message.
inline constexpr QStringView failureKeychain =
    u"Unlock your computer to access the session in the keyring, then retry.";
inline constexpr QStringView failureConfiguration = u"Sign-in is unavailable in this build.";
inline constexpr QStringView failureUnauthorized = u"Your session ended. Sign in again.";
inline constexpr QStringView failureDenied =
    u"Store access needs approval again. Open Trelbo in your store admin, then pair this computer again.";
inline constexpr QStringView failureInvalidGrant =
    u"Approval isn’t ready or has expired. Approve in your browser, then retry, or start a new request.";
inline constexpr QStringView failureInvalidResponse =
    u"The service returned an unexpected response. Please retry.";
inline constexpr QStringView failureRateLimited = u"Please wait a minute before trying again.";
inline constexpr QStringView failureStorage =
    u"The local alert cache couldn’t be saved. Please retry.";
inline constexpr QStringView failureSuperseded = u"This connection was replaced.";
inline constexpr QStringView failureUpdateRequired =
    u"This version of Trelbo is too old to connect. Update to keep getting alerts.";

// The status line while connected, from the day's sales counters.
inline constexpr QStringView connectedChecking = u"Connected · sales are being checked";
inline constexpr QStringView connectedLive = u"Connected · live order alerts";
inline constexpr QStringView connectedPartial = u"Connected · counts reflect available history";

// The shop name of a day built from the service's counters, which carry no name.
inline constexpr QStringView yourStore = u"your store";


// ---- Account and connection ---------------------------------------------------------------------


// ---- Island and dashboard -----------------------------------------------------------------------


// ---- Order arrival ------------------------------------------------------------------------------


// ---- Application shell, settings and setup ------------------------------------------------------


} // namespace trelbo::texts
