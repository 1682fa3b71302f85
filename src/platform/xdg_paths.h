#pragma once

#include <QString>

namespace trelbo {

// The XDG base folders, read from the environment on every call and never created here.
// An unset, empty or relative variable falls back to the folder under $HOME, as the XDG rule says.
QString xdgDataHome();    // $XDG_DATA_HOME, else $HOME/.local/share
QString xdgConfigHome();  // $XDG_CONFIG_HOME, else $HOME/.config
QString homeFolder();     // $HOME, else the user database's home

} // namespace trelbo
