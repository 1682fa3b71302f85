#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class QDBusMessage;
class QScreen;
class QWidget;

namespace trelbo {

// Qt's X server is Xwayland (its outputs are named so): a Wayland session.
bool underXwayland();

// Where the X server has the pointer, in logical pixels, and whether it is on a window of this
// display. Under Xwayland it is not once it has gone on to a Wayland window: the X server then
// still places it where it left, over no window. Elsewhere it always is (on a plain X server the
// root window is a place like any other).
struct PointerPlace {
    QPointF at;
    bool onDisplay = true;
};
PointerPlace pointerPlace();

// The X11 side of one top-level widget, for what Qt has no setting for:
// - the input shape: only one rectangle takes the mouse, clicks anywhere else in the window reach
//   the windows below (an empty rectangle lets every click through);
// - the window-manager states of a panel on every workspace and in no taskbar, pager or window
//   switcher (_NET_WM_STATE sticky, skip-taskbar and skip-pager, _NET_WM_DESKTOP all), written
//   into the unmapped window before every show, since the window manager drops them on hide; a
//   dock's window type, after the types that keep it above full-screen windows; no offer to take
//   the keyboard focus; and no mark of asking for attention, taken back when a window manager
//   sets it;
// - while no compositing manager runs on the screen, a bounding shape of the input rectangle and
//   the drawn region: a translucent window shows black wherever it is transparent without one.
//   With one, no bounding shape. Compositors that come and go are followed; KWin, which keeps the
//   compositing manager's place when its compositing fails, is asked over the session bus. Each
//   shape is sent to the X server only when it or the window's geometry changed;
// - its content kept where it stands on the screen when the window moves or grows (static bit
//   gravity), and what it newly shows transparent until drawn;
// - once asked, for an override-redirect window: placed right above the topmost managed window
//   shown before every map (an unmapped window can be restacked), so that it never shows over an
//   unmanaged window that came after that window (a screen locker's, a menu), not even in its
//   first frame; and restacked right above it again whenever a managed window comes over it (a
//   window manager raising a window, a new window mapped), and only then: another window that
//   keeps the same rule, or any unmanaged window, moves nothing. Minimised windows that a window
//   manager keeps viewable and InputOnly windows (mutter's guard window) are passed over. Watched
//   on a connection of its own.
// Works on Qt's own X connection and re-applies the shapes on its own after the native window is
// re-created and when the screen or device pixel ratio changes. On any platform but xcb (offscreen,
// Wayland) every call does nothing. Main thread only.
class X11Window final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Follows `window`, a top-level widget, as its child. Make it before the window is first shown,
    // so the first map already carries the input shape and the states.
    explicit X11Window(QWidget* window);
    ~X11Window() override;

    // Qt runs on its xcb platform.
    static bool available();

    // The part of the window that takes the mouse, in the window's logical pixels. Applied at
    // once, rounded outward to whole device pixels.
    void setInputRect(const QRectF& rect);
    // What the window draws that must show without a compositing manager beyond the input
    // rectangle, in the window's device pixels; empty for nothing more.
    void setDrawnRegion(const QRegion& region);
    const QRectF& inputRect() const { return m_inputRect; }
    // The input rectangle in the window's device pixels, as it is applied.
    QRect deviceInputRect() const;

    // Keeps the window right above the topmost managed window, as above.
    void keepAboveManagedWindows();

    // A compositing manager owns the screen's _NET_WM_CM_S<n> selection and (KWin) says it
    // composites.
    bool compositing() const { return m_compositing; }

    // underXwayland(), asked again only when a screen comes or goes: a Wayland session's
    // compositor, which lets the whole window take the pointer.
    bool inWaylandSession() const { return m_inWaylandSession; }

    // Sends what Qt has asked of the X server so far (a map, for one) at once, instead of when
    // the event loop next turns.
    static void flush();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A managed window came over the mapped window, which stands right above it again now: what
    // was over the window's part of the screen is not any more, and the pointer may rest on it
    // without having moved.
    void restacked();

private Q_SLOTS:
    void kwinCompositingToggled(bool active, const QDBusMessage& message);

private:
    struct StackWatch;
    void readStackWatch();
    // Places the window as keepAboveManagedWindows() says; true when it moved.
    bool restack(bool beforeMap);
    void applyAttributes();
    void followCompositor(bool selectionOwned);
    void updateCompositing();
    QString windowManagerName() const;
    void followHandle();
    void followScreen(QScreen* screen);
    // Sends the shapes that changed, or both when `again` (a new window, screen or compositor).
    void applyShapes(bool again);
    void applyStates();
    void withdrawAttention(quint32 property);

    QWidget* m_window;
    QRectF m_inputRect;
    QRegion m_drawnRegion;
    // The shapes as last sent, and the window and its geometry they were sent for.
    struct Shaped {
        quint32 window = 0;
        QRect geometry;
        QRegion input;
        std::optional<QRegion> bounding;  // none: the whole window
    };
    std::optional<Shaped> m_shaped;
    bool m_compositing = false;
    bool m_inWaylandSession = false;
    bool m_selectionOwned = false;
    std::optional<bool> m_kwinComposites; // none while KWin has not said
    bool m_kwinFollowed = false;
    quint64 m_kwinQuestion = 0; // the newest question asked of KWin
    QString m_kwinOwner;        // the bus name that answered it; empty without an answer
    QPointer<QScreen> m_screen;
    quint32 m_compositorSelection = 0; // the atom _NET_WM_CM_S<n>
    quint8 m_selectionNotify = 0;      // the response type of XFixes selection notices
    quint32 m_selectionWindow = 0;     // the window they are asked for on (the root)
    std::unique_ptr<StackWatch> m_stack;
};

} // namespace trelbo
