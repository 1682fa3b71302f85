#include "island/island_panel.h"

#include "island/animation_driver.h"
#include "island/island_host.h"
#include "platform/desktop/damage_report.h"
#include "platform/desktop/x11_window.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QResizeEvent>
#include <cmath>
#include <utility>
#include <vector>

namespace trelbo {

namespace {

// The pixels of `image` (32 bits with alpha) within `area` that are at least half opaque. Rows
// alike one under the other make one band.
QRegion halfOpaque(const QImage& image, const QRegion& area)
{
    QRegion found;
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band;
    std::vector<std::pair<int, int>> row;
    for (const QRect& r : area & QRegion(image.rect())) {
        rects.clear();
        band.clear();
        int top = r.top();
        const auto close = [&](int bottom) {
            for (const auto& [left, right] : band)
                rects.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
        };
        for (int y = r.top(); y <= r.bottom(); ++y) {
            row.clear();
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x) {
                if (qAlpha(line[x]) < 128)
                    continue;
                if (!row.empty() && row.back().second == x)
                    row.back().second = x + 1;
                else
                    row.emplace_back(x, x + 1);
            }
            if (row != band) {
                close(y);
                band.swap(row);
                top = y;
            }
        }
        close(r.bottom() + 1);
        if (rects.empty())
            continue;
        QRegion part;
        part.setRects(rects.data(), int(rects.size()));
        found += part;
    }
    return found;
}

} // namespace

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
    options.shadow = !m_x11->inWaylandSession();
    m_host = new IslandHost(store, m_placement.display.notch, hit, std::move(onOpenSettings), std::move(onHitChange),
                            options, this);
    placeHost();
    m_host->show();
    m_damage->watch(m_host);
    m_host->installEventFilter(this);
    if (QWidget* arrival = m_host->arrivalWidget())
        arrival->installEventFilter(this);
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
        // Known from the alert's configuration on, before its first frame draws.
        const QRect run = inPlacement(m_host->alertDrawnThroughout()
                                      | inputRectOf(m_host->alertClickableThroughout()).toAlignedRect());
        if (view.model().alertActive || !run.isEmpty()) {
            // What the alert draws, not what the window held before it began (the dashboard open
            // under the pointer, say): all of its run at once, so that the window grows once per
            // alert, before any frame draws beyond it (a resize costs a new backing store and a
            // whole repaint, and a compositor may show new content at the old size). Where the
            // whole window takes the pointer (a Wayland session), only what it has drawn so far.
            // The run is what the alert draws and takes.
            if (!m_x11->inWaylandSession())
                m_alertDrawn |= run;
            m_alertDrawn |= inPlacement(m_host->drawnRect());
            next |= m_alertDrawn;
        } else {
            m_alertDrawn = QRect();
            forgetDrawn();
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
    return inputRectOf(m_canvasHit);
}

QRectF IslandPanel::inputRectOf(const QRectF& canvasHit) const
{
    if (canvasHit.isEmpty())
        return {};
    const double s = m_placement.scale;
    const double m = IslandPlacement::hitMargin;
    const QRectF grown = canvasHit.adjusted(-m, -m, m, m);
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
    // What was read stood elsewhere in the window; the window is painted anew.
    m_drawnOpaque = QRegion();
}

void IslandPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeHost();
    m_drawnOpaque = QRegion();
}

bool IslandPanel::alertPlays() const
{
    return m_host != nullptr
        && (m_host->view().model().alertActive || !m_host->alertDrawnThroughout().isEmpty());
}

bool IslandPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_x11->compositing() && alertPlays()) {
        const auto* widget = static_cast<QWidget*>(watched);
        m_paintedSince += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(this, QPoint(0, 0)));
        if (!m_drawnQueued) {
            // Read once the window's whole frame is painted.
            m_drawnQueued = true;
            QMetaObject::invokeMethod(this, &IslandPanel::followDrawn, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IslandPanel::followDrawn()
{
    m_drawnQueued = false;
    const QRegion painted = std::exchange(m_paintedSince, QRegion());
    if (m_x11->compositing() || !alertPlays()) {
        forgetDrawn();
        return;
    }
    QPaintDevice* device = backingStore() != nullptr ? backingStore()->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return;
    const auto& image = *static_cast<const QImage*>(device);
    if (image.depth() != 32 || !image.hasAlphaChannel())
        return;
    const double ratio = devicePixelRatioF();
    QRegion read;
    for (const QRect& rect : painted) {
        read += QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                    .toAlignedRect();
    }
    m_drawnOpaque = m_drawnOpaque.subtracted(read).united(halfOpaque(image, read));
    m_x11->setDrawnRegion(m_drawnOpaque);
}

void IslandPanel::forgetDrawn()
{
    m_paintedSince = QRegion();
    if (m_drawnOpaque.isEmpty())
        return;
    m_drawnOpaque = QRegion();
    m_x11->setDrawnRegion(QRegion());
}

} // namespace trelbo
