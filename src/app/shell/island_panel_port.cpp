#include "app/shell/island_panel_port.h"

#include "island/island_panel.h"
#include "platform/desktop/x11_window.h"

#include <QMouseEvent>
#include <QWindow>

namespace trelbo {

IslandPanelPort::IslandPanelPort(QObject* parent) : PanelPort(parent), m_panel(std::make_unique<IslandPanel>())
{
    m_panel->installEventFilter(this);
    followWindow();
    connect(&m_panel->x11(), &X11Window::restacked, this, &PanelPort::restacked);
}

IslandPanelPort::~IslandPanelPort() = default;

bool IslandPanelPort::supported() const
{
    return IslandPanel::supported();
}

void IslandPanelPort::build(Store& store, HitArea& hit, std::function<void()> onOpenSettings,
                            std::function<void()> onHitChange)
{
    m_panel->host(store, hit, std::move(onOpenSettings), std::move(onHitChange));
}

void IslandPanelPort::place(const IslandPlacement& placement)
{
    m_panel->place(placement);
}

void IslandPanelPort::show()
{
    m_panel->show();
    followWindow();
    // Mapped now: what start-up does next (the keyring, the cache) does not hold the island back.
    X11Window::flush();
}

void IslandPanelPort::hide()
{
    m_panel->hide();
}

bool IslandPanelPort::isVisible() const
{
    return m_panel->isVisible();
}

QRect IslandPanelPort::frame() const
{
    // The window itself is only as large as what the island draws and takes, within this.
    return m_panel->placement().window();
}

void IslandPanelPort::setInputRect(const QRectF& hit)
{
    m_panel->setInputRect(hit);
}

// The pointer's events reach the panel's window before any widget in it: the island host and the
// arrival's surface each take their share, and some of them accept.
void IslandPanelPort::followWindow()
{
    if (QWindow* window = m_panel->windowHandle())
        window->installEventFilter(this);
}

bool IslandPanelPort::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel.get()) {
        if (event->type() == QEvent::WinIdChange)
            followWindow();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        Q_EMIT pointerMoved();
        break;
    case QEvent::Enter:
        Q_EMIT pointerEntered();
        break;
    case QEvent::Leave:
        Q_EMIT pointerLeft();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // A right press asks for the menu; neither it nor its release goes further.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            break;
        if (event->type() == QEvent::MouseButtonPress)
            Q_EMIT contextMenuRequested(mouse->globalPosition().toPoint());
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace trelbo
