#pragma once

#include "island/island_placement.h"

#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace trelbo {

class IslandHost;
class MotionPreference;
class Store;
class X11Window;

// The island's own window: a frameless, translucent dock window that stays on top of the others,
// on every workspace and in no taskbar or switcher, never takes the keyboard and is never
// activated by a click. It holds one island host over its whole area, drawing the canvas at the
// placement's scale, and lets every click pass to the windows below except inside the input
// rectangle, the island's clickable part.
//
// No override-redirect (X11BypassWindowManagerHint): such a window stacks above the screen
// locker and would show the day's sales on a locked screen. The window flags are set once, before
// the native window exists: changing them would make Qt re-create it. Showing also raises it.
class IslandPanel final : public QWidget {
    Q_OBJECT
public:
    explicit IslandPanel(QWidget* parent = nullptr);
    ~IslandPanel() override;

    // The platform can show such a panel: Qt runs on X11 (also through XWayland).
    static bool supported();

    // Hosts the island of `store` (a second call replaces the first island); `hit` receives its
    // clickable rectangle and `onHitChange` follows every write. `motion` is the system's
    // preference when null.
    IslandHost& host(Store& store, HitArea& hit, std::function<void()> onOpenSettings,
                     std::function<void()> onHitChange, MotionPreference* motion = nullptr);
    IslandHost* host() const { return m_host; }

    // Moves the panel onto the placement's window and draws the island for its display and scale.
    void place(const IslandPlacement& placement);
    const IslandPlacement& placement() const { return m_placement; }

    // The window shows the whole canvas while the island hovers, plays an alert or moves; at rest
    // only its top, where the resting island (and the margin that still counts as on it) lies, so
    // that its backing store holds little more than the island. Its place stays the placement's:
    // only the height changes, before anything is drawn below.
    bool showsWholeCanvas() const;

    // The part that takes the mouse, from the island's clickable rectangle in canvas points:
    // grown by 2 points, scaled and moved as the island is drawn. Empty lets every click through.
    void setInputRect(const QRectF& canvasHit);
    const QRectF& canvasHit() const { return m_canvasHit; }
    // The input rectangle in the panel's logical pixels, and as applied in device pixels.
    QRectF inputRect() const;
    QRect deviceInputRect() const;

    X11Window& x11() const { return *m_x11; }

    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyInputRect();
    // The window's height for what the island does now.
    void followIsland();

    IslandPlacement m_placement;
    QRectF m_canvasHit;
    IslandHost* m_host = nullptr;
    X11Window* m_x11;
    // What the island painted (window coordinates), told to a compositing manager once more: a
    // compositor may drop what changed inside what it had not yet repaired, and then shows the
    // earlier pixels there. Each frame's a frame later, and all of it twice more, at the next two
    // turns of a timer.
    void reportAgain();
    QRegion m_painted;      // by the frame being drawn
    QRegion m_lastFrame;    // by the one before
    QRegion m_sinceReport;  // since the timer last turned
    QRegion m_reported;     // what it told then
    QTimer m_reportTimer;
};

} // namespace trelbo
