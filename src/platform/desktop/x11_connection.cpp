/*
 * Gives the X11 code Qt's xcb connection and answers small questions on it, some by waiting for
 * the server. The atom cache and the XFixes flag are statics, neither locked nor kept per
 * connection, so these helpers suit one connection and one thread.
 */
#include "platform/desktop/x11_connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xfixes.h>

namespace trelbo::x11 {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    static QHash<QByteArray, xcb_atom_t> interned;
    const auto found = interned.constFind(name);
    if (found != interned.cend())
        return *found;
    const auto reply = owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failure is not kept, so the next call asks again.
    if (value != XCB_ATOM_NONE)
        interned.insert(name, value);
    return value;
}

void announceXFixes(xcb_connection_t* c)
{
    static bool announced = false;
    if (announced)
        return;
    announced = true;
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
}

std::pair<xcb_window_t, int> displayRoot(xcb_connection_t* c)
{
    int number = 0;
    char* host = nullptr;
    int display = 0;
    // Zero means DISPLAY could not be parsed, and screen 0 is assumed; ":0.1" gives screen 1.
    if (xcb_parse_display(nullptr, &host, &display, &number) == 0)
        number = 0;
    std::free(host);
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it), ++index) {
        if (index == number)
            return {it.data->root, number};
    }
    // The server has no screen of that number, so callers must expect no root.
    return {XCB_WINDOW_NONE, number};
}

} // namespace trelbo::x11
