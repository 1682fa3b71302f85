#include "platform/desktop/x11_window.h"

#include "platform/desktop/x11_connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace trelbo {

using namespace Qt::StringLiterals;
using x11::announceXFixes;
using x11::atom;
using x11::connection;
using x11::displayRoot;
using x11::owned;

namespace {

const QString kwinService = u"org.kde.KWin"_s;
const QString kwinCompositor = u"/Compositor"_s;
const QString kwinCompositing = u"org.kde.kwin.Compositing"_s;
// How long KWin may take to say whether it composites.
constexpr int kwinAnswerTimeoutMs = 5'000;

// Sets a shape of `window` to a region (none when empty); no region given resets the shape to the
// whole window.
void setShape(xcb_connection_t* c, xcb_window_t window, xcb_shape_kind_t kind, const QRegion* region)
{
    if (region == nullptr) {
        xcb_xfixes_set_window_shape_region(c, window, kind, 0, 0, XCB_XFIXES_REGION_NONE);
        return;
    }
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(std::size_t(region->rectCount()));
    for (const QRect& r : *region)
        rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    const xcb_xfixes_region_t id = xcb_generate_id(c);
    xcb_xfixes_create_region(c, id, quint32(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, window, kind, 0, 0, id);
    xcb_xfixes_destroy_region(c, id);
}

// Whether the window a window manager shows in `top` (its frame, or the window itself) is
// minimised: the client's WM_STATE says IconicState. The client is looked for two levels down (a
// frame, and KWin's wrapper inside it); a window without the property counts as shown.
bool iconic(xcb_connection_t* c, xcb_window_t top)
{
    constexpr quint32 iconicState = 3;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < 3 && !level.empty() && wmState != XCB_ATOM_NONE; ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t window : level) {
            states.push_back(xcb_get_property(c, 0, window, wmState, wmState, 0, 1));
            trees.push_back(xcb_query_tree(c, window));
        }
        std::optional<bool> found;
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (found) {
                xcb_discard_reply(c, states[i].sequence);
                xcb_discard_reply(c, trees[i].sequence);
                continue;
            }
            const auto state = owned(xcb_get_property_reply(c, states[i], nullptr));
            const auto tree = owned(xcb_query_tree_reply(c, trees[i], nullptr));
            if (state && state->type == wmState && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4) {
                found = *static_cast<const quint32*>(xcb_get_property_value(state.get())) == iconicState;
                continue;
            }
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        if (found)
            return *found;
        level = std::move(next);
    }
    return false;
}

} // namespace

bool underXwayland()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [](const QScreen* screen) { return screen->name().startsWith(u"XWAYLAND"_s); });
}

PointerPlace pointerPlace()
{
    const QPointF at(QCursor::pos());
    xcb_connection_t* c = connection();
    if (c == nullptr || !underXwayland())
        return {at, true};
    const auto [root, number] = displayRoot(c);
    Q_UNUSED(number);
    const auto reply = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    return {at, !(reply && reply->same_screen && reply->child == XCB_WINDOW_NONE)};
}

// The connection the stacking of the root's children is watched on, and the notifier on its socket.
struct X11Window::StackWatch {
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~StackWatch()
    {
        notifier.reset();
        if (connection != nullptr)
            xcb_disconnect(connection);
    }
};

X11Window::X11Window(QWidget* window) : QObject(window), m_window(window)
{
    // The screens' names tell; they are read again only when a screen comes or goes.
    const auto followScreens = [this] { m_inWaylandSession = underXwayland(); };
    followScreens();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, followScreens);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, followScreens);

    xcb_connection_t* c = connection();
    if (c == nullptr)
        return;
    announceXFixes(c);

    // A compositing manager announces itself by owning _NET_WM_CM_S<screen>; XFixes tells of every
    // change of owner.
    const auto [root, number] = displayRoot(c);
    m_compositorSelection = atom(c, "_NET_WM_CM_S" + QByteArray::number(number));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present && root != XCB_WINDOW_NONE && m_compositorSelection != XCB_ATOM_NONE) {
        m_selectionNotify = quint8(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        m_selectionWindow = root;
        xcb_xfixes_select_selection_input(c, root, m_compositorSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        const auto owner = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_compositorSelection), nullptr));
        followCompositor(owner && owner->owner != XCB_WINDOW_NONE);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);

    m_window->installEventFilter(this);
    followHandle();
    if (m_window->internalWinId() != 0) {
        applyAttributes();
        if (!m_window->isVisible())
            applyStates();
        applyShapes(true);
    }
}

