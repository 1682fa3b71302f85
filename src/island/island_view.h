#pragma once

#include "island/animated_value.h"
#include "island/animation_driver.h"
#include "island/island_arrival.h"
#include "island/island_inputs.h"
#include "island/island_model.h"
#include "island/presence.h"
#include "island/rolling_text.h"
#include "platform/layers/layer_renderer.h"
#include "visual/island_geometry.h"

#include <QHash>
#include <QObject>
#include <QRegion>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace trelbo {

class MotionPreference;
class ShapeLayer;
class Store;

// The island view's seams; everything has a default.
struct IslandViewOptions {
    IslandEnvironment environment;
    MotionPreference* motion = nullptr;      // MotionPreference::system() when none
    std::unique_ptr<IslandArrival> arrival;  // none: nothing plays alerts (a host gives one)
    AnimationDriver::Clock clock;            // monotonic seconds for the animations
    // Changes what was read from the store before the model is made (pictures, tests).
    std::function<void(IslandInputs&)> amend;
    // The hovered island's shadow; none where the window holding it would take the pointer all
    // around the island (see IslandPanel).
    bool shadow = true;
};

// The island: the black body at the top centre of its canvas with its wings (the order icon and
// today's count on the left, today's total rolling on the right), the hover dashboard under them
// while hovered, the shadow behind the hovered island, and the arrival animation on top during an
// alert. It paints in canvas points into any painter (a window, a preview, an image) and reports
// its clickable rectangle into the shared HitArea.
//
// Every change of the store (or of the order images, or of the motion preference) reads the store
// once and makes the model again; values that depend on hovering animate when hovering flips (the
// hover spring, or a 0.2 s ease-out with reduced motion), everything else applies at once. Frames
// come from the animation driver only while something moves, and each repaints only what the
// idle island covered then and covers now.
//
// The clickable rectangle (the body's target frame, inset to the visible pill) is written on the
// first render and whenever it changes, followed by onHitChange, never during an alert: the
// arrival reports then, through the same HitArea. Main thread only.
class IslandView final : public QObject {
    Q_OBJECT
public:
    using Options = IslandViewOptions;

    // The hover animation: the spring, or the ease-out of reduced motion.
    static Transition hoverTransition(bool reduced);
    static constexpr double shadowMargin = 48;  // the shadow's reach beside the body
    static constexpr double shadowBelow = 56;   // and below it

    IslandView(Store& store, NotchGeometry notch, HitArea& hit, QSizeF sceneSize = canvasSize,
               std::function<void()> onOpenSettings = {}, std::function<void()> onHitChange = {},
               Options options = {}, QObject* parent = nullptr);
    ~IslandView() override;

    const NotchGeometry& notch() const { return m_notch; }
    void setNotch(const NotchGeometry& notch);
    QSizeF sceneSize() const { return m_sceneSize; }
    void setSceneSize(QSizeF size);
    // How much larger than its canvas the host draws the island; the arrival needs to know.
    void setHostScale(double scale);

    const IslandInputs& inputs() const { return m_inputs; }
    const IslandModel& model() const { return m_model; }
    AnimationDriver& driver() { return m_driver; }
    IslandArrival* arrival() const { return m_arrival.get(); }
    bool reduced() const;

    // Reads the store and makes the model again (every change signal does).
    void refresh();

    // ---- Drawing, canvas points ----
    // Clears `region` and draws the idle island into it: shadow, body, wings, dashboard.
    void paint(QPainter& painter, const QRegion& region);
    // The whole canvas in a new image at a pixel ratio.
    QImage image(double devicePixelRatio);
    // What the idle island covers now, its shadow included; empty during an alert.
    QRectF idleBounds() const;
    // What the idle island covers now and at the end of its animation, its shadow only where it
    // shows (hovered); empty during an alert.
    QRectF drawnBounds() const;
    // Presented values, for the host and for tests.
    QSizeF presentedSize() const;
    double presentedRadius() const;
    double presentedShadowOpacity() const;
    double dashboardOpacity() const;
    const RollingText& total() const { return m_total; }
    const ShapeLayer& shadowLayer() const { return *m_shadow; }
    LayerRenderer::Counters rendererCounters() const { return m_renderer.counters(); }
    void resetRendererCounters() { m_renderer.resetCounters(); }

