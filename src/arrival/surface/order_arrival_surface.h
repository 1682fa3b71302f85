#pragma once

#include "arrival/surface/arrival_inputs.h"
#include "arrival/surface/money_strip.h"
#include "arrival/timeline/alert_frame.h"
#include "arrival/timeline/celebration_particle.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/layer_transaction.h"
#include "visual/brand_mark.h"
#include "visual/money_palette.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace trelbo {

class Layer;
class ShapeLayer;
class TextLayer;

// Plays one order alert at the island: a transparent child widget over the island's canvas that
// draws a layer tree built once, completely, at creation. configure() sets up each new alert (texts,
// counts, money strip, receipt, confetti, thumbnails) and starts a frame timer; every tick draws the
// frame of that instant from the alert's timeline, repaints only what changed and reports the
// island's clickable rectangle when it moves; once the style's duration has passed the timer stops
// and the last frame stays. Without an alert the surface is hidden and costs nothing.
//
// Geometry is in canvas points (y down). A host that draws the island scaled (a preview) passes
// its scale: the widget is the canvas times that scale and maps input back into canvas points.
// Clicks inside the clickable rectangle, Return, space and the accessibility press open the alert
// (the island dismisses it); other clicks fall through to the host. Main thread only.
class OrderArrivalSurface final : public QWidget {
    Q_OBJECT
public:
    // Monotonic seconds that do not count time asleep; the default reads steadySeconds().
    using MediaClock = std::function<double()>;

    static constexpr quint32 onGreen = 0x04140C;    // ink on green
    static constexpr quint32 secondary = 0x92939E;  // secondary text
    static constexpr QSizeF slipSize{204, 172};     // the receipt slip, to the tips of its teeth

    explicit OrderArrivalSurface(QWidget* parent = nullptr,
                                 const std::optional<QImage>& brandImage = BrandMark::image(),
                                 MediaClock mediaClock = {});
    ~OrderArrivalSurface() override;

    // Hands over what the island shows now; called on every update of the island. The same alert
    // again (by order id) refreshes only what may change while it plays and draws the current frame;
    // another alert starts from the island's pose of this instant and its own start time; no alert
    // hides the surface, stops the timer and reports the idle island's clickable rectangle.
    // `image` is the order's image once loaded; a null image shows the placeholder.
    void configure(const ArrivalInputs& inputs, const QImage& image = {});

    // Draws the frame `elapsed` seconds into the alert; nothing without an alert.
    void render(double elapsed);
    // One frame of the frame timer: the current instant, then the timer stops once the style's
    // duration has passed.
    void tick();
    // Starts the frame timer for the alert, unless one runs or the surface is not in a shown window.
    void start();
    // Stops the frame timer.
    void stop();

    // Paints the part of the tree under `region` (widget coordinates) with `painter`, which draws on
    // the widget or on an image; the device's pixel ratio sets the layers' contents scale.
    void paint(QPainter& painter, const QRegion& region);
    // What changed since the last paint, in widget coordinates (already passed to update()).
    const QRegion& pendingRegion() const { return m_pending; }
    // Where the alert's frame draws, in canvas points (on the canvas or beyond it); empty without
    // an alert.
    QRectF drawnRect() const;
    // Where the alert's frames draw over its whole run, from its first frame to its last (the
    // union of drawnRect() over them), in canvas points; empty without an alert. Known once the
    // alert is configured, so that a window can take it in before the first frame draws.
    const QRectF& drawnThroughout() const { return m_drawnThroughout; }
    // The same for the clickable rectangle (hitRect()).
    const QRectF& clickableThroughout() const { return m_clickableThroughout; }

    // The accessibility press: opens the alert while one is set.
    bool performPress();