X11Window::~X11Window()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11Window::keepAboveManagedWindows()
{
    if (m_stack || connection() == nullptr)
        return;
    auto watch = std::make_unique<StackWatch>();
    // DISPLAY's server, the one Qt's own connection reaches.
    watch->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watch->connection) != 0)
        return;
    const auto [root, number] = displayRoot(connection());
    Q_UNUSED(number);
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watch->connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(watch->connection);
    watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->connection), QSocketNotifier::Read);
    connect(watch->notifier.get(), &QSocketNotifier::activated, this, &X11Window::readStackWatch);
    m_stack = std::move(watch);
    readStackWatch();
}

// A window of a window manager's (not override-redirect) raised, lowered, mapped, circulated or
// reparented to the root: the stacking is read once for all that came together. What windows of
// no window manager do (another window that keeps this rule, a menu, a locker) tells nothing: the
// order of the others does not change by it.
void X11Window::readStackWatch()
{
    const auto window = xcb_window_t(m_window->internalWinId());
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_stack->connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            changed = changed || (configure->window != window && configure->override_redirect == 0);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            changed = changed || (map->window != window && map->override_redirect == 0);
            break;
        }
        case XCB_REPARENT_NOTIFY:
            changed = changed || reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->override_redirect == 0;
            break;
        case XCB_CIRCULATE_NOTIFY:
            changed = true;
            break;
        default:
            break;
        }
        std::free(event);
    }
    if (changed && restack(false))
        Q_EMIT restacked();
}

// Reads the root's children bottom to top and, from the top down, what each is to this window:
// - a window of no window manager that shows (a locker's, a menu, another such window): it stays
//   where it stands, over this one when it came after;
// - a window of a window manager's that shows (viewable, InputOutput, not minimised): the topmost
//   of those is the one to stand right above;
// - what it passes over: minimised windows that a window manager keeps viewable (mutter, under its
//   guard window) and InputOnly windows (mutter's full-screen guard window, which is no locker).
//   With no window shown, it stands right above the topmost of those, so that none takes its
//   pointer; over nothing at all, at the bottom.
// Mapped, it moves only when a window of a window manager's has come over it; before it maps, it
// goes to its place whatever stands over it now (a new window comes on top of all).
bool X11Window::restack(bool beforeMap)
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(m_window->internalWinId());
    if (c == nullptr || window == XCB_WINDOW_NONE)
        return false;
    const auto [root, number] = displayRoot(c);
    Q_UNUSED(number);
    const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const int own = int(std::find(children, children + count, window) - children);
    if (own == count)
        return false;
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_window_attributes(c, children[i]));
    int shown = -1;
    int passed = -1;
    for (int i = count - 1; i >= 0; --i) {
        // Found, or (mapped) nothing shown over it: what lies further down does not count.
        if (shown >= 0 || (!beforeMap && i < own)) {
            xcb_discard_reply(c, asked[std::size_t(i)].sequence);
            continue;
        }
        const auto attributes = owned(xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr));
        if (i == own || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const bool drawn = attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        if (attributes->override_redirect && drawn)
            continue;
        if (!drawn || iconic(c, children[i])) {
            if (passed < 0)
                passed = i;
            continue;
        }
        shown = i;
    }
    const int floor = shown >= 0 || !beforeMap ? shown : passed;
    if (beforeMap ? floor == own - 1 : floor < own)
        return false;
    if (floor < 0) {
        const quint32 bottom = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    } else {
        const quint32 values[] = {children[floor], XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
    return true;
}

void X11Window::flush()
{
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
}

bool X11Window::available()
{
    return connection() != nullptr;
}

void X11Window::setInputRect(const QRectF& rect)
{
    m_inputRect = rect;
    // Compositors under Xwayland lose an input shape (when the window grows, and not only then):
    // there it is sent each time it is set.
    applyShapes(m_inWaylandSession);
}

void X11Window::setDrawnRegion(const QRegion& region)
{
    m_drawnRegion = region;
    applyShapes(false);
}

QRect X11Window::deviceInputRect() const
{
    if (m_inputRect.isEmpty())
        return {};
    const QWindow* handle = m_window->windowHandle();
    const double ratio = handle != nullptr ? handle->devicePixelRatio() : m_window->devicePixelRatioF();
    // Outward to whole device pixels, within the protocol's 16-bit coordinates.
    const auto clamp = [](double v) { return int(std::clamp(v, -32768.0, 32767.0)); };
    const int left = clamp(std::floor(m_inputRect.left() * ratio));
    const int top = clamp(std::floor(m_inputRect.top() * ratio));
    const int right = clamp(std::ceil((m_inputRect.x() + m_inputRect.width()) * ratio));
    const int bottom = clamp(std::ceil((m_inputRect.y() + m_inputRect.height()) * ratio));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

bool X11Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::WinIdChange:
        // A native window made anew (first creation or re-creation): not mapped yet.
        if (m_window->internalWinId() != 0) {
            followHandle();
            applyAttributes();
            applyShapes(true);
        }
        break;
    case QEvent::Show:
        // Sent before Qt maps the window, so the window manager reads our states on the map, and
        // the window maps where it is to stand: never shown over a locker, not even for a frame.
        applyStates();
        applyShapes(true);
        if (m_stack)
            restack(true);
        break;
    case QEvent::ScreenChangeInternal:
        applyShapes(true);
        break;
    default:
        break;
    }
    return false;
}

