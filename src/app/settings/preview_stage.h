#pragma once

#include "visual/island_geometry.h"

#include <QPainterPath>
#include <QSize>
#include <QSizeF>
#include <QWidget>

namespace trelbo {

class IslandHost;
class Store;

// The Alerts pane's stage for the island preview: a 720 × 280 scene (the island on a notch 185
// wide and 32 high, under a black camera notch) drawn at 516/720 scale from its top-left into a
// 516-wide slot centred in the pane, on a dark green vertical gradient clipped to a card with a
// hairline border inside. The island is the preview store's, drawn by an island host in the slot
// with its own hit area and no actions. The stage takes no clicks.
class PreviewStage : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF sceneSize{720, 280};
    static constexpr double scale = 516.0 / 720.0;
    // The scaled scene: 516 × 200.67, rounded up.
    static constexpr QSize slotSize{516, 201};
    static constexpr NotchGeometry notch{185, 32, false};
    static constexpr double notchRadius = 10;

    explicit PreviewStage(Store& preview, QWidget* parent = nullptr);

    // Where the island of the preview store is, with the hit area it reports into (fresh with
    // each stage, read by nobody).
    QWidget* islandSlot() const { return m_islandSlot; }
    IslandHost* island() const { return m_island; }
    HitArea& hitArea() { return m_hit; }

    // The camera notch in scene points: square top, continuous bottom corners.
    static QPainterPath notchPath();

    QSize sizeHint() const override { return slotSize; }
    QSize minimumSizeHint() const override { return slotSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HitArea m_hit;
    QWidget* m_islandSlot;
    IslandHost* m_island;
};

} // namespace trelbo
