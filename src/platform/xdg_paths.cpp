/*
 * Works out the user's base folders from the environment. A base variable counts only as an
 * absolute path; otherwise a folder under homeFolder() is used.
 */
#include "platform/xdg_paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace trelbo {

namespace {
QString fromEnvironment(const char* name, const char* fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(name);
    if (value.startsWith(u'/'))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeFolder() + u'/' + QLatin1StringView(fallbackUnderHome));
}
} // namespace

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    // A user without a database entry gives null here, which leaves the root folder as the last
    // resort.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir));
    return QStringLiteral("/");
}

QString xdgDataHome()
{
    return fromEnvironment("XDG_DATA_HOME", ".local/share");
}

QString xdgConfigHome()
{
    return fromEnvironment("XDG_CONFIG_HOME", ".config");
}

} // namespace trelbo
