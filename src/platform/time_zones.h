#pragma once

#include <QByteArrayView>

// The system's time zone database (tzdata) as this platform knows it.
namespace trelbo {

// Whether the zone database names `id` as one of its zones or links ("Europe/Kyiv", and its
// former name "Europe/Kiev"; "Etc/UTC", "US/Pacific"). Read once from the database's own index,
// tzdata.zi; without one, nothing is named. Any thread.
bool isZoneDatabaseName(QByteArrayView id);

} // namespace trelbo