    // ---- Input, canvas points (nothing takes input during an alert) ----
    // The pointer moved here: the cursor to set, or none to unset it.
    std::optional<Qt::CursorShape> pointerMoved(QPointF at);
    void pointerLeft();
    // A button press: true when a button took it (it acts on the release inside it).
    bool press(QPointF at);
    bool release(QPointF at);
    // The help tag here, if any.
    std::optional<HotRegion> toolTipAt(QPointF at) const;
    // Does what a click on the region does (an assistive technology's press); nothing during an
    // alert.
    void activate(const HotRegion& region);

Q_SIGNALS:
    // This part of the canvas (whole canvas points, rounded out) must be painted again.
    void damaged(const QRegion& canvasRegion);
    // A new model: texts and the accessible name may have changed.
    void modelChanged();

private:
    bool frame(double step);
    void retarget(AnimatedValue& value, double target, double time, const Transition& transition, bool first);
    void reportHit();
    void updateArrival();
    // What the idle island looks like now, as far as its inside is concerned.
    struct Look {
        double width = 0;
        double height = 0;
        double radius = 0;
        double shadow = 0;     // the shadow's opacity
        double leftX = 0;      // where the wings' contents start, on whole device pixels
        double rightX = 0;
        double dashboard = 0;  // opacities
        double unit = 0;
        // Whether the inside shows differently: `exactly`, or by enough to see.
        bool insideDiffers(const Look& other, bool exactly) const;
        // Whether the edge or the shadow moved by enough to see at `pixels` device pixels a point.
        bool edgeDiffers(const Look& other, double pixels) const;
    };
    Look look() const;
    // Reports what to paint again: the island as it was and is, shadows included. `whole` after a
    // change of content; a frame leaves out the inside common to both outlines while it shows
    // nothing new there, reports nothing while nothing moved enough to see, and on its `last`
    // frame compares exactly.
    void damage(bool whole, bool last = false);
    void act(const HotRegion& region);
    double rowHover(const QString& orderId) const;
    void paintWings(QPainter& painter, const WingLayout& wings, double time);
    // The dashboard drawn on black into an image at the device's scale, again only when it changed.
    const QImage& dashboardImage(double scale);

    Store& m_store;
    NotchGeometry m_notch;
    HitArea& m_hit;
    QSizeF m_sceneSize;
    std::function<void()> m_onOpenSettings;
    std::function<void()> m_onHitChange;
    IslandEnvironment m_environment;
    MotionPreference* m_motion;
    std::function<void(IslandInputs&)> m_amend;
    bool m_shadowShown;
    AnimationDriver m_driver;
    double m_hostScale = 1;

    IslandInputs m_inputs;
    IslandModel m_model;
    bool m_rendered = false;
    std::optional<QRectF> m_lastHit;

    AnimatedValue m_width;
    AnimatedValue m_height;
    AnimatedValue m_radius;
    AnimatedValue m_shadowOpacity{0, 0.001};
    AnimatedValue m_leftContent;
    Presence m_dashboardPresence;
    Presence m_unitPresence;
    std::optional<DashboardModel> m_shownDashboard;  // the last one, while it fades out
    std::optional<TextRun> m_shownUnit;
    RollingText m_total;
    QHash<QString, AnimatedValue> m_rowHover;
    QString m_hoveredRow;
    std::optional<HotRegion> m_pressed;
    QSet<QString> m_thumbsShown;
    QRectF m_lastBounds;
    Look m_lastLook;
    double m_pixels = 2;  // device pixels per point where the island was last painted
    Look m_paintedInside;
    quint64 m_paintedRevision = 0;  // the dashboard's revision when the inside was last repainted
    // The dashboard as last drawn, and the revision of what it shows (its content, the button held
    // down, the rows' hover backgrounds).
    QImage m_dashboardImage;
    quint64 m_dashboardImageRevision = 0;
    quint64 m_dashboardRevision = 1;

    std::shared_ptr<ShapeLayer> m_shadow;
    NotchOutline m_shadowOutline;  // the shadow's and the body's outlines, made again when they change
    NotchOutline m_bodyOutline;
    LayerRenderer m_renderer;
    std::unique_ptr<IslandArrival> m_arrival;  // last: its callbacks reach into the view
};

} // namespace trelbo
