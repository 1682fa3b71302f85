#pragma once

// The X server as another client (a window manager, say) sees it, on a connection of its own:
// window shapes, properties, attributes and pixels read back, a real pointer and keyboard driven
// through XTEST, and windows of its own. For tests on the X server of tests/support/xserver-run
// (in a Qt application on that server, or beside one); link xcb, xcb-shape and xcb-xtest.

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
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
    // On DISPLAY's server, or on the one named.
    explicit X11Probe(const char* display = nullptr) : m_c(xcb_connect(display, nullptr))
    {
        if (xcb_connection_has_error(m_c) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~X11Probe() { xcb_disconnect(m_c); }
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    xcb_window_t root() const { return m_root; }

    // Waits until the server has handled everything Qt sent so far (in a Qt application on it).
    static void syncQt()
    {
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto* x11 = gui != nullptr ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (xcb_connection_t* qt = x11 != nullptr ? x11->connection() : nullptr)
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

    // Writes a property of 8-bit text.
    void setText(WId window, const char* name, const char* type, const QByteArray& text)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom(name), atom(type), 8,
                            quint32(text.size()), text.constData());
        sync();
    }

    // Takes the selection for `owner`, as a compositing manager takes _NET_WM_CM_S0; XCB_WINDOW_NONE
    // lets it go.
    void ownSelection(const char* name, xcb_window_t owner)
    {
        xcb_set_selection_owner(m_c, owner, atom(name), XCB_CURRENT_TIME);
        sync();
    }

    // Requests to the window manager and startup notices (client messages sent to the root), and
    // the maps and configures of the root's children, reach this connection from now on.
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

    // Where the pointer is, in device pixels, as the X server has it.
    QPoint pointer() const
    {
        const auto reply = ownedReply(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
        return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    }

    // Another program's window over a part of the screen (device pixels), as a popup or a
    // notification comes; uncover() takes it away.
    void cover(QRect device) { m_cover = makeUnmanaged(device); }
    void uncover()
    {
        xcb_destroy_window(m_c, m_cover);
        m_cover = XCB_WINDOW_NONE;
        sync();
    }

    // A window of no window manager over a part of the screen (device pixels), mapped, in one
    // colour: a screen locker's, another program's overlay.
    xcb_window_t makeUnmanaged(QRect device, quint32 colour = 0)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        const quint32 values[] = {colour, 1}; // the background pixel, override-redirect
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, qint16(device.x()), qint16(device.y()),
                          quint16(device.width()), quint16(device.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }

    // A window of no window manager that only takes input, mapped: mutter keeps one over the whole
    // screen, its guard window.
    xcb_window_t makeInputOnly(QRect device)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        const quint32 overrideRedirect = 1;
        xcb_create_window(m_c, 0, window, m_root, qint16(device.x()), qint16(device.y()), quint16(device.width()),
                          quint16(device.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }

    // Marks a window of this client as a window manager marks a minimised one (WM_STATE
    // IconicState), or as shown again (NormalState).
    void setIconic(xcb_window_t window, bool iconic)
    {
        const quint32 state[2] = {iconic ? 3u : 1u, XCB_WINDOW_NONE};
        const xcb_atom_t type = atom("WM_STATE");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, type, type, 32, 2, state);
        sync();
    }

    // The root's children of no window manager mapped since watchRequests(), in order.
    QList<xcb_window_t> mappedUnmanaged()
    {
        pump();
        return m_mappedUnmanaged;
    }

    // How many times a root's child was configured (restacked, moved or resized) since
    // watchRequests().
    int configures(xcb_window_t window)
    {
        pump();
        return m_configures.value(window);
    }

    // A key, by its keysym (0xff09 Tab, 0xffe9 Alt_L, 0xff1b Escape), pressed or released
    // through XTEST.
    void key(quint32 keysym, bool press)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const quint8 count = quint8(setup->max_keycode - setup->min_keycode + 1);
        const auto map = ownedReply(xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, count), nullptr));
        if (!map)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int code = 0; code < count; ++code) {
            if (syms[code * map->keysyms_per_keycode] == keysym) {
                xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, quint8(setup->min_keycode + code),
                                    XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
                sync();
                return;
            }
        }
    }

    // The screen's pixels in `area` (device pixels) as shown, composited windows included.
    QImage image(QRect area) const
    {
        const auto reply = ownedReply(xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
                          quint16(area.width()), quint16(area.height()), ~0u),
            nullptr));
        if (!reply || reply->depth != 24)
            return {};
        return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), QImage::Format_RGB32).copy();
    }

    // What the X server holds of a window in `area` (device pixels from its top-left corner; all of
    // it when empty), whatever covers it: a depth-32 window's pixels with their alpha
    // (premultiplied), any other's opaque. Null when the window is gone.
    QImage windowImage(WId window, QRect area = {}) const
    {
        syncQt();
        if (area.isEmpty()) {
            const auto geometry =
                ownedReply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, xcb_window_t(window)), nullptr));
            if (!geometry)
                return {};
            area = QRect(0, 0, geometry->width, geometry->height);
        }
        const auto reply = ownedReply(xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window), qint16(area.x()), qint16(area.y()),
                          quint16(area.width()), quint16(area.height()), ~0u),
            nullptr));
        if (!reply)
            return {};
        const QImage::Format format = reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), format).copy();
    }

    // The owner of a selection (a compositing manager's _NET_WM_CM_S0, say); none when unowned.
    xcb_window_t selectionOwner(const char* name) const
    {
        const auto reply =
            ownedReply(xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom(name)), nullptr));
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    }

    // The root's children, bottom to top.
    QList<xcb_window_t> stacking() const
    {
        const auto tree = ownedReply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    }

    // The root's child that holds `window`: the window manager's frame, or the window itself.
    xcb_window_t topLevelOf(WId window) const
    {
        xcb_window_t current = xcb_window_t(window);
        for (;;) {
            const auto tree = ownedReply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, current), nullptr));
            if (!tree || tree->parent == m_root || tree->parent == XCB_WINDOW_NONE)
                return current;
            current = tree->parent;
        }
    }

    // Every window of a process (its _NET_WM_PID) anywhere under the root, in tree order.
    QList<xcb_window_t> windowsOf(qint64 pid) const
    {
        QList<xcb_window_t> found;
        QList<xcb_window_t> queue{m_root};
        while (!queue.isEmpty()) {
            const xcb_window_t window = queue.takeFirst();
            const auto tree = ownedReply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                if (property(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL) == QList<quint32>{quint32(pid)})
                    found.append(children[i]);
                queue.append(children[i]);
            }
        }
        return found;
    }

    bool viewable(WId window) const
    {
        const auto reply = ownedReply(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, xcb_window_t(window)), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Where a window stands on the screen, in device pixels; empty when it is gone.
    QRect rectOnScreen(WId window) const
    {
        syncQt();
        const auto geometry =
            ownedReply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, xcb_window_t(window)), nullptr));
        const auto moved = ownedReply(xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, xcb_window_t(window), m_root, 0, 0), nullptr));
        if (!geometry || !moved)
            return {};
        return QRect(moved->dst_x, moved->dst_y, geometry->width, geometry->height);
    }

    // A request to the window manager about `window`, as a pager or a taskbar sends it.
    void ask(WId window, const char* type, const QList<quint32>& data)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window);
        message.type = atom(type);
        for (int i = 0; i < std::min<int>(5, int(data.size())); ++i)
            message.data.data32[i] = data[i];
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        sync();
    }

    // An ordinary window of this client in one colour, titled but without a title bar (its look
    // then never changes with the focus), that records the buttons pressed on it; mapped unless
    // told.
    xcb_window_t makeWindow(QRect rect, quint32 colour, const QByteArray& title, bool mapped = true)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        const quint32 values[] = {colour, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, qint16(rect.x()), qint16(rect.y()),
                          quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            quint32(title.size()), title.constData());
        // Placed where asked, as a program that remembers its place asks.
        // WM_NORMAL_HINTS: user-given position and size (flags 1 and 2), then x, y, width, height.
        const quint32 hints[18] = {1 | 2, quint32(rect.x()), quint32(rect.y()), quint32(rect.width()),
                                   quint32(rect.height())};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, 18, hints);
        // _MOTIF_WM_HINTS: decorations given (flag 2), none of them.
        const quint32 motif[5] = {2, 0, 0, 0, 0};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32,
                            5, motif);
        if (mapped)
            xcb_map_window(m_c, window);
        sync();
        return window;
    }

    // Asks another client's window to close, as the window manager does for its close button
    // (WM_DELETE_WINDOW).
    void closeWindow(WId window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window);
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        sync();
    }

    // Stacks a window right above or right below a sibling, as a window manager restacks.
    void stack(xcb_window_t window, xcb_window_t sibling, bool above)
    {
        const quint32 values[] = {sibling, above ? quint32(XCB_STACK_MODE_ABOVE) : quint32(XCB_STACK_MODE_BELOW)};
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        sync();
    }

    // Moves a window (of no window manager) to a point of its parent.
    void moveWindow(xcb_window_t window, QPoint to)
    {
        const quint32 values[] = {quint32(to.x()), quint32(to.y())};
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }

    void map(xcb_window_t window)
    {
        xcb_map_window(m_c, window);
        sync();
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_c, window);
        sync();
    }

    // The buttons pressed on a window of this client so far, with the points (in the window).
    QList<std::pair<int, QPoint>> presses(xcb_window_t window)
    {
        pump();
        return m_presses.value(window);
    }

    // Keyboard focus coming to another client's window is counted from now on.
    void watchFocus(WId window)
    {
        const quint32 mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_c, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    int focusesIn(WId window)
    {
        pump();
        return m_focusesIn.value(xcb_window_t(window));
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

    // Client messages, maps and configures of the root's children, and presses and focus on this
    // client's windows received so far.
    void pump()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            const auto owned = ownedReply(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                m_messages.append(*reinterpret_cast<const xcb_client_message_event_t*>(event));
            } else if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->override_redirect)
                    m_mappedUnmanaged.append(map->window);
            } else if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                ++m_configures[reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window];
            } else if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
                ++m_focusesIn[reinterpret_cast<const xcb_focus_in_event_t*>(event)->event];
            } else if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
                m_presses[press->event].append({press->detail, QPoint(press->event_x, press->event_y)});
            }
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_cover = XCB_WINDOW_NONE;
    QList<xcb_client_message_event_t> m_messages;
    QHash<xcb_window_t, QList<std::pair<int, QPoint>>> m_presses;
    QHash<xcb_window_t, int> m_focusesIn;
    QHash<xcb_window_t, int> m_configures;
    QList<xcb_window_t> m_mappedUnmanaged;
};

} // namespace trelbo::test
