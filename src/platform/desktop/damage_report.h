#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>

class QWidget;

namespace trelbo {

// Tells a compositing manager once more what some widgets painted in their window.
//
// Compositors repair a window's damage once a frame and learn of new damage only when its bounding
// box grows: what a client draws between a notice and that repair, inside what was already
// damaged, is dropped with the repair (mutter 43 keeps the earlier pixels on the screen there),
// while the window's own pixels are right. So what the watched widgets paint is told again,
// without being drawn again (X Damage): each frame's once the frame after it has been painted and
// shown, when the compositor has had a frame's time to repair it, and everything painted since
// the last turn, with what was told then, at the next two turns of a 100 ms timer, for frames that
// come faster than the compositor repairs (a loaded machine) and for the last ones.
//
// Nothing is told on any platform but xcb; without a compositing manager the notice reaches no
// one. Main thread only.
class DamageReport final : public QObject {
    Q_OBJECT
public:
    explicit DamageReport(QObject* parent = nullptr);
    ~DamageReport() override;

    // Collects what `widget` and every widget inside it (now or later) paint.
    void watch(QWidget* widget);

    // Tells the compositing manager now that `region` (logical pixels) of the top-level `window`
    // changed.
    static void tell(QWidget& window, const QRegion& region);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameShown();
    void turn();

    QPointer<QWidget> m_window;  // where the watched widgets last painted
    QRegion m_painted;           // by the frame being shown (window coordinates)
    QRegion m_lastFrame;         // by the one before
    QRegion m_sinceTurn;         // since the timer last turned
    QRegion m_told;              // what it told then
    bool m_framePending = false;
    QTimer m_timer;
};

} // namespace trelbo
