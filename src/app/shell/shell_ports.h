#pragma once

#include "island/island_display.h"
#include "island/island_placement.h"
#include "visual/island_geometry.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <functional>

class QScreen;

namespace trelbo {

class Store;

// The island's window as the application drives it: built once, then placed, shown and hidden,
// with the part that takes the mouse set from the island's clickable rectangle. The window sees
// the pointer only inside that part.
class PanelPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The platform can show the panel (X11, or XWayland).
    virtual bool supported() const = 0;
    // Hosts the island of `store` in the panel; `hit` receives its clickable rectangle, and
    // `onHitChange` follows every write.
    virtual void build(Store& store, HitArea& hit, std::function<void()> onOpenSettings,
                       std::function<void()> onHitChange) = 0;
    // Moves the panel to the placement and redraws the island for its display and scale.
    virtual void place(const IslandPlacement& placement) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // The panel's window as it stands now, in logical pixels, with the height of its placement
    // (at rest it shows only the island's part of it).
    virtual QRect frame() const = 0;
    // The part that takes the mouse: `hit` (canvas points) grown by 2 points; empty lets every
    // click through.
    virtual void setInputRect(const QRectF& hit) = 0;

Q_SIGNALS:
    // The pointer moved inside the part that takes the mouse.
    void pointerMoved();
    // The pointer came over the part: by a move of its own (one motion onto the island brings no
    // other event), or because the part grew under it.
    void pointerEntered();
    // The part lost the pointer: it moved off, or a window came over it, or a grab (a menu's,
    // another client's) took it.
    void pointerLeft();
    // The panel passed again a window that had come over it: the pointer may rest on the part now
    // without having moved.
    void restacked();
    // A right press inside that part, at a global position; the panel consumed it.
    void contextMenuRequested(const QPoint& global);
};

// The connected displays and notices that they may have changed.
class ScreenWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<IslandDisplay> displays() const = 0;

Q_SIGNALS:
    void changed();
};

// The application's screens: added, removed, the primary one changed, and each screen's geometry,
// available geometry and density.
class QtScreenWatcher final : public ScreenWatcher {
    Q_OBJECT
public:
    explicit QtScreenWatcher(QObject* parent = nullptr);

    QList<IslandDisplay> displays() const override;

private:
    void follow(QScreen* screen);
};

} // namespace trelbo
