/*
 * Binds one island view to a widget: Qt events go in as canvas points, and the view's damage comes
 * back as widget updates. Both directions rest on one mapping, the origin from canvasOrigin() and
 * the scale, so painting and hit testing agree. The arrival surface is a child at the same origin,
 * so a change of scale, offset or, when centred, width has to place it again. A copy of the
 * accessible parts is kept, so that each new model can be compared with the one before.
 */
#include "island/island_host.h"

#include "arrival/surface/order_arrival_surface.h"
#include "island/island_accessibility.h"
#include "platform/drawing/serial_painting.h"
#include "store/store.h"

#include <QAccessible>
#include <utility>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace trelbo {

namespace {

// Draws the widget offscreen on transparency, then over what lies beneath: the island clears what
// it draws, which in a translucent window is what a transparent part must be, but in an opaque
// one would wipe out the parents' background.
class LaidOver final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        // The pixmap and its offset are already in device coordinates; under the painter's own
        // transform they would be moved and scaled a second time.
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }
};

} // namespace

IslandHost::IslandHost(Store& store, NotchGeometry notch, HitArea& hit, std::function<void()> onOpenSettings,
                       std::function<void()> onHitChange, Options options, QWidget* parent)
    : QWidget(parent), m_options(options)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    IslandView::Options seams;
    seams.motion = options.motion;
    seams.amend = options.amend;
    seams.shadow = options.shadow;
    seams.arrival = std::make_unique<HostedArrival>(this, store.thumbs());
    m_view = std::make_unique<IslandView>(store, notch, hit, options.sceneSize, std::move(onOpenSettings),
                                          std::move(onHitChange), std::move(seams));
    // Each damaged rectangle is rounded out on its own and the region handed over in one update,
    // so distant changes do not repaint what lies between them.
    connect(m_view.get(), &IslandView::damaged, this, [this](const QRegion& canvas) {
        QRegion widget;
        for (const QRect& rect : canvas)
            widget += toWidget(rect);
        update(widget);
    });
    installIslandAccessibility();
    connect(m_view.get(), &IslandView::modelChanged, this, &IslandHost::tellAccessibility);
    setAccessibleName(m_view->model().accessibleName);
    m_elements = m_view->model().elements;
    m_view->setHostScale(options.scale);
    if (auto* surface = qobject_cast<OrderArrivalSurface*>(arrivalWidget()))
        connect(surface, &OrderArrivalSurface::drawnRectChanged, this, &IslandHost::arrivalDrawnChanged);
    placeArrival();
    composeInOpaqueWindows();
}

IslandHost::~IslandHost() = default;

