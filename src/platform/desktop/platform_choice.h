#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace trelbo {

// The Qt platform to force before the application object exists: "xcb" in a Wayland session that
// also offers an X server (XWayland), since the island needs an X11 input shape and window states
// that Wayland gives no client. An explicit choice (QT_QPA_PLATFORM, a "-platform" argument)
// always wins; without DISPLAY nothing is forced. `arguments` are the launch arguments, program
// name first.
std::optional<QString> choosePlatform(const QProcessEnvironment& environment, const QStringList& arguments);

} // namespace trelbo