void X11Window::followHandle()
{
    QWindow* handle = m_window->windowHandle();
    if (handle == nullptr)
        return;
    connect(handle, &QWindow::screenChanged, this, &X11Window::followScreen, Qt::UniqueConnection);
    followScreen(handle->screen());
}

void X11Window::followScreen(QScreen* screen)
{
    if (m_screen == screen)
        return;
    if (m_screen != nullptr)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen != nullptr) {
        // The device pixel ratio follows the screen's logical resolution.
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { applyShapes(true); });
    }
    applyShapes(true);
}

bool X11Window::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notice->window == xcb_window_t(m_window->internalWinId()) && notice->state == XCB_PROPERTY_NEW_VALUE)
            withdrawAttention(notice->atom);
        return false;
    }
    if (m_selectionNotify == 0 || (event->response_type & 0x7f) != m_selectionNotify)
        return false;
    const auto* notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    // Qt watches the same selection from a window of its own: each change comes once for it too.
    if (notice->selection != m_compositorSelection || notice->window != m_selectionWindow)
        return false;
    followCompositor(notice->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                     && notice->owner != XCB_WINDOW_NONE);
    return false;
}

// KWin keeps the compositing manager's selection, and the windows redirected, when its OpenGL
// compositing fails to start: nothing blends them then, and the whole translucent window would
// show black. It tells over the session bus whether it composites; until it has answered, the
// window is cut as without a compositor. When it gives no answer (another object, a denied call,
// not on the bus, no reply in time) the selection's owner is taken to composite, as with any
// other compositing manager. Only the answer to the newest question counts, and after it KWin's
// own word when it toggles compositing.
void X11Window::followCompositor(bool selectionOwned)
{
    m_selectionOwned = selectionOwned;
    m_kwinComposites.reset();
    m_kwinOwner.clear();
    const quint64 question = ++m_kwinQuestion;
    if (selectionOwned && windowManagerName() == u"KWin") {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!m_kwinFollowed) {
            // From any sender: a well-known name here would make the bus look its owner up with a
            // blocking call. The slot takes the word of the owner that answered only.
            m_kwinFollowed = bus.connect(QString(), kwinCompositor, kwinCompositing, u"compositingToggled"_s, this,
                                         SLOT(kwinCompositingToggled(bool, QDBusMessage)));
        }
        QDBusMessage ask = QDBusMessage::createMethodCall(kwinService, kwinCompositor,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        ask << kwinCompositing << u"active"_s;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kwinAnswerTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, question] {
            watcher->deleteLater();
            if (question != m_kwinQuestion)
                return;
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (reply.isValid()) {
                m_kwinOwner = reply.reply().service();
                m_kwinComposites = reply.value().variant().toBool();
            } else {
                m_kwinComposites = true;
            }
            updateCompositing();
        });
    } else {
        m_kwinComposites = selectionOwned;
    }
    updateCompositing();
}

void X11Window::kwinCompositingToggled(bool active, const QDBusMessage& message)
{
    if (m_kwinOwner.isEmpty() || message.service() != m_kwinOwner)
        return;
    m_kwinComposites = active;
    updateCompositing();
}

void X11Window::updateCompositing()
{
    const bool compositing = m_selectionOwned && m_kwinComposites.value_or(false);
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    applyShapes(true);
}

