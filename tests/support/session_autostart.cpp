// What a desktop session built on GLib's key-file reader (gnome-session and others) makes of an
// autostart entry, for the tests to hold our reading against: prints "1" when it starts the entry
// (the file loads, has a [Desktop Entry] group, is not hidden and not switched off), else "0",
// then the Exec line as GLib's string reader gives it. Usage: session-autostart <entry file>
#include <glib.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    GKeyFile* file = g_key_file_new();
    const char* const group = G_KEY_FILE_DESKTOP_GROUP;
    bool starts = g_key_file_load_from_file(file, argv[1], G_KEY_FILE_NONE, nullptr)
                  && g_key_file_has_group(file, group);
    if (starts && g_key_file_get_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
        starts = false;
    // Switched off when the key is there and does not read as true (as gnome-session reads it).
    if (starts && g_key_file_has_key(file, group, "X-GNOME-Autostart-enabled", nullptr)
        && !g_key_file_get_boolean(file, group, "X-GNOME-Autostart-enabled", nullptr))
        starts = false;
    gchar* exec = starts ? g_key_file_get_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr) : nullptr;
    std::printf("%d\n%s\n", starts ? 1 : 0, exec != nullptr ? exec : "");
    g_free(exec);
    g_key_file_free(file);
    return 0;
}
