#include "island/island_panel.h"

#include "island/animation_driver.h"
#include "island/island_host.h"
#include "platform/desktop/damage_report.h"
#include "platform/desktop/x11_window.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <cmath>
#include <utility>

namespace trelbo {

// A plain window rather than a tool window: Qt makes every tool window transient for its hidden
// client leader.
IslandPanel::IslandPanel(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                          | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Before the native window exists: the visual with an alpha channel is chosen when it is made.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel never becomes the active window; tool tips would otherwise wait for that.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    // Before the first show, so the first map already carries the input shape and the states.
    m_x11 = new X11Window(this);
    m_wholeWindowTakesPointer = underXwayland();
    m_x11->setInputRect(QRectF());
    m_x11->keepAboveManagedWindows();
    m_damage = new DamageReport(this);
}

IslandPanel::~IslandPanel() = default;

bool IslandPanel::supported()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

IslandHost& IslandPanel::host(Store& store, HitArea& hit, std::function<void()> onOpenSettings,
                              std::function<void()> onHitChange, MotionPreference* motion)
{
    delete m_host;
    IslandHost::Options options;
    options.scale = m_placement.scale;
    options.offset = m_placement.canvasOffset();
    options.motion = motion;
    options.shadow = !m_wholeWindowTakesPointer;
    m_host = new IslandHost(store, m_placement.display.notch, hit, std::move(onOpenSettings), std::move(onHitChange),
                            options, this);
    placeHost();
    m_host->show();
    m_damage->watch(m_host);
    IslandView& view = m_host->view();
    // Each comes before what it tells of is painted: the window grows first.
    connect(&view, &IslandView::damaged, this, &IslandPanel::followIsland);
    connect(&view, &IslandView::modelChanged, this, &IslandPanel::followIsland);
    connect(&view.driver(), &AnimationDriver::stopped, this, &IslandPanel::followIsland);
    connect(m_host, &IslandHost::arrivalDrawnChanged, this, &IslandPanel::followIsland);
    followIsland();
    return *m_host;
}

QRect IslandPanel::wantedGeometry() const
{
    QRect wanted = inputRect().toAlignedRect();
    if (m_host != nullptr)
        wanted |= m_host->drawnRect();
    wanted = inPlacement(wanted);
    // Nothing drawn or taken yet: a pixel at the top centre, where the island will come.
    if (wanted.isEmpty()) {
        const QRect placed = m_placement.window();
        wanted = QRect(QPoint(placed.center().x(), placed.top()), QSize(1, 1));
    }
    return wanted;
}

QRect IslandPanel::inPlacement(const QRect& rect) const
{
    const QRect placed = m_placement.window();
    return rect.translated(placed.topLeft()) & placed;
}

void IslandPanel::followIsland()
{
    if (m_placement.window().isEmpty())
        return;
    QRect next = wantedGeometry();
    if (m_host != nullptr) {
        IslandView& view = m_host->view();
        if (view.model().alertActive) {
            // What the alert has drawn so far, not what the window held before it began (the
            // dashboard open under the pointer, say).
            m_alertDrawn |= inPlacement(m_host->drawnRect());
            next |= m_alertDrawn;
        } else {
            m_alertDrawn = QRect();
            if (view.driver().running())
                next |= geometry();
        }
    }
    if (geometry() != next) {
        setGeometry(next);
        applyInputRect();
    }
}

void IslandPanel::place(const IslandPlacement& placement)
{
    m_placement = placement;
    if (m_host != nullptr) {
        m_host->setNotch(placement.display.notch);
        m_host->setScale(placement.scale);
        m_host->setOffset(placement.canvasOffset());
    }
    setGeometry(wantedGeometry());
    placeHost();
    applyInputRect();
    repaint();
}

void IslandPanel::setInputRect(const QRectF& canvasHit)
{
    m_canvasHit = canvasHit;
    followIsland();
    applyInputRect();
}

QRectF IslandPanel::inputRect() const
{
    if (m_canvasHit.isEmpty())
        return {};
    const double s = m_placement.scale;
    const double m = IslandPlacement::hitMargin;
    const QRectF grown = m_canvasHit.adjusted(-m, -m, m, m);
    const QPointF offset = m_placement.canvasOffset();
    return {offset.x() + grown.x() * s, offset.y() + grown.y() * s, grown.width() * s, grown.height() * s};
}

QRect IslandPanel::deviceInputRect() const
{
    return m_x11->deviceInputRect();
}

void IslandPanel::applyInputRect()
{
    // The window's own coordinates: the placement's window starts where the host does.
    const QRectF input = inputRect();
    m_x11->setInputRect(input.isEmpty() ? input : input.translated(m_placement.window().topLeft() - geometry().topLeft()));
}

void IslandPanel::placeHost()
{
    if (m_host != nullptr)
        m_host->setGeometry(QRect(m_placement.window().topLeft() - geometry().topLeft(), m_placement.window().size()));
}

void IslandPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHost();
}

void IslandPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeHost();
}

} // namespace trelbo
