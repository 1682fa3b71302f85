/*
 * Keeps two inputs for the tray mark's colour current: the foreground the X11 tray publishes and
 * the colour scheme the settings portal reports. The constructor subscribes to both. Afterwards X
 * events pass through nativeEventFilter() to followTray() or readTrayColors(), and portal values
 * go to setScheme(). Both paths compare with the stored value and emit changed() only on a
 * difference, while markColor() is worked out from the stored pair on demand.
 */
#include "platform/desktop/tray_colors.h"

#include "platform/desktop/x11_connection.h"

#include "platform/desktop/portal_settings.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <xcb/xfixes.h>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

const QString appearance = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

} // namespace

QColor trayMarkColor(const std::optional<QColor>& trayForeground, ColorScheme scheme)
{
    // Going through rgb() drops any alpha, so the mark is opaque.
    if (trayForeground && trayForeground->isValid())
        return QColor(trayForeground->rgb());
    return scheme == ColorScheme::light ? QColor(0x1C, 0x1C, 0x1C) : QColor(Qt::white);
}

TrayColors::TrayColors(QObject* parent) : QObject(parent)
{
    if (xcb_connection_t* c = x11::connection()) {
        // The version has to be announced before the selection request below, as XFixes expects of
        // its clients.
        x11::announceXFixes(c);
        const auto [root, number] = x11::displayRoot(c);
        m_selection = x11::atom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(number));
        m_colorsAtom = x11::atom(c, "_NET_SYSTEM_TRAY_COLORS");
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (xfixes != nullptr && xfixes->present && root != XCB_WINDOW_NONE && m_selection != XCB_ATOM_NONE) {
            // A tray starting, quitting or replaced is told by XFixes.
            m_selectionNotify = quint8(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            // Selected before followTray() asks for the owner: a tray that starts between the two
            // still arrives as an event.
            xcb_xfixes_select_selection_input(c, root, m_selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            QCoreApplication::instance()->installNativeEventFilter(this);
            followTray();
        }
    }

    // Asked only of a portal that runs: asking would start one.
    auto* portal = new PortalSettings(QDBusConnection::sessionBus(), false, this);
    // Connected before read(), so the answer cannot come unheard. The test of group and key keeps
    // any other setting from being taken for the scheme.
    connect(portal, &PortalSettings::setting, this, [this](const QString& group, const QString& key, const QVariant& value) {
        if (group == appearance && key == colorSchemeKey)
            setScheme(value);
    });
    portal->read(appearance, colorSchemeKey);
}

TrayColors::~TrayColors()
{
    // The application may be gone before this object. Removing a filter that was not installed, as
    // without XFixes, does nothing.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Runs once at the start and again on each notice for the tray's selection. With no owner,
// m_manager becomes none and readTrayColors() then clears the old foreground.
void TrayColors::followTray()
{
    xcb_connection_t* c = x11::connection();
    if (c == nullptr)
        return;
    const auto owner = x11::owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    m_manager = owner ? owner->owner : XCB_WINDOW_NONE;
    if (m_manager != XCB_WINDOW_NONE) {
        // Its colours change as a property of its window.
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Asked for before the colours are read, so a change in between is still announced. X
        // keeps event masks per client, so the tray's own mask on its window stays as it is.
        xcb_change_window_attributes(c, m_manager, XCB_CW_EVENT_MASK, &mask);
    }
    readTrayColors();
}

void TrayColors::readTrayColors()
{
    std::optional<QColor> foreground;
    xcb_connection_t* c = x11::connection();
    if (c != nullptr && m_manager != XCB_WINDOW_NONE && m_colorsAtom != XCB_ATOM_NONE) {
        // Asks for up to 12 values of 32 bits, of which the first three are the foreground's red,
        // green and blue. A missing, shorter or differently typed property leaves the foreground
        // at none.
        const auto reply = x11::owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_manager, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12), nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= int(3 * sizeof(quint32))) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
            // From 16 bits to 8 by the high byte: 0x8000 becomes 128 and 0xffff becomes 255. A
            // larger value is capped first, since QColor takes no channel above 255.
            const auto channel = [](quint32 value) { return int(std::min<quint32>(value, 0xffff) >> 8); };
            foreground = QColor(channel(values[0]), channel(values[1]), channel(values[2]));
        }
    }
    if (foreground == m_trayForeground)
        return;
    m_trayForeground = foreground;
    Q_EMIT changed();
}

bool TrayColors::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client with SendEvent: 0x9c and 0x1c are both a
    // property notice.
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // A deleted property comes this way too, and the read then yields none.
        if (m_manager != XCB_WINDOW_NONE && notice->window == m_manager && notice->atom == m_colorsAtom)
            readTrayColors();
    } else if (m_selectionNotify != 0 && type == m_selectionNotify) {
        const auto* notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        // Other selections may be watched on this same connection, such as the compositing
        // manager's.
        if (notice->selection == m_selection)
            followTray();
    }
    // False lets the event go on to Qt and the other filters.
    return false;
}

void TrayColors::setScheme(const QVariant& value)
{
    bool ok = false;
    // A value that does not convert to a number counts as unknown, like 0 or 3.
    const uint code = value.toUInt(&ok);
    const ColorScheme scheme = !ok ? ColorScheme::unknown
                               : code == 1 ? ColorScheme::dark
                               : code == 2 ? ColorScheme::light
                                           : ColorScheme::unknown;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed();
}

} // namespace trelbo