    // State, for the island and for tests.
    const std::optional<OrderAlert>& session() const { return m_session; }
    const NotchGeometry& notch() const { return m_notch; }
    const IslandPose& initialPose() const { return m_initialPose; }
    const IslandPose& lastPose() const { return m_lastPose; }
    void setLastPose(const IslandPose& pose) { m_lastPose = pose; }
    const QString& finalCount() const { return m_finalCount; }
    const QString& previousCount() const { return m_previousCount; }
    const QString& flag() const { return m_flag; }
    const QRectF& hitRect() const { return m_hitRect; }
    const QString& accessibleLabel() const { return m_accessibleLabel; }
    double startTime() const { return m_startTime; }
    bool isAnimating() const { return m_link != nullptr; }
    int frameInterval() const;  // ms; 0 while no timer runs
    const Layer& viewLayer() const { return *m_view; }
    const MoneyStrip& moneyStrip() const { return m_moneyStrip; }
    const std::vector<CelebrationParticle>& particles() const { return m_particles; }
    LayerRenderer::Counters rendererCounters() const { return m_renderer.counters(); }

Q_SIGNALS:
    // drawnRect() changed with a new frame, told before the frame is painted.
    void drawnRectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Makes the images a style shows (the glow's, the flood's) unless made already.
    void prepareFor(OrderStyle style);
    void setIcon(const QString& name);
    void setStanding(const DayStanding& standing);
    void setStandingSymbol(Layer& layer, const std::optional<QString>& name, quint32 tint);

    // The alert's per-alert content (configure).
    void setCounts(const ArrivalInputs& inputs, double& totalBefore, double& totalAfter);
    void setTexts(const QString& currency, double totalBefore, double totalAfter);
    void printReceipt(const QString& currency, double totalAfter);
    void prepareConfetti();
    void updateImages(const QImage& image);
    void setAccessibleLabel(const QString& label);

    // The frame (render).
    struct Common;
    // Lays the tree out for the frame `f` at `elapsed`, without committing or reporting it.
    Common layOut(const AlertFrame& f, double elapsed);
    // drawnThroughout() for the alert as configured now.
    void measureRun();
    void renderIsland(const AlertFrame& f, const Common& q, double elapsed);
    void renderStyles(const AlertFrame& f, const Common& q, double elapsed);
    QRectF clickableRect(const AlertFrame& f, const Common& q) const;
    void reportGeometry(const AlertFrame& f, const Common& q);
    // The alert's amount as the frame shows it (and with its plus sign): written again only when
    // the counting amount moves, not on every frame.
    const QString& amountText(double amount);
    const QString& plusAmountText(double amount);

    // Driver.
    bool inWindow() const;
    double backingScale() const;
    double refreshRate() const;
    void applyScale(double scale);
    void watchWindow();
    void movedIntoWindow();
    double media() const;
    void flush();
    // On the GUI thread: the layers' contents scale and the frame timer for a device's pixel ratio.
    void followPixelRatio(double ratio);
    // Only draws (on whichever thread paints): the part of the tree under `region`.
    void draw(QPainter& painter, const QRegion& region);

