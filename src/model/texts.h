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


// ---- Account and connection ---------------------------------------------------------------------


// ---- Island and dashboard -----------------------------------------------------------------------


// ---- Order arrival ------------------------------------------------------------------------------


// ---- Application shell, settings and setup ------------------------------------------------------

// The product's name as the wordmark writes it, when its image is missing.
inline constexpr QStringView productWordmark = u"trelbo";

} // namespace trelbo::texts
