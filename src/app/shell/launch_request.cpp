/*
 * Sorts a launch's arguments into links and options, and separately filters out overlong ones;
 * neither function calls the other.
 */
#include "app/shell/launch_request.h"

namespace trelbo {

LaunchRequest LaunchRequest::read(const QStringList& arguments)
{
    LaunchRequest request;
    // Set when the next argument is a value to skip, whatever it looks like: in "--money-color
    // --settings a", "--settings" is swallowed and only the link "a" remains.
    bool moneyColorValue = false;
    for (const QString& argument : arguments) {
        if (moneyColorValue) {
            moneyColorValue = false;
            continue;
        }
        if (argument == u"--settings")
            request.settings = true;
        else if (argument == u"--money-color")
            moneyColorValue = true;
        else if (!argument.startsWith(u'-'))
            request.links.append(argument);
    }
    return request;
}

QStringList LaunchRequest::withinLimit(const QStringList& arguments, QStringList* ignored)
{
    QStringList kept;
    for (const QString& argument : arguments) {
        // The limit is in bytes, not characters: 3000 "é" take 6000 bytes and are left out.
        if (argument.toUtf8().size() <= maxLaunchArgumentBytes)
            kept.append(argument);
        else if (ignored != nullptr)
            ignored->append(argument);
    }
    return kept;
}

} // namespace trelbo
