#pragma once

#include "app/controls/login_item_service.h"
#include "platform/bundle_info.h"
#include "platform/xdg_paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace trelbo {

// Launch at login through an XDG autostart entry: "<config home>/autostart/<bundle id>.desktop",
// which every desktop's session starts at login. The entry is read as a session built on GLib
// reads it (gnome-session and the others that take entries up with GLib's GDesktopAppInfo): the
// key file as GLib's reader reads one, [Desktop Entry] its first group, Type=Application, the
// programs of TryExec and Exec found, not hidden (Hidden) or switched off in the desktop's own
// settings (X-GNOME-Autostart-enabled), shown in the current desktop (OnlyShowIn, NotShowIn), and
// Exec followed through env(1) to the program it starts.
class XdgLoginItemService final : public LoginItemService {
public:
    explicit XdgLoginItemService(QString configHome = xdgConfigHome(), BundleInfo info = BundleInfo::main(),
                                 QString executable = QCoreApplication::applicationFilePath());

    // Unavailable for an executable path that is empty, relative, holds a control character or a
    // "%" (the session looks for Exec's program before it reads "%%" as "%"), or a bundle
    // identifier that cannot name a file; enabled exactly when the session starts this program
    // (this executable file, under any path) through the entry, a link followed wherever it
    // leads; disabled otherwise, an entry of another copy included.
    LoginItemStatus status() const override;
    // Writes our entry, unless the entry there starts this program once it is no longer hidden or
    // switched off: then only that changes, the user's edits kept. An entry that is a symbolic link
    // is written through, the link kept and the file it leads to replaced, when that file lies in
    // the config folder; a link leading out of it is never written through, and the change fails.
    bool register_() override;
    // Removes the entry; of a link, the link only.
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
    // Whether the session, given `entry`, starts this program.
    bool startsThisProgram(const QByteArray& entry) const;
    // The file an entry is written to: path(), or the file a link there leads to within the config
    // folder; empty for a link that leads out of it.
    QString writtenFile() const;

    QString m_configHome;
    BundleInfo m_info;
    QString m_executable;
};

} // namespace trelbo
