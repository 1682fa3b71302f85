/*
 * Reports mouse presses anywhere on the X11 screens and tells when the pointer is free of another
 * client's grab. Presses come over Qt's own connection through a native event filter, switched by
 * setActive. The free-pointer watch uses a second connection with its own socket notifier, and
 * each watchFreePointer call leads to at most one pointerFree. An m_opcode of 0 means that XInput
 * cannot be used, and the public calls then do nothing.
 */
#include "app/shell/press_monitor.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace trelbo {

namespace {

// Null without a QGuiApplication or when Qt does not run on X11, so callers have to check.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Selects raw presses (and moves) of all master devices on every root of `c`, or nothing.
void selectRaw(xcb_connection_t* c, uint32_t mask)
{
    // A mask of length 0 removes the entry for all master devices.
    struct {
        // The request reads the mask words straight after the head, so the two members must stay
        // adjacent and in this order.
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, uint16_t(mask != 0 ? 1 : 0)}, mask};
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it))
        xcb_input_xi_select_events(c, it.data->root, 1, &selection.head);
    // xcb only queues requests; without the flush the selection could wait until something else is
    // sent.
    xcb_flush(c);
}

} // namespace

// The connection that speaks XInput 2.0, and the notifier on its socket.
struct RawPressMonitor::FreeWatch {
    xcb_connection_t* connection = nullptr;
    quint8 opcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~FreeWatch()
    {
        // The notifier has to go first, because disconnecting closes the socket it watches.
        notifier.reset();
        if (connection != nullptr)
            xcb_disconnect(connection);
    }
};

RawPressMonitor::RawPressMonitor(QObject* parent) : PressMonitor(parent)
{
    xcb_connection_t* c = connection();
    if (c == nullptr)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (extension == nullptr || extension->present == 0)
        return;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    // 2.1 is the least that will do, as from there raw events arrive even during another client's
    // grab: 2.0 is refused, while 2.1, 2.2 and 3.0 pass.
    const bool recent = version != nullptr
                        && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent)
        return;
    // Set only after every check has passed, so an early return leaves the monitor switched off.
    m_opcode = extension->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

RawPressMonitor::~RawPressMonitor()
{
    if (m_opcode == 0)
        return;
    // The application object may already be gone when the monitor is destroyed.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_active)
        select(false);
}

void RawPressMonitor::setActive(bool active)
{
    if (m_opcode == 0 || active == m_active)
        return;
    m_active = active;
    select(active);
}

// Selects on Qt's connection, so that the events reach nativeEventFilter.
void RawPressMonitor::select(bool on)
{
    if (xcb_connection_t* c = connection())
        selectRaw(c, on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0);
}

void RawPressMonitor::watchFreePointer()
{
    if (m_opcode == 0 || m_watching)
        return;
    if (!m_free) {
        // Held locally until complete: an early return closes the connection, even a failed one,
        // and the next call starts afresh.
        auto watch = std::make_unique<FreeWatch>();
        // DISPLAY's server, the one Qt's own connection reaches.
        watch->connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(watch->connection) != 0)
            return;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(watch->connection, &xcb_input_id);
        if (extension == nullptr || extension->present == 0)
            return;
        watch->opcode = extension->major_opcode;
        // The version is agreed per client, hence the separate connection. Under 2.0 the server
        // withholds raw events during another client's grab, so receiving one shows that the
        // pointer is free. The reply itself is not needed.
        std::free(xcb_input_xi_query_version_reply(watch->connection,
                                                   xcb_input_xi_query_version(watch->connection, 2, 0), nullptr));
        watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->connection),
                                                            QSocketNotifier::Read);
        connect(watch->notifier.get(), &QSocketNotifier::activated, this, &RawPressMonitor::readFreeWatch);
        m_free = std::move(watch);
    }
    selectRaw(m_free->connection, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    // The selection in force before this returns: the server may take another client's requests
    // before this connection's, and a move it took before the selection is never sent.
    std::free(xcb_get_input_focus_reply(m_free->connection, xcb_get_input_focus(m_free->connection), nullptr));
    m_watching = true;
    // Events read from the socket while waiting for the reply are already in xcb's queue, where
    // the notifier cannot see them. So pointerFree may be emitted before this call returns.
    readFreeWatch();
}

void RawPressMonitor::readFreeWatch()
{
    bool free = false;
    // Empties the queue even after a match, since events left in it would not wake the notifier
    // again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_free->connection)) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // The 0x7f drops the bit that marks events sent by another client. The opcode is this
        // connection's own and is compared because all extensions share the generic event type.
        free = free
               || ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_free->opcode
                   && (generic->event_type == XCB_INPUT_RAW_MOTION || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS));
        std::free(event);
    }
    if (!free || !m_watching)
        return;
    // Cleared before the signal, so a slot may call watchFreePointer again at once.
    m_watching = false;
    selectRaw(m_free->connection, 0);
    // What the server sent before it took the deselection is read and dropped here.
    std::free(xcb_get_input_focus_reply(m_free->connection, xcb_get_input_focus(m_free->connection), nullptr));
    // A leftover event would otherwise be taken for a free pointer by the next watch.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_free->connection))
        std::free(event);
    Q_EMIT pointerFree();
}

// Only listens: it returns false on every path, so Qt still handles each event.
bool RawPressMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Events already on their way when setActive(false) was called are ignored here.
    if (!m_active || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(message);
    // Left and right only: the wheel's steps are buttons 4 to 7.
    if (press->detail == 1 || press->detail == 3)
        Q_EMIT pressed(int(press->detail));
    return false;
}

} // namespace trelbo
