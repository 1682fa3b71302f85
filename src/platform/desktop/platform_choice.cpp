#include "platform/desktop/platform_choice.h"

namespace trelbo {

using namespace Qt::StringLiterals;

std::optional<QString> choosePlatform(const QProcessEnvironment& environment, const QStringList& arguments)
{
    // Qt takes an empty variable as unset, and reads "-platform" with one dash or two.
    if (!environment.value(u"QT_QPA_PLATFORM"_s).isEmpty())
        return std::nullopt;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            return std::nullopt;
    }
    const bool wayland = !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty()
                         || environment.value(u"XDG_SESSION_TYPE"_s) == u"wayland";
    if (!wayland || environment.value(u"DISPLAY"_s).isEmpty())
        return std::nullopt;
    return u"xcb"_s;
}

} // namespace trelbo
