#pragma once

#include "island/island_view.h"

#include <QWidget>

namespace trelbo {

class MotionPreference;
class Store;

enum class IslandHostAnchor { topLeft, topCentre };

// How a host draws its island.
struct IslandHostOptions {
    QSizeF sceneSize = canvasSize;
    double scale = 1;
    IslandHostAnchor anchor = IslandHostAnchor::topLeft;  // what the scale is about
    QPointF offset;                      // of the canvas, widget points
    MotionPreference* motion = nullptr;  // MotionPreference::system() when none
    std::function<void(IslandInputs&)> amend;  // IslandViewOptions::amend
    bool shadow = true;                        // IslandViewOptions::shadow
};

// The widget that shows one island: the island window's, the preview window's and the settings'
// preview. It draws the island's canvas scaled by `scale` about its top-left corner (or the top
// centre of the widget) and moved by `offset`, clipped to the widget; repaints only what changed;
// routes the pointer to the island (points divided by the scale): the dashboard's buttons act on a
// release inside, its rows show the pointing hand, its help tags show as tool tips. During an
// alert the arrival surface plays on top, a child widget over the canvas that takes the clicks
// inside its clickable rectangle and leaves the rest to this widget; the island itself then draws
// nothing and takes nothing.
//
// Assistive technologies find the island's parts as the host's children (island_accessibility.h),
// the arrival after them.
//
// In a window that is not translucent, the island is drawn offscreen and laid over what the
// parents drew, so that the transparent parts of the island (which its drawing clears) keep the
// background beneath. Tool tips in a window that never becomes active need the top-level window's
// Qt::WA_AlwaysShowToolTips, which is the window's to set.
class IslandHost final : public QWidget {
    Q_OBJECT
public:
    using Anchor = IslandHostAnchor;
    using Options = IslandHostOptions;

    IslandHost(Store& store, NotchGeometry notch, HitArea& hit, std::function<void()> onOpenSettings = {},
               std::function<void()> onHitChange = {}, Options options = {}, QWidget* parent = nullptr);
    ~IslandHost() override;

    IslandView& view() { return *m_view; }
    const IslandView& view() const { return *m_view; }
    // The arrival's surface, a child at the canvas's origin.
    QWidget* arrivalWidget() const;
    // The island's parts as assistive technologies were last told of them, which its accessible
    // children read.
    const std::vector<IslandElement>& accessibleElements() const { return m_elements; }

    void setNotch(const NotchGeometry& notch);
    double scale() const { return m_options.scale; }
    void setScale(double scale);
    void setOffset(QPointF offset);

    // Where the canvas's origin lies in the widget, and a widget point in canvas points.
    QPointF canvasOrigin() const;
    QPointF toCanvas(QPointF point) const;
    // A canvas rectangle in widget pixels, rounded out.
    QRect toWidget(const QRectF& canvas) const;
    // Where the island draws now and until its animation ends, or the alert's frame while one
    // plays, in widget pixels, rounded out.
    QRect drawnRect() const;
    // Where the alert playing draws over its whole run, in widget pixels, rounded out; empty
    // without one.
    QRect alertDrawnThroughout() const;
    // Where the alert playing is clickable over its whole run, in canvas points; empty without one.
    QRectF alertClickableThroughout() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The alert's frame draws elsewhere, told before it is painted (the island's own drawing
    // tells through its view's damage).
    void arrivalDrawnChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeArrival();
    void composeInOpaqueWindows();
    // Tells assistive technologies what changed in the island's name and parts, in events AT-SPI
    // takes: one name change per new name, a part's own name change, parts added and removed.
    void tellAccessibility();

    Options m_options;
    std::unique_ptr<IslandView> m_view;
    std::vector<IslandElement> m_elements;  // as assistive technologies were last told
    bool m_cursorSet = false;
};

} // namespace trelbo
