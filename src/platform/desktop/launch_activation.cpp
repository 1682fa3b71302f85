/*
 * Hands a launcher's token to the X11 window manager so that a running program's window may take
 * the focus. takeLaunchToken() reads the token from the environment; activateForLaunch() writes it
 * on the window, shows the window, asks for activation with the time launchTime() finds in the
 * token, and then ends the launch feedback. The helpers above them wait for the X server's
 * replies.
 */
#include "platform/desktop/launch_activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace trelbo {

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    // When the window's geometry cannot be had, the root of the first screen stands in.
    return geometry ? geometry->root : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A startup-notification message: 20 bytes per client message, the first of type
// _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, the text ended by a NUL.
void sendStartupInfo(xcb_connection_t* c, xcb_window_t root, xcb_window_t from, const QByteArray& text)
{
    const xcb_atom_t begin = intern(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = intern(c, "_NET_STARTUP_INFO");
    QByteArray bytes = text;
    bytes.append('\0');
    // A text of 44 bytes is 45 with its NUL and goes out as 20, 20 and 5 bytes. The message starts
    // zeroed, so the rest of the last one is zeros.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = from;
        message.type = offset == 0 ? begin : more;
        std::memcpy(message.data.data8, bytes.constData() + offset, size_t(std::min<qsizetype>(20, bytes.size() - offset)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
    }
}

} // namespace

QString takeLaunchToken()
{
    QString token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (token.isEmpty())
        token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // Good for one activation: nothing this program starts (the browser for sign-in) inherits it.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return token;
}

quint32 launchTime(const QString& token)
{
    const qsizetype at = token.lastIndexOf(QStringLiteral("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    // For "host_TIME1234" the marker is at 4 and the digits start at 9, giving 1234. Trailing text
    // or a number beyond 32 bits fails the conversion and gives 0.
    const quint32 time = token.sliced(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

void activateForLaunch(QWidget& window, const QString& token)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr || token.isEmpty()) {
        window.show();
        window.raise();
        window.activateWindow();
        return;
    }
    // winId() creates the native window if there is none yet, so the property below can be set
    // before the window is shown, when window managers read it.
    const auto id = xcb_window_t(window.winId());
    const xcb_window_t root = rootOf(c, id);
    const QByteArray bytes = token.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, intern(c, "_NET_STARTUP_ID"), intern(c, "UTF8_STRING"), 8,
                        quint32(bytes.size()), bytes.constData());
    window.show();
    window.raise();

    // The activation request with the time the user launched at, from an application (source 1).
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = intern(c, "_NET_ACTIVE_WINDOW");
    request.data.data32[0] = 1;
    request.data.data32[1] = launchTime(token);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));

    // The launch has its window: its feedback (a busy pointer, a task-list entry) ends.
    QByteArray quoted;
    // Quotes and backslashes get a backslash so they cannot end the quoted ID early: a"b becomes
    // a\"b. Going byte by byte is fine, as neither occurs inside a longer UTF-8 character.
    for (const char ch : bytes) {
        if (ch == '"' || ch == '\\')
            quoted.append('\\');
        quoted.append(ch);
    }
    sendStartupInfo(c, root, id, "remove: ID=\"" + quoted + '"');
    // xcb only queues requests; without the flush these could wait for some later one.
    xcb_flush(c);
}

} // namespace trelbo
