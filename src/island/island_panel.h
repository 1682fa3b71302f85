#pragma once

#include "island/island_placement.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace trelbo {

class DamageReport;
class IslandHost;
class MotionPreference;
class Store;
class X11Window;

// The island's own window: a frameless, translucent window that stays on top of the others, on
// every workspace and in no taskbar or switcher, never takes the keyboard and is never activated
// by a click. It holds one island host over the placement's whole window, drawing the canvas at the
// placement's scale, and lets every click pass to the windows below except inside the input
// rectangle, the island's clickable part.
//
// The window itself is no larger than what the island draws and takes: the pill at rest, the
// dashboard with its shadow while hovered, the alert's frames while one plays (window managers and
// compositors that ignore or lose the input shape, KWin and mutter under Xwayland, let the whole
// window take the pointer). It changes size at most twice per alert and per hover: it grows once,
// before the first frame, to all that the alert's whole run will draw and take (known from the
// alert's configuration on) or to the opening dashboard, and it shrinks once, to the pill, when the
// island has come to rest. Each resize costs a new backing store and a whole repaint. An alert's
// window holds what the alert draws, not what came before it (the open dashboard). The host stays
// where the placement puts it, so the island never moves on the screen when the window does.
// In a Wayland session (Xwayland) the compositor lets the whole window take the pointer: mutter
// and GNOME Shell lose the input shape of a window that grows, KWin ignores it. There the window
// grows during an alert only to what the alert has drawn so far, as often as that takes, and the
// hovered island has no shadow, so that the window is no larger than what takes the pointer and
// clicks beside the island reach the windows below.
//
// Override-redirect (X11BypassWindowManagerHint), so that every change of place and size applies
// at once, in order with what is drawn for it (a window manager answers a managed window's
// request later, after its new content may have shown), with no decoration or shadow of the window
// manager, and above full-screen windows. It stays above the managed windows by restacking itself
// when one is raised over it, and never above another unmanaged window: a screen locker's stays
// over it. The window flags are set once, before the native window exists: changing them would
// make Qt re-create it.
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

    // The part that takes the mouse, from the island's clickable rectangle in canvas points:
    // grown by 2 points, scaled and moved as the island is drawn. Empty lets every click through.
    void setInputRect(const QRectF& canvasHit);
    const QRectF& canvasHit() const { return m_canvasHit; }
    // The input rectangle in logical pixels of the placement's window, and as applied in the
    // window's device pixels.
    QRectF inputRect() const;
    // The same for another clickable rectangle.
    QRectF inputRectOf(const QRectF& canvasHit) const;
    QRect deviceInputRect() const;
    // Where the window stands for what the island draws and takes now, in global logical pixels:
    // within the placement's window.
    QRect wantedGeometry() const;

    X11Window& x11() const { return *m_x11; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool alertPlays() const;
    // Without a compositing manager the window shows no alpha, only its bounding shape: while an
    // alert plays, what it draws at least half opaque (the receipt's slip, the tally's chip) is
    // read from the window's pixels where it painted, once the frame is painted, and shown.
    void followDrawn();
    void forgetDrawn();
    void applyInputRect();
    // The window's place and size for what the island does now: while it moves or plays an alert
    // the window only grows; once it rests it is what the island draws and takes.
    void followIsland();
    // A rectangle of the placement's window in global logical pixels, within that window.
    QRect inPlacement(const QRect& rect) const;
    // The host over the placement's window, wherever the window stands.
    void placeHost();

    IslandPlacement m_placement;
    QRectF m_canvasHit;
    IslandHost* m_host = nullptr;
    X11Window* m_x11;
    QRect m_alertDrawn;                      // global, what the playing alert drew so far
    QRegion m_paintedSince;                  // window pixels, since followDrawn() last read them
    QRegion m_drawnOpaque;                   // window device pixels, as last read
    bool m_drawnQueued = false;
    // What the island paints, told to a compositing manager once more.
    DamageReport* m_damage;
};

} // namespace trelbo
