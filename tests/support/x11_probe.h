#pragma once

// The X server as another client (a window manager, say) sees it, on a connection of its own:
// window shapes, properties and attributes read back, and a real pointer driven through XTEST.
// For tests on the X server of tests/support/xserver-run; link xcb, xcb-shape and xcb-xtest.

#include <QGuiApplication>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <optional>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace trelbo::test {

// Shows `below`, then `panel` over it; true once both are exposed.
inline bool showOver(QWidget& panel, QWidget& below)
{
    below.show();
    if (!QTest::qWaitForWindowExposed(&below))
        return false;
    panel.show();
    return QTest::qWaitForWindowExposed(&panel);
}

// A new native window for `panel`, as Qt makes when it re-creates one; true once it is exposed.
inline bool recreate(QWidget& panel)
{
    panel.windowHandle()->destroy();
    // The widget is hidden now without knowing it was hidden; show() alone would do nothing.
    panel.hide();
    panel.show();
    return QTest::qWaitForWindowExposed(&panel);
}

// A global point in device pixels, at `widget`'s ratio.
inline QPoint devicePoint(const QWidget& widget, QPoint global)
{
    return (QPointF(global) * widget.devicePixelRatioF()).toPoint();
}

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> ownedReply(Reply* reply)
{
    return {reply, &std::free};
}

class X11Probe {
public:
    X11Probe() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~X11Probe() { xcb_disconnect(m_c); }
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    // Waits until the server has handled everything Qt sent so far.
    static void syncQt()
    {
        xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    }

    QList<QRect> shape(WId window, xcb_shape_kind_t kind) const
    {
        syncQt();
        QList<QRect> rects;
        const auto reply = ownedReply(xcb_shape_get_rectangles_reply(
            m_c, xcb_shape_get_rectangles(m_c, xcb_window_t(window), kind), nullptr));
        if (!reply)
            return rects;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            rects.append(QRect(r[i].x, r[i].y, r[i].width, r[i].height));
        return rects;
    }

    bool boundingShaped(WId window) const
    {
        syncQt();
        const auto reply = ownedReply(
            xcb_shape_query_extents_reply(m_c, xcb_shape_query_extents(m_c, xcb_window_t(window)), nullptr));
        return reply && reply->bounding_shaped;
    }

    xcb_atom_t atom(const char* name) const
    {
        const auto reply =
            ownedReply(xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QList<quint32> property(WId window, const char* name, xcb_atom_t type) const
    {
        syncQt();
        QList<quint32> values;
        const auto reply = ownedReply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(window), atom(name), type, 0, 64), nullptr));
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
            values = QList<quint32>(v, v + xcb_get_property_value_length(reply.get()) / 4);
        }
        return values;
    }

    void deleteProperty(WId window, const char* name)
    {
        xcb_delete_property(m_c, xcb_window_t(window), atom(name));
        sync();
    }

    // Writes a property of 32-bit values, as a window manager does.
    void setProperty(WId window, const char* name, xcb_atom_t type, const QList<quint32>& values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom(name), type, 32,
                            quint32(values.size()), values.constData());
        sync();
    }

    // Requests to the window manager and startup notices (client messages sent to the root)
    // reach this connection from now on.
    void watchRequests()
    {
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        sync();
    }

    // The next request of `type` about `window` received so far, if any.
    std::optional<xcb_client_message_event_t> request(WId window, const char* type)
    {
        pump();
        const xcb_atom_t wanted = atom(type);
        for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
            if (it->type == wanted && it->window == xcb_window_t(window)) {
                const xcb_client_message_event_t found = *it;
                m_messages.erase(it);
                return found;
            }
        }
        return std::nullopt;
    }

    // The startup-notification text received so far (the messages' bytes up to their end).
    QByteArray startupInfo()
    {
        pump();
        QByteArray text;
        for (const xcb_client_message_event_t& message : m_messages) {
            if (message.type == atom("_NET_STARTUP_INFO_BEGIN"))
                text.clear();
            if (message.type == atom("_NET_STARTUP_INFO_BEGIN") || message.type == atom("_NET_STARTUP_INFO"))
                text.append(reinterpret_cast<const char*>(message.data.data8), 20);
        }
        return text.left(text.indexOf('\0'));
    }

    // A property's bytes, as text.
    QByteArray text(WId window, const char* name) const
    {
        syncQt();
        const auto reply = ownedReply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(window), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    bool overrideRedirect(WId window) const
    {
        syncQt();
        const auto reply = ownedReply(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, xcb_window_t(window)), nullptr));
        return !reply || reply->override_redirect;
    }

    // The pointer moved to a point in device pixels, through XTEST, as a real pointer would.
    void move(QPoint device)
    {
        syncQt();
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(device.x()),
                            qint16(device.y()), 0);
        sync();
    }

    // Another program's window over a part of the screen (device pixels), as a popup or a
    // notification comes; uncover() takes it away.
    void cover(QRect device)
    {
        m_cover = xcb_generate_id(m_c);
        const quint32 overrideRedirect = 1;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_cover, m_root, qint16(device.x()), qint16(device.y()),
                          quint16(device.width()), quint16(device.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(m_c, m_cover);
        sync();
    }
    void uncover()
    {
        xcb_destroy_window(m_c, m_cover);
        m_cover = XCB_WINDOW_NONE;
        sync();
    }

    // A click of `button` (1 left, 3 right) at a point in device pixels.
    void click(QPoint device, quint8 button = 1)
    {
        move(device);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // Client messages received so far, kept for request() and startupInfo().
    void pump()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            const auto owned = ownedReply(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                m_messages.append(*reinterpret_cast<const xcb_client_message_event_t*>(event));
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_cover = XCB_WINDOW_NONE;
    QList<xcb_client_message_event_t> m_messages;
};

} // namespace trelbo::test