void IslandHost::tellAccessibility()
{
    // The model changes with every frame of an animation; only a new name is news. While an
    // alert plays, the arrival speaks for the island, whose figures wait for its end (the store
    // shows the day as before the order until then): the name changes once per change of them.
    const IslandModel& model = m_view->model();
    if (!model.alertActive && model.accessibleName != accessibleName())
        setAccessibleName(model.accessibleName);
    const std::vector<IslandElement>& next = m_view->model().elements;
    if (next == m_elements)
        return;
    // With nobody listening the list still moves on, so that a later listener is told differences
    // from the current parts, not from old ones.
    if (!QAccessible::isActive()) {
        m_elements = next;
        return;
    }
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this);
    const std::size_t before = m_elements.size();
    // Parts that go are told while they can still be read; then the new list stands.
    for (std::size_t i = before; i-- > next.size();) {
        // Runs from the last part down: from 5 parts to 3, children 4 and 3 go. With no fewer
        // parts than before, nothing is told here.
        if (QAccessibleInterface* part = self != nullptr ? self->child(int(i)) : nullptr) {
            QAccessibleEvent gone(part, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
    }
    const std::vector<IslandElement> previous = std::exchange(m_elements, next);
    for (std::size_t i = 0; i < next.size() && self != nullptr; ++i) {
        QAccessibleInterface* part = self->child(int(i));
        if (part == nullptr)
            continue;
        // Parts are matched by position: when a, b becomes x, a, b, the first two are told as
        // renamed and the third as added.
        if (i >= before) {
            QAccessibleEvent added(part, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&added);
        } else if (previous[i].name != next[i].name || previous[i].role != next[i].role) {
            QAccessibleEvent renamed(part, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    }
}

QWidget* IslandHost::arrivalWidget() const
{
    return m_view->arrival() ? m_view->arrival()->widget() : nullptr;
}

void IslandHost::setNotch(const NotchGeometry& notch)
{
    m_view->setNotch(notch);
    update();
}

void IslandHost::setScale(double scale)
{
    // Stored first, because placeArrival() and sizeHint() read it; updateGeometry() then makes
    // layouts ask for the new hint.
    m_options.scale = scale;
    m_view->setHostScale(scale);
    placeArrival();
    updateGeometry();
    update();
}

void IslandHost::setOffset(QPointF offset)
{
    m_options.offset = offset;
    placeArrival();
    update();
}

QPointF IslandHost::canvasOrigin() const
{
    QPointF origin = m_options.offset;
    // Centres the scaled canvas: in a widget 800 wide, a 720-wide canvas at scale 0.5 starts at
    // 400 - 180 = 220, plus the offset.
    if (m_options.anchor == Anchor::topCentre)
        origin.rx() += width() / 2.0 - m_options.sceneSize.width() * m_options.scale / 2;
    return origin;
}

QPointF IslandHost::toCanvas(QPointF point) const
{
    return (point - canvasOrigin()) / m_options.scale;
}

QRect IslandHost::toWidget(const QRectF& canvas) const
{
    const double s = m_options.scale;
    const QPointF o = canvasOrigin();
    // At origin 0 and scale 0.5, x from 3 to 8 becomes 1.5 to 4 and is rounded out to 1 to 4, so
    // no partly covered pixel is left out.
    return QRectF(o.x() + canvas.x() * s, o.y() + canvas.y() * s, canvas.width() * s, canvas.height() * s)
        .toAlignedRect();
}

QRect IslandHost::drawnRect() const
{
    QRectF canvas = m_view->drawnBounds();
    if (const auto* surface = qobject_cast<const OrderArrivalSurface*>(arrivalWidget()))
        canvas = canvas.united(surface->drawnRect());
    // An empty rectangle is caught before the mapping, since rounding out could turn one of no
    // width at x 1.5 into one a pixel wide.
    return canvas.isEmpty() ? QRect() : toWidget(canvas);
}

QRect IslandHost::alertDrawnThroughout() const
{
    const auto* surface = qobject_cast<const OrderArrivalSurface*>(arrivalWidget());
    const QRectF canvas = surface != nullptr ? surface->drawnThroughout() : QRectF();
    return canvas.isEmpty() ? QRect() : toWidget(canvas);
}

QRectF IslandHost::alertClickableThroughout() const
{
    const auto* surface = qobject_cast<const OrderArrivalSurface*>(arrivalWidget());
    return surface != nullptr ? surface->clickableThroughout() : QRectF();
}

QSize IslandHost::sizeHint() const
{
    return (m_options.sceneSize * m_options.scale).toSize();
}

void IslandHost::placeArrival()
{
    if (QWidget* surface = arrivalWidget()) {
        // A child widget stands on whole pixels, so the origin is rounded here, while paintEvent()
        // uses it unrounded.
        surface->move(canvasOrigin().toPoint());
        surface->raise();
    }
}

void IslandHost::composeInOpaqueWindows()
{
    const bool opaque = !window()->testAttribute(Qt::WA_TranslucentBackground);
    // The arrival clears what it covers before it draws. In a translucent window that is what the
    // window must show where it draws nothing, so nothing beneath it needs painting first; laid
    // over an opaque window's background, what it leaves clear must show that background, which
    // Qt then paints first only for a widget that does not claim to cover its area.
    if (QWidget* surface = arrivalWidget())
        surface->setAttribute(Qt::WA_OpaquePaintEvent, !opaque);
    // The effect's presence records the last choice, so a repeated call with the same answer
    // changes nothing.
    if (opaque == (graphicsEffect() != nullptr))
        return;
    setGraphicsEffect(opaque ? new LaidOver(this) : nullptr);
}

void IslandHost::paintEvent(QPaintEvent* event)
{
    const double s = m_options.scale;
    const QPointF origin = canvasOrigin();
    QRegion canvas;
    for (const QRect& rect : event->region()) {
        canvas += QRectF((rect.x() - origin.x()) / s, (rect.y() - origin.y()) / s, rect.width() / s, rect.height() / s)
                      .toAlignedRect();
    }
    QPoint offset;
    // The device Qt has this widget draw into at the moment, such as the effect's pixmap, and the
    // widget's offset on it.
    QPaintDevice* device = redirected(&offset);
    SerialPainting::paintWidget(*this, device, offset, event->region(), [&](QPainter& painter) {
        // Moved before scaled, because the origin is in widget points; the other way round it
        // would be multiplied by the scale.
        painter.translate(origin);
        painter.scale(s, s);
        m_view->paint(painter, canvas);
    });
}

void IslandHost::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Qt::CursorShape> cursor = m_view->pointerMoved(toCanvas(event->position()));
    if (cursor) {
        setCursor(*cursor);
        m_cursorSet = true;
    } else if (m_cursorSet) {
        unsetCursor();
        m_cursorSet = false;
    }
    // Left unaccepted so that the parent can see the move too.
    event->ignore();
}

void IslandHost::mousePressEvent(QMouseEvent* event)
{
    // Other buttons never reach the view. A press it does not take passes on to the parent.
    if (event->button() == Qt::LeftButton && m_view->press(toCanvas(event->position())))
        event->accept();
    else
        event->ignore();
}

void IslandHost::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even from outside it, so the point
    // may lie beyond the canvas.
    if (event->button() == Qt::LeftButton && m_view->release(toCanvas(event->position())))
        event->accept();
    else
        event->ignore();
}

void IslandHost::leaveEvent(QEvent* event)
{
    m_view->pointerLeft();
    if (m_cursorSet) {
        unsetCursor();
        m_cursorSet = false;
    }
    QWidget::leaveEvent(event);
}

void IslandHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the centred origin depends on the width.
    if (m_options.anchor == Anchor::topCentre)
        placeArrival();
}

bool IslandHost::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<HotRegion> region = m_view->toolTipAt(toCanvas(help->pos()))) {
            QToolTip::showText(help->globalPos(), plainToolTip(region->toolTip), this, toWidget(region->rect));
        } else {
            QToolTip::hideText();
            // Ignored, the request goes on to the parent even though true is returned.
            event->ignore();
        }
        return true;
    }
    case QEvent::ParentChange:
    case QEvent::Show:
        // A new parent can mean another window, and the window may have become translucent since
        // construction, so the choice is made again.
        composeInOpaqueWindows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace trelbo
