#include "app/settings/preview_stage.h"

#include "island/island_host.h"
#include "platform/desktop/damage_report.h"
#include "platform/drawing/continuous_corners.h"
#include "visual/design_tokens.h"
#include "visual/money_palette.h"

#include <QLinearGradient>
#include <QPainter>

namespace trelbo {

namespace {

constexpr quint32 gradientTop = 0x10261B;
constexpr quint32 gradientBottom = 0x07110C;

} // namespace

PreviewStage::PreviewStage(Store& preview, QWidget* parent) : QWidget(parent), m_islandSlot(new QWidget(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(slotSize.height());
    // Hosts the island preview of the settings' preview store.
    m_islandSlot->setObjectName(QStringLiteral("islandPreviewSlot"));
    m_islandSlot->setFixedSize(slotSize);
    m_islandSlot->setAttribute(Qt::WA_TransparentForMouseEvents);

    IslandHost::Options options;
    options.sceneSize = sceneSize;
    options.scale = scale;
    m_island = new IslandHost(preview, notch, m_hit, {}, {}, options, m_islandSlot);
    m_island->setGeometry(m_islandSlot->rect());
    // Whatever window holds the stage: its compositor is told again what the island painted.
    (new DamageReport(m_island))->watch(m_island);
}

QPainterPath PreviewStage::notchPath()
{
    const QRectF shape((sceneSize.width() - notch.width) / 2, 0, notch.width, notch.height);
    // The corners' curves reach about 1.53 radii along the sides: the top ones are lifted out of
    // the shape and cut away.
    const double lift = 2 * notchRadius;
    QPainterPath path = continuousRoundedRect(shape.adjusted(0, -lift, 0, 0), notchRadius);
    QPainterPath inside;
    inside.addRect(shape);
    return path.intersected(inside);
}

void PreviewStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_islandSlot->move((width() - slotSize.width()) / 2, 0);
}

void PreviewStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath card = continuousRoundedRect(bounds, DS::radiusCard);

    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, colorFromHex(gradientTop));
    gradient.setColorAt(1, colorFromHex(gradientBottom));
    painter.fillPath(card, gradient);

    painter.save();
    painter.setClipPath(card);
    painter.translate(m_islandSlot->pos());
    painter.scale(scale, scale);
    painter.fillPath(notchPath(), Qt::black);
    painter.restore();

    // The border inside the card's edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DS::line(), 1));
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), DS::radiusCard - 0.5));
}

} // namespace trelbo