    // The tree, in the order it is built.
    std::shared_ptr<Layer> m_view;
    std::array<std::shared_ptr<ShapeLayer>, 3> m_rings;
    std::array<std::shared_ptr<ShapeLayer>, CelebrationParticle::count> m_pieces;
    std::shared_ptr<Layer> m_clipped;
    std::shared_ptr<ShapeLayer> m_maskShape;
    std::shared_ptr<Layer> m_black;
    std::shared_ptr<Layer> m_solid;
    std::shared_ptr<TextLayer> m_solidAmount;
    std::shared_ptr<TextLayer> m_solidDetail;
    std::shared_ptr<Layer> m_glow;
    std::array<std::shared_ptr<Layer>, 2> m_deck;
    std::shared_ptr<Layer> m_card;
    std::shared_ptr<Layer> m_thumb;
    std::shared_ptr<Layer> m_tagDot;
    std::shared_ptr<TextLayer> m_amountLabel;
    std::shared_ptr<Layer> m_flood;
    std::array<std::shared_ptr<Layer>, 2> m_sheens;
    std::shared_ptr<Layer> m_mainWing;
    std::shared_ptr<Layer> m_altWing;
    std::shared_ptr<Layer> m_altRight;
    std::shared_ptr<Layer> m_bag;
    std::shared_ptr<Layer> m_bagInk;
    std::shared_ptr<Layer> m_standingLead;
    std::shared_ptr<Layer> m_standingTrail;
    std::shared_ptr<TextLayer> m_countLabel;
    std::shared_ptr<Layer> m_band;
    std::shared_ptr<Layer> m_bandMask;
    std::shared_ptr<TextLayer> m_bandLeft;
    std::shared_ptr<TextLayer> m_bandRight;
    std::shared_ptr<Layer> m_marquee;
    std::shared_ptr<TextLayer> m_marqueeText;
    std::shared_ptr<Layer> m_marqueeThumb;
    std::shared_ptr<ShapeLayer> m_edge;
    std::shared_ptr<Layer> m_edgeMask;
    std::shared_ptr<ShapeLayer> m_halo;
    std::shared_ptr<Layer> m_slip;
    std::shared_ptr<Layer> m_slipMask;
    std::shared_ptr<ShapeLayer> m_slipPaper;
    std::shared_ptr<Layer> m_chip;
    std::shared_ptr<TextLayer> m_chipText;
    std::shared_ptr<Layer> m_tickerThumb;
    std::shared_ptr<TextLayer> m_tickerTitle;
    std::shared_ptr<TextLayer> m_tickerAmount;
    std::shared_ptr<TextLayer> m_tickerFlag;
    std::shared_ptr<Layer> m_coin;
    std::shared_ptr<Layer> m_splitAmount;
    std::shared_ptr<Layer> m_splitProduct;
    std::shared_ptr<TextLayer> m_splitMoney;
    std::shared_ptr<Layer> m_splitThumb;
    std::shared_ptr<TextLayer> m_splitTitle;
    std::shared_ptr<TextLayer> m_splitFlag;

    // Fixed at creation.
    const MoneyPalette m_palette;
    const std::optional<QImage> m_brandImage;
    const QColor m_green;
    const FontSpec m_countFont;     // the count, and the measure of the ticker's amount
    const FontSpec m_pillFont;      // the measure of the split pill's amount
    const FontSpec m_bandLeftFont;
    const FontSpec m_bandRightFont;
    MoneyStrip m_moneyStrip;
    MediaClock m_mediaClock;

    // The alert and what configure set up for it.
    QString m_icon;
    DayStanding m_standing;
    double m_marqueeWidth = 0;
    double m_splitTitleWidth = 0;
    QString m_flag;
    std::vector<CelebrationParticle> m_particles;
    std::optional<OrderAlert> m_session;
    std::optional<double> m_amountShown;  // the amount amountText() last wrote, this alert
    QString m_amountText;
    QString m_plusAmountText;
    double m_startTime = 0;
    NotchGeometry m_notch{185, 32, false};
    NotchOutline m_islandOutline;  // the island's outline, made again when it changes
    IslandPose m_initialPose{313, 32, 10};
    IslandPose m_lastPose{313, 32, 10};
    PoseSteps m_poseSteps;  // the outline's spring steps for the alert's frames
    bool m_reduced = false;
    QString m_finalCount = QStringLiteral("0");
    QString m_previousCount = QStringLiteral("0");
    std::function<void(const QRectF&)> m_onGeometry;
    std::function<void()> m_onOpen;
    QRectF m_hitRect;
    QRectF m_drawnThroughout;
    QRectF m_clickableThroughout;
    QImage m_lastImage;
    QString m_accessibleLabel;
    double m_canvasScale = 1;

    // Drawing and driving.
    LayerRenderer m_renderer;
    LayerTransaction m_transaction;
    QRegion m_pending;
    double m_appliedScale = 0;
    std::unique_ptr<QTimer> m_link;
    QPointer<QWidget> m_watched;
    QMetaObject::Connection m_screenConnection;
};

} // namespace trelbo