// The name the window manager gives itself (_NET_SUPPORTING_WM_CHECK's _NET_WM_NAME); empty when
// none runs.
QString X11Window::windowManagerName() const
{
    xcb_connection_t* c = connection();
    const auto [root, number] = displayRoot(c);
    Q_UNUSED(number);
    const auto check = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!check || check->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(check.get()) != 4)
        return {};
    const xcb_window_t child = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    const auto name = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, child, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 64), nullptr));
    if (!name || name->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

// Some window managers (mutter) mark a window that maps without being activated as asking for
// attention, although it can never be activated; the island asks for nothing, so it takes the
// mark back as soon as it appears.
void X11Window::withdrawAttention(quint32 property)
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(m_window->internalWinId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    if (c == nullptr || window == XCB_WINDOW_NONE || property != state)
        return;
    const xcb_atom_t attention = atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const auto reply = owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const auto* end = values + xcb_get_property_value_length(reply.get()) / 4;
    if (std::find(values, end, attention) == end)
        return;
    // _NET_WM_STATE_REMOVE from a normal application, to the root as the window manager expects.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = state;
    request.data.data32[0] = 0;
    request.data.data32[1] = attention;
    request.data.data32[3] = 1;
    const auto [root, number] = displayRoot(c);
    Q_UNUSED(number);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
}

void X11Window::applyAttributes()
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(m_window->internalWinId());
    if (c == nullptr || window == XCB_WINDOW_NONE)
        return;
    // In the order of the mask's bits: the background pixel, then the bit gravity.
    const quint32 values[] = {0, XCB_GRAVITY_STATIC};
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY, values);
    xcb_flush(c);
}

void X11Window::applyShapes(bool again)
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(m_window->internalWinId());
    if (c == nullptr || window == XCB_WINDOW_NONE)
        return;
    const QRegion input(deviceInputRect());
    const std::optional<QRegion> bounding =
        m_compositing ? std::nullopt : std::optional<QRegion>(input.united(m_drawnRegion));
    // Each request makes the X server recompute the window's clip and may expose parts of it: only
    // what changed is sent, unless the window or the screen is new, or the window has moved or
    // changed size since (compositors under Xwayland drop a window's input shape when it grows).
    const QRect geometry = m_window->geometry();
    const bool sameWindow = !again && m_shaped && m_shaped->window == window && m_shaped->geometry == geometry;
    if (!sameWindow || m_shaped->input != input)
        setShape(c, window, XCB_SHAPE_SK_INPUT, &input);
    if (!sameWindow || m_shaped->bounding != bounding)
        setShape(c, window, XCB_SHAPE_SK_BOUNDING, bounding ? &*bounding : nullptr);
    m_shaped = Shaped{window, geometry, input, bounding};
    xcb_flush(c);
}

void X11Window::applyStates()
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(m_window->internalWinId());
    if (c == nullptr || window == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");

    // Merged into what is there: Qt adds its own states (above) the same way when it maps.
    QList<xcb_atom_t> states;
    const auto reply = owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t value = atom(c, name);
        if (value != XCB_ATOM_NONE && !states.contains(value))
            states.append(value);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
                        states.constData());

    // Every workspace.
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);

    // A dock, in place of the types Qt gives a frameless window: window managers keep docks above
    // the other windows on every workspace, out of the task list and the window switcher, and
    // hide no dock when another application is active (KWin hides the utility windows of inactive
    // applications). KDE's override type would have KWin treat it as a window of no manager.
    // But KWin and mutter stack a full-screen window above docks: ahead of the dock, in the order
    // of preference a window manager reads, the types they keep above full-screen windows (KDE's
    // critical notification, then a notification, which mutter puts with the unmanaged windows).
    // Not under Xwayland: mutter there lets the whole of such a window take the pointer, whatever
    // its input shape.
    const std::array<xcb_atom_t, 3> types{atom(c, "_KDE_NET_WM_WINDOW_TYPE_CRITICAL_NOTIFICATION"),
                                          atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                                          atom(c, "_NET_WM_WINDOW_TYPE_DOCK")};
    const quint32 typeCount = m_inWaylandSession ? 1 : quint32(types.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        typeCount, types.data() + (types.size() - typeCount));

    // Never focused: without WM_TAKE_FOCUS (Qt offers it on every window) and with the input hint
    // off, the window manager neither gives it the keyboard on a click nor marks it as asking for
    // attention when it maps without being activated.
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const auto offered = owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (offered && offered->type == XCB_ATOM_ATOM && offered->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(offered.get()));
        QList<xcb_atom_t> kept(values, values + xcb_get_property_value_length(offered.get()) / 4);
        kept.removeAll(atom(c, "WM_TAKE_FOCUS"));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, quint32(kept.size()),
                            kept.constData());
    }
    xcb_flush(c);
}

} // namespace trelbo
