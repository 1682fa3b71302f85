// What a desktop session built on GLib (gnome-session and others) makes of an autostart entry, for
// the tests to hold our reading against. The session takes the entry up as GLib's GDesktopAppInfo
// takes a desktop entry (GLib's key-file reader; [Desktop Entry] the first group, Type=Application,
// the programs of TryExec and Exec found) and starts it unless it is hidden (Hidden), switched off
// (X-GNOME-Autostart-enabled present and not true, as gnome-session reads it) or not shown in the
// current desktop (OnlyShowIn and NotShowIn against XDG_CURRENT_DESKTOP). Prints "1" when it
// starts the entry, else "0"; an entry it starts is then launched as the session launches it
// (field codes expanded, the program found through PATH, in the folder of Path) and waited for
// until what it started ends. Usage: session-autostart <entry file>
#include <gio/gdesktopappinfo.h>

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>

namespace {

void keepPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<GPid*>(data) = pid;
}

bool switchedOff(GDesktopAppInfo* info)
{
    const char* const key = "X-GNOME-Autostart-enabled";
    return g_desktop_app_info_has_key(info, key) && !g_desktop_app_info_get_boolean(info, key);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(argv[1]);
    const bool starts = info != nullptr && !g_desktop_app_info_get_is_hidden(info) && !switchedOff(info)
                        && g_desktop_app_info_get_show_in(info, nullptr);
    std::printf("%d\n", starts ? 1 : 0);
    std::fflush(stdout);
    if (starts) {
        GPid pid = 0;
        const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
        if (g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, flags, nullptr, nullptr, &keepPid, &pid,
                                                      nullptr)
            && pid > 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (info != nullptr)
        g_object_unref(info);
    return 0;
}
