#include "platform/desktop/damage_report.h"

#include "platform/desktop/x11_connection.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xfixes.h>

namespace trelbo {

using x11::connection;
using x11::owned;

DamageReport::DamageReport(QObject* parent) : QObject(parent)
{
    // Several compositor frames.
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &DamageReport::turn);
}

DamageReport::~DamageReport() = default;

void DamageReport::watch(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool DamageReport::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(child);
        break;
    case QEvent::Paint: {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (window != m_window) {
            m_window = window;
            m_painted = QRegion();
        }
        m_painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window, QPoint()));
        // The frame is shown (the window's backing store flushed) once the event loop turns.
        if (!m_framePending) {
            m_framePending = true;
            QMetaObject::invokeMethod(this, &DamageReport::frameShown, Qt::QueuedConnection);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// What the frame before painted is told again, now that the compositor has had a frame's time to
// repair it.
void DamageReport::frameShown()
{
    m_framePending = false;
    if (m_painted.isEmpty() || m_window == nullptr)
        return;
    tell(*m_window, std::exchange(m_lastFrame, m_painted));
    m_sinceTurn += std::exchange(m_painted, QRegion());
    if (!m_timer.isActive())
        m_timer.start();
}

// Everything painted since the last turn, and what was told then once more: each region twice, the
// last frames' too once frames stop.
void DamageReport::turn()
{
    if (m_window != nullptr)
        tell(*m_window, m_sinceTurn + m_told);
    m_told = std::exchange(m_sinceTurn, QRegion());
    m_lastFrame = QRegion();
    if (!m_told.isEmpty())
        m_timer.start();
}

void DamageReport::tell(QWidget& window, const QRegion& region)
{
    xcb_connection_t* c = connection();
    const auto id = xcb_window_t(window.internalWinId());
    if (c == nullptr || id == XCB_WINDOW_NONE || region.isEmpty())
        return;
    // A client may send the extension's requests only after asking for its version, once.
    static std::optional<bool> usable;
    if (!usable) {
        x11::announceXFixes(c);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
        usable = false;
        if (extension != nullptr && extension->present) {
            const auto version = owned(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
            usable = version && (version->major_version > 1 || version->minor_version >= 1);
        }
    }
    if (!*usable)
        return;
    const QWindow* handle = window.windowHandle();
    const double ratio = handle != nullptr ? handle->devicePixelRatio() : window.devicePixelRatioF();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region) {
        const QRect device = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rects.push_back({qint16(device.x()), qint16(device.y()), quint16(device.width()), quint16(device.height())});
    }
    const xcb_xfixes_region_t damaged = xcb_generate_id(c);
    xcb_xfixes_create_region(c, damaged, quint32(rects.size()), rects.data());
    xcb_damage_add(c, id, damaged);
    xcb_xfixes_destroy_region(c, damaged);
    xcb_flush(c);
}

} // namespace trelbo
