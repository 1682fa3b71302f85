#pragma once

#include "app/controls/login_item_service.h"
#include "platform/bundle_info.h"
#include "platform/xdg_paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace trelbo {

// Launch at login through an XDG autostart entry: "<config home>/autostart/<bundle id>.desktop",
// which every desktop's session starts at login. The entry is read as the session reads it (GLib's
// key-file reader, which gnome-session and others build on: the last of a repeated key, a group
// named again continuing it, booleans true, false, 1 and 0); a user who hides it (Hidden) or
// switches it off in the desktop's own settings (X-GNOME-Autostart-enabled) sees it off here too.
class XdgLoginItemService final : public LoginItemService {
public:
    explicit XdgLoginItemService(QString configHome = xdgConfigHome(), BundleInfo info = BundleInfo::main(),
                                 QString executable = QCoreApplication::applicationFilePath());

    // Unavailable for an executable path that is empty, relative or holds a control character,
    // or a bundle identifier that cannot name a file; enabled for a readable entry that starts
    // this program (its Exec names this executable, directly or through env) and is not hidden or
    // switched off; disabled otherwise, an entry of another copy included.
    LoginItemStatus status() const override;
    // Writes our entry, unless the entry there starts this program already: that one only stops
    // being hidden or switched off, the user's edits kept.
    bool register_() override;
    bool unregister() override;
    // Makes the autostart folder when missing and opens it in the file manager: no desktop-wide
    // page of startup applications exists, and this folder holds every desktop's.
    void openSettings() override;

    QString folder() const;
    QString path() const; // empty without a usable bundle identifier

    // The entry written for the program at `executable` under the display name `name`.
    static QByteArray entry(const QString& name, const QString& executable);

private:
    bool usable() const;

    QString m_configHome;
    BundleInfo m_info;
    QString m_executable;
};

} // namespace trelbo
