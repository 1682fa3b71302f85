#pragma once

#include <QString>

class QWidget;

namespace trelbo {

// Brings a window forward for a launch that another copy of the program received: with the
// launcher's token (DESKTOP_STARTUP_ID, or XDG_ACTIVATION_TOKEN where the launcher gave only that),
// window managers that prevent focus stealing let the window come forward as if the launch had
// opened it. On X11 the window carries the token as _NET_STARTUP_ID, the activation request
// carries the token's time, and the launch's busy feedback is ended. Without a token, or off
// X11, it is Qt's plain activation. Main thread only.
void activateForLaunch(QWidget& window, const QString& token);

// The launcher's token for this launch: DESKTOP_STARTUP_ID, else XDG_ACTIVATION_TOKEN; empty
// without one. XDG_ACTIVATION_TOKEN leaves the environment, so that no child inherits a spent
// token; DESKTOP_STARTUP_ID stays for Qt's xcb platform, which takes it for the first window.
// Before the application object exists.
QString takeLaunchToken();

// The user's time of a launch, from a startup id that ends in "_TIME" and a number; 0 without one.
quint32 launchTime(const QString& token);

} // namespace trelbo
