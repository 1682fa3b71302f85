#pragma once

#include <QStringView>

namespace trelbo {

// The standard textual form of a UUID only: 8-4-4-4-12 hexadecimal digits of either case, no
// braces (QUuid::fromString also accepts braces).
bool isUuidText(QStringView text);

} // namespace trelbo
