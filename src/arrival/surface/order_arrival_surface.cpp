/*
 * The constructor builds the layer tree once; afterwards a timer moves it, each tick rendering the
 * session at the time elapsed on the media clock. A render ends in flush, which commits the layer
 * changes and turns the changed region into widget updates, and paintEvent or paint then draws the
 * tree for such a region. The timer starts when there is a session and the top-level window is
 * visible, and it stops when that window hides or the style's duration has passed. Layers live in
 * canvas points, so m_canvasScale is applied on the way to the widget and undone for paint regions
 * and mouse positions coming back.
 */
#include "arrival/surface/order_arrival_surface.h"

#include "arrival/surface/arrival_drawing.h"
#include "arrival/timeline/alert_frame.h"
#include "platform/clock.h"
#include "platform/drawing/serial_painting.h"
#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"
#include "visual/fonts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

using namespace Qt::StringLiterals;

namespace trelbo {

using namespace arrival;

namespace {

template <class T = Layer>
std::shared_ptr<T> named(const QString& name)
{
    auto layer = std::make_shared<T>();
    layer->setName(name);
    return layer;
}

// A text layer styled as the surface's text layers are: font, colour, two pixels per point.
std::shared_ptr<TextLayer> styled(const QString& name, const FontSpec& font, const QColor& color)
{
    // Text and frame start empty. Layers with a fixed place get their frame in build; the others
    // are sized while a frame is laid out, from the text they then hold.
    auto layer = textLayer({}, font, color, QRectF());
    layer->setName(name);
    return layer;
}

// The surface as assistive technologies see it: a button named after the alert that it dismisses.
class SurfaceAccessible final : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(OrderArrivalSurface* surface) : QAccessibleWidget(surface, QAccessible::Button) {}

    // The name is read from the surface at each request, so it follows setAccessibleLabel; other
    // kinds of text fall through to Qt's widget default.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return surface()->accessibleLabel();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // Goes through performPress rather than a synthetic click, so no position has to fall inside
    // the clickable rectangle.
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            surface()->performPress();
    }

private:
    // The static cast holds because the constructor accepts nothing but an OrderArrivalSurface.
    OrderArrivalSurface* surface() const { return static_cast<OrderArrivalSurface*>(widget()); }
};

// Qt offers this factory objects of other classes too. The null result tells it to go on to the
// next factory.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (auto* surface = qobject_cast<OrderArrivalSurface*>(object))
        return new SurfaceAccessible(surface);
    return nullptr;
}

} // namespace

// Members initialise in their order of declaration, not in the order written here. m_green reads
// m_palette, m_moneyStrip reads m_green and m_transaction reads m_view, so the class must keep
// declaring them in that sequence.
OrderArrivalSurface::OrderArrivalSurface(QWidget* parent, const std::optional<QImage>& brandImage,
                                         MediaClock mediaClock)
    : QWidget(parent),
      m_view(std::make_shared<Layer>()),
      m_palette(MoneyPalette::current()),
      m_brandImage(brandImage),
      m_green(colorFromHex(m_palette.bright)),
      m_countFont(mono(13, QFont::Medium)),
      m_pillFont(mono(17, QFont::DemiBold)),
      m_bandLeftFont(mono(13, QFont::DemiBold)),
      m_bandRightFont(mono(15, QFont::Bold)),
      m_moneyStrip(m_green),
      m_mediaClock(mediaClock ? std::move(mediaClock) : MediaClock(&steadySeconds)),
      m_transaction(*m_view)
{
    // The factory is global to the process. A function-local static installs it with the first
    // surface and skips it for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    // The tree must stand before watchWindow below, which may apply a scale to it at once, and
    // before the renderer prepares it.
    build();
    setAttribute(Qt::WA_NoSystemBackground);
    // Its drawing clears what it covers first, so the island under it is not painted in vain (the
    // host takes this back in a window that is not translucent).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(QRect(QPoint(0, 0), canvasSize.toSize()));
    // An explicit hide keeps the widget hidden when its parent is shown later; without it Qt would
    // show it along with the parent.
    hide();
    // The parent was handed to the QWidget constructor, before this class's event() could receive
    // a ParentChange, so the first window has to be picked up by hand.
    watchWindow();
    m_renderer.prepare(*m_view);
}

OrderArrivalSurface::~OrderArrivalSurface()
{
    // Destroying the timer and dropping the screen connection come first because both lead to code
    // that uses members. Qt itself would disconnect only in the QObject destructor, after those
    // members are gone.
    stop();
    disconnect(m_screenConnection);
}

// ---- Construction -------------------------------------------------------------------------------

void OrderArrivalSurface::build()
{
    const QColor white = Qt::white;
    const QColor ink = colorFromHex(onGreen);
    const QColor black = Qt::black;

    // The view layer: the canvas, clipped to its bounds, clear.
    m_view->setName(u"view"_s);
    m_view->setAnchorPoint({0, 0});
    m_view->setBounds(QRectF(QPointF(0, 0), canvasSize));
    m_view->setMasksToBounds(true);
    // Two pixels per point is the starting value, the same that backingScale reports while there
    // is no visible window; applyScale replaces it.
    m_view->setContentsScale(2);

    // The path stays a 120 point circle and frames change only its scale, from 0.35 to 4.2. The
    // stroke scales along, from 0.7 to 8.4 points, and its 0.9 alpha multiplies with the frame's
    // opacity.
    for (std::size_t i = 0; i < m_rings.size(); ++i) {
        auto ring = m_rings[i] = named<ShapeLayer>(u"rings-%1"_s.arg(i));
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, 120, 120));
        ring->setPath(circle);
        ring->setBounds(QRectF(0, 0, 120, 120));
        ring->setFillColor(QColor());
        ring->setStrokeColor(colorFromHex(m_palette.bright, 0.9));
        ring->setLineWidth(2);
        m_view->addSublayer(ring);
    }
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        auto piece = m_pieces[i] = named<ShapeLayer>(u"confetti-%1"_s.arg(i));
        // Frames touch the confetti only for a celebration in full motion, so the pieces must
        // start out invisible for the alerts that never reach that step.
        piece->setOpacity(0);
        m_view->addSublayer(piece);
    }

    // Whatever is added to this layer is cut to the island's outline, because renderIsland gives
    // the mask the current path on each frame. Layers that must reach outside the island are
    // children of the view instead.
    m_clipped = named(u"clipped"_s);
    m_maskShape = named<ShapeLayer>(u"maskShape"_s);
    m_view->addSublayer(m_clipped);
    m_clipped->setMask(m_maskShape);

    m_black = named(u"black"_s);
    m_black->setBackgroundColor(black);
    m_clipped->addSublayer(m_black);

    m_solid = named(u"solid"_s);
    m_solid->setBackgroundColor(m_green);
    m_solidAmount = styled(u"solidAmount"_s, mono(28, QFont::Bold), ink);
    m_solidDetail = styled(u"solidDetail"_s, uiFont(12.5, InterWeight::medium), ink);
    m_solid->addSublayer(m_solidAmount);
    m_solid->addSublayer(m_solidDetail);
    m_clipped->addSublayer(m_solid);

    // The glow and flood images (12 MB together) are made when a style that shows them is chosen
    // or configured (prepareFor), never during a frame.
    m_glow = named(u"glow"_s);
    m_glow->setBounds(QRectF(0, 0, 640, 330));
    m_clipped->addSublayer(m_glow);

    const std::array<quint32, 2> deckColors{0x262626, 0x1C1C1C};
    for (std::size_t i = 0; i < m_deck.size(); ++i) {
        auto card = m_deck[i] = named(u"deck-%1"_s.arg(i));
        card->setBounds(QRectF(0, 0, 386, 68));
        card->setCornerRadius(20);
        card->setBackgroundColor(colorFromHex(deckColors[i]));
        // Anchored at the bottom centre, so scaling leaves the lower edge where it is placed.
        // Before any deckOffset the first card's edge lies 9 points below the front card's and the
        // second's 18, although they are scaled to 0.95 and 0.9.
        card->setAnchorPoint({0.5, 1});
        m_clipped->addSublayer(card);
    }

    m_card = named(u"card"_s);
    m_card->setBounds(QRectF(0, 0, 386, 68));
    m_card->setCornerRadius(20);
    m_clipped->addSublayer(m_card);
    m_thumb = named(u"thumb"_s);
    m_thumb->setFrame(QRectF(6, 6, 56, 56));
    // The radius is the card's 20 less the inset of 6, which keeps the two corners concentric. The
    // height fits the same way: 6 + 56 + 6 = 68.
    m_thumb->setCornerRadius(14);
    m_thumb->setMasksToBounds(true);
    m_card->addSublayer(m_thumb);
    m_tagDot = named(u"tagDot"_s);
    m_tagDot->setBounds(QRectF(0, 0, 6, 6));
    m_tagDot->setCornerRadius(3);
    m_tagDot->setBackgroundColor(m_green);
    m_card->addSublayer(m_tagDot);
    m_amountLabel = named<TextLayer>(u"amountLabel"_s);
    m_amountLabel->setFont(mono(20, QFont::DemiBold));
    m_amountLabel->setForegroundColor(m_green);
    m_amountLabel->setFrame(QRectF(74, 4, 230, 25));
    m_card->addSublayer(m_amountLabel);

    m_flood = named(u"flood"_s);
    m_flood->setBounds(QRectF(0, 0, 720, 720));
    m_clipped->addSublayer(m_flood);

    for (std::size_t i = 0; i < m_sheens.size(); ++i) {
        auto gradient = std::make_shared<GradientLayer>();
        gradient->setFrame(QRectF(0, 0, 140, 240));
        gradient->setStartPoint({0, 0.5});
        gradient->setEndPoint({1, 0.5});
        gradient->setColors({QColor(255, 255, 255, 0), QColor::fromRgbF(1, 1, 1, 0.08f),
                             colorFromHex(m_palette.sheen, 0.4), QColor::fromRgbF(1, 1, 1, 0.08f),
                             QColor(255, 255, 255, 0)});
        gradient->setLocations({0, 0.28, 0.5, 0.72, 1});
        // The shear sits on a wrapper around the gradient, and frames set just the wrapper's
        // position and opacity, so the slant survives them. Over the height of 240 the lower edge
        // ends about 78 points left of the upper one.
        auto sheen = m_sheens[i] = named(u"sheens-%1"_s.arg(i));
        sheen->setBounds(gradient->bounds());
        sheen->setTransform(QTransform(1, 0, -0.3249196962329063, 1, 0, 0));  // −tan 18°
        sheen->addSublayer(gradient);
        m_clipped->addSublayer(sheen);
    }

    m_mainWing = named(u"mainWing"_s);
    m_altWing = named(u"altWing"_s);
    m_altRight = named(u"altRight"_s);
    m_clipped->addSublayer(m_mainWing);
    m_clipped->addSublayer(m_altWing);
    m_clipped->addSublayer(m_altRight);
    // Anchored at its right middle, so the position renderIsland sets is the right edge. Beside a
    // notch that is x0 + 171, and a width of 157 at full scale then begins 14 points into the
    // body.
    m_altWing->setAnchorPoint({1, 0.5});

    m_bag = named(u"bag"_s);
    m_bagInk = named(u"bagInk"_s);
    // Fills both icon layers, so both must exist by now. Their frames matter as well: renderIsland
    // takes the wing's width from m_bag.
    setIcon(symbol(OrderIcon::parcel).toString());
    m_mainWing->addSublayer(m_bag);
    // The ink copy lies exactly over the coloured one. On the solid styles the two cross-fade with
    // opacities that add up to 1, starting from the coloured icon.
    m_bagInk->setOpacity(0);
    m_mainWing->addSublayer(m_bagInk);

    m_standingLead = named(u"standingLead"_s);
    m_standingTrail = named(u"standingTrail"_s);
    m_clipped->addSublayer(m_standingLead);
    m_clipped->addSublayer(m_standingTrail);

    m_countLabel = styled(u"countLabel"_s, m_countFont, white);
    m_mainWing->addSublayer(m_countLabel);

    m_clipped->addSublayer(m_moneyStrip.layer());

    m_band = named(u"band"_s);
    m_band->setBackgroundColor(m_green);
    m_bandMask = named(u"bandMask"_s);
    m_bandMask->setBackgroundColor(black);
    m_bandMask->setAnchorPoint({0, 0});
    // The band and its texts stay put during a swipe; the mask's left edge and width change,
    // uncovering them and covering them again.
    m_band->setMask(m_bandMask);
    m_bandLeft = styled(u"bandLeft"_s, m_bandLeftFont, ink);
    m_bandRight = styled(u"bandRight"_s, m_bandRightFont, ink);
    m_band->addSublayer(m_bandLeft);
    m_band->addSublayer(m_bandRight);
    m_clipped->addSublayer(m_band);

    m_marquee = named(u"marquee"_s);
    m_marquee->setMasksToBounds(true);
    m_marqueeText = styled(u"marqueeText"_s, mono(13, QFont::Medium), m_green);
    m_marqueeText->setTruncatesEnd(true);
    m_marquee->addSublayer(m_marqueeText);
    m_clipped->addSublayer(m_marquee);
    m_marqueeThumb = named(u"marqueeThumb"_s);
    m_marqueeThumb->setFrame(QRectF(0, 2, 16, 16));
    m_marqueeThumb->setCornerRadius(4);
    m_marqueeThumb->setMasksToBounds(true);
    m_marquee->addSublayer(m_marqueeThumb);

    m_edge = named<ShapeLayer>(u"edge"_s);
    m_edge->setFillColor(QColor());
    m_edge->setStrokeColor(m_green);
    m_edge->setLineWidth(1.5);
    m_edgeMask = named(u"edgeMask"_s);
    m_edgeMask->setBackgroundColor(black);
    // The mask is what opens the outline at the top: the 1.5 point line along y = 0 reaches 0.75
    // points down, and the mask's frame starts at y = 2.
    m_edge->setMask(m_edgeMask);
    // Belongs to the view because the line is centred on the island's outline; inside m_clipped
    // its outer half would be cut away.
    m_view->addSublayer(m_edge);

    m_halo = named<ShapeLayer>(u"halo"_s);
    m_halo->setFillColor(black);
    m_halo->setShadowColor(m_green);
    m_halo->setShadowOffset({0, 0});
    m_halo->setShadowOpacity(0);
    // The halo's shadow falls outside the island, so it too must stay out of the clipped layer.
    m_view->insertSublayer(m_halo, m_clipped.get());

    m_slip = named(u"slip"_s);
    m_slip->setBounds(QRectF(QPointF(0, 0), slipSize));
    m_slip->setAnchorPoint({0.5, 0});
    m_slipPaper = named<ShapeLayer>(u"slipPaper"_s);
    m_slipPaper->setFillColor(colorFromHex(0xF4F1E6));
    m_slip->addSublayer(m_slipPaper);
    m_slipMask = named(u"slipMask"_s);
    m_slipMask->setBackgroundColor(black);
    m_slipMask->setAnchorPoint({0, 0});
    // Slip and mask move against each other. With h points still hidden the slip's top is h above
    // the notch's lower edge and the mask begins h down the slip, so the visible part always
    // starts at that edge.
    m_slip->setMask(m_slipMask);
    m_view->insertSublayer(m_slip, m_clipped.get());

    m_chip = named(u"chip"_s);
    m_chip->setCornerRadius(13);
    m_chip->setBackgroundColor(m_green);
    m_chipText = styled(u"chipText"_s, mono(13, QFont::DemiBold), ink);
    m_chip->addSublayer(m_chipText);
    m_view->addSublayer(m_chip);

    m_tickerThumb = named(u"tickerThumb"_s);
    m_tickerThumb->setFrame(QRectF(0, 0, 18, 18));
    m_tickerThumb->setCornerRadius(5);
    m_tickerThumb->setMasksToBounds(true);
    m_altWing->addSublayer(m_tickerThumb);
    m_tickerTitle = styled(u"tickerTitle"_s, uiFont(12.5, InterWeight::medium), white);
    // 25 + 132 makes up the wing's 157 points, the width renderIsland uses for its bounds and its
    // fit on a pill. A change here has to be made there too.
    m_tickerTitle->setFrame(QRectF(25, 0, 132, 20));
    m_tickerTitle->setTruncatesEnd(true);
    m_altWing->addSublayer(m_tickerTitle);
    m_tickerAmount = styled(u"tickerAmount"_s, m_countFont, m_green);
    m_altRight->addSublayer(m_tickerAmount);
    m_tickerFlag = styled(u"tickerFlag"_s, systemFont(13), white);
    m_altRight->addSublayer(m_tickerFlag);

    // The coin always carries the parcel, whatever the order icon.
    m_coin = named(u"coin"_s);
    m_coin->setBounds(QRectF(0, 0, 26, 26));
    m_coin->setCornerRadius(13);
    m_coin->setBackgroundColor(m_green);
    auto coinGlyph = std::make_shared<Layer>();
    coinGlyph->setFrame(QRectF(6, 6, 14, 14));
    // The glyph is centred: 6 + 14 + 6 = 26. If no symbol can be made, the empty image leaves a
    // plain green disc.
    coinGlyph->setContents(symbol(symbol(OrderIcon::parcel), 14, 0x2A2B2C, QFont::DemiBold, false, m_brandImage)
                               .value_or(QImage()));
    m_coin->addSublayer(coinGlyph);
    m_view->addSublayer(m_coin);

    m_splitAmount = named(u"splitAmount"_s);
    m_splitProduct = named(u"splitProduct"_s);
    // The list copies the shared pointers, not the layers, so the loop still styles the members
    // themselves. The pills hang from the view because they and their shadows leave the island.
    for (const auto& pill : {m_splitAmount, m_splitProduct}) {
        pill->setCornerRadius(20);
        pill->setBackgroundColor(black);
        pill->setShadowColor(black);
        pill->setShadowOpacity(0.35);
        pill->setShadowOffset({0, 8});
        pill->setShadowRadius(12);
        m_view->addSublayer(pill);
    }

    m_splitMoney = styled(u"splitMoney"_s, m_pillFont, m_green);
    m_splitAmount->addSublayer(m_splitMoney);
    m_splitThumb = named(u"splitThumb"_s);
    m_splitThumb->setFrame(QRectF(10, 8, 24, 24));
    m_splitThumb->setCornerRadius(12);
    m_splitThumb->setMasksToBounds(true);
    m_splitProduct->addSublayer(m_splitThumb);
    m_splitTitle = styled(u"splitTitle"_s, uiFont(13, InterWeight::medium), white);
    m_splitTitle->setTruncatesEnd(true);
    m_splitProduct->addSublayer(m_splitTitle);
    m_splitFlag = styled(u"splitFlag"_s, systemFont(13), white);
    m_splitProduct->addSublayer(m_splitFlag);
}

// Call it before the first frame of a style. Each image is made at most once and then kept, so
// repeated calls and later style changes cost nothing more for it.
void OrderArrivalSurface::prepareFor(OrderStyle style)
{
    if (AlertFrame::showsGlow(style) && m_glow->contents().isNull())
        m_glow->setContents(glowImage(m_palette));
    if (AlertFrame::showsFlood(style) && m_flood->contents().isNull())
        m_flood->setContents(floodImage(m_palette));
}

void OrderArrivalSurface::setIcon(const QString& name)
{
    m_icon = name;
    const QSizeF size = glyphSize(name, orderIconPointSize, m_brandImage);
    // Centres the glyph at y = 9, one point above the middle of the 20 point wing where the count
    // sits; a glyph 14 high gets y = 2. Both copies share this frame, or their cross-fade would
    // show a shift.
    const QRectF frame(0, 9 - size.height() / 2, size.width(), size.height());
    m_bag->setContents(symbol(name, orderIconPointSize, m_palette.bright, QFont::Normal, true, m_brandImage)
                           .value_or(QImage()));
    m_bag->setFrame(frame);
    m_bagInk->setContents(symbol(name, orderIconPointSize, onGreen, QFont::Normal, true, m_brandImage)
                              .value_or(QImage()));
    m_bagInk->setFrame(frame);
}

// The standing is stored as well as drawn, since renderIsland asks it again for the money's
// colour; symbols and total thus turn gold together.
void OrderArrivalSurface::setStanding(const DayStanding& standing)
{
    m_standing = standing;
    const quint32 tint = standing.gold() ? DayStanding::goldHex : m_palette.bright;
    setStandingSymbol(*m_standingLead, standing.lead(), tint);
    setStandingSymbol(*m_standingTrail, standing.trail(), tint);
}

void OrderArrivalSurface::setStandingSymbol(Layer& layer, const std::optional<QString>& name, quint32 tint)
{
    // Contents and bounds are both cleared because renderIsland uses both: null contents reserve
    // no room or gap beside the total, and the width enters the symbol's position.
    if (!name) {
        layer.setContents({});
        layer.setBounds(QRectF());
        return;
    }
    layer.setContents(symbol(*name, DayStanding::pointSize, tint, QFont::Normal, true, m_brandImage).value_or(QImage()));
    layer.setBounds(QRectF(QPointF(0, 0), glyphSize(*name, DayStanding::pointSize, m_brandImage)));
}

// ---- Driver -------------------------------------------------------------------------------------

double OrderArrivalSurface::media() const
{
    return m_mediaClock();
}

// Asks about the top-level window, not this widget, which may itself be hidden. The native handle
// is tested too, since callers go on to use it.
bool OrderArrivalSurface::inWindow() const
{
    const QWidget* top = window();
    return top->windowHandle() && top->isVisible();
}

double OrderArrivalSurface::backingScale() const
{
    return inWindow() ? window()->windowHandle()->devicePixelRatio() : 2.0;
}

double OrderArrivalSurface::refreshRate() const
{
    const QWindow* handle = inWindow() ? window()->windowHandle() : nullptr;
    const QScreen* screen = handle ? handle->screen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 60.0;
    // A screen may report no usable rate. Zero, a negative value, infinity or NaN would give a
    // meaningless timer interval, so they count as 60 Hz.
    return std::isfinite(rate) && rate > 0 ? rate : 60.0;
}

int OrderArrivalSurface::frameInterval() const
{
    // Zero means that no timer is running.
    return m_link ? m_link->interval() : 0;
}

void OrderArrivalSurface::applyScale(double scale)
{
    // Remembered so that followPixelRatio can tell a new ratio from the one the layers already
    // have.
    m_appliedScale = scale;
    setScale(scale, m_view.get());
}

// May be called at any time: a running timer is kept, and without a session or a visible window
// nothing happens. A later Show of the window tries again.
void OrderArrivalSurface::start()
{
    if (m_link || !m_session || !inWindow())
        return;
    m_link = std::make_unique<QTimer>();
    m_link->setTimerType(Qt::PreciseTimer);
    // Rounded down so that the timer is not slower than the display: 60 Hz gives 16 ms and 120 Hz
    // gives 8 ms.
    m_link->setInterval(int(std::floor(1000 / refreshRate())));
    connect(m_link.get(), &QTimer::timeout, this, &OrderArrivalSurface::tick);
    m_link->start();
}

void OrderArrivalSurface::stop()
{
    m_link.reset();
}

void OrderArrivalSurface::tick()
{
    // A start time still ahead of the clock is clamped, so the alert waits in its first frame
    // instead of getting a negative time.
    render(std::max(0.0, media() - m_startTime));
    // render returns before its own flush when there is no session; this call still commits layer
    // changes left over from ending one.
    flush();
    if (!m_session)
        return;
    // A second reading: the frame may have taken a while.
    const double t = std::max(0.0, media() - m_startTime);
    if (t >= duration(m_session->style))
        stop();
}

// Show and Hide of the window are delivered to the top-level widget, hence the filter there. After
// a change of window the state is evaluated at once, because the new one may already be visible
// and send no further Show.
void OrderArrivalSurface::watchWindow()
{
    QWidget* top = window();
    if (m_watched == top)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = top;
    top->installEventFilter(this);
    if (inWindow())
        movedIntoWindow();
    else
        stop();
}

// Needs a native window handle. watchWindow checks for it, and at a Show event the window already
// has one.
void OrderArrivalSurface::movedIntoWindow()
{
    applyScale(backingScale());
    // Each Show comes through here, so the previous connection is dropped first; otherwise they
    // would pile up and keep following an earlier window.
    disconnect(m_screenConnection);
    m_screenConnection = connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] {
        // Only a running timer needs the new rate, as start reads it afresh. A changed pixel ratio
        // is picked up at the next painting.
        if (m_link)
            m_link->setInterval(int(std::floor(1000 / refreshRate())));
    });
    start();
}

bool OrderArrivalSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched) {
        if (event->type() == QEvent::Show)
            movedIntoWindow();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    // Events are observed, not consumed: the base returns false and the window handles them as
    // usual.
    return QWidget::eventFilter(watched, event);
}

bool OrderArrivalSurface::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

// ---- Painting -----------------------------------------------------------------------------------

QRectF OrderArrivalSurface::drawnRect() const
{
    // The transaction may still hold an extent after the session has ended, so without one the
    // answer is an empty rectangle.
    return m_session ? m_transaction.drawnRect() : QRectF();
}

void OrderArrivalSurface::flush()
{
    const QRectF drawnBefore = m_transaction.drawnRect();
    const QRegion dirty = m_transaction.commit();
    // Emitted before an update is requested, so that a listener can act on the new extent first,
    // and even if nothing on the canvas needs repainting.
    if (m_transaction.drawnRect() != drawnBefore)
        Q_EMIT drawnRectChanged();
    if (dirty.isEmpty())
        return;
    QRegion mapped;
    for (const QRect& rect : dirty) {
        // Rounded outwards so that partly covered pixels are repainted too. At a scale of 0.5, x
        // from 3 to 8 becomes 1.5 to 4 and is widened to 1 to 4.
        mapped += QRectF(rect.x() * m_canvasScale, rect.y() * m_canvasScale, rect.width() * m_canvasScale,
                         rect.height() * m_canvasScale).toAlignedRect();
    }
    // A glow reaches beyond the canvas; only what lies on it is painted.
    mapped &= rect();
    if (mapped.isEmpty())
        return;
    // Collected until painted: both paint and paintEvent take off the region they have drawn.
    m_pending += mapped;
    update(mapped);
}

void OrderArrivalSurface::paint(QPainter& painter, const QRegion& region)
{
    // Follows the painter's own device, which need not have the window's pixel ratio, and does so
    // before drawing so that the rasters match.
    followPixelRatio(painter.device()->devicePixelRatioF());
    draw(painter, region);
    m_pending -= region;  // after drawing: `region` may be pendingRegion() itself
}

void OrderArrivalSurface::followPixelRatio(double ratio)
{
    if (ratio == m_appliedScale)
        return;
    // A new pixel ratio: the layers' rasters follow it, and the frame timer the screen's rate.
    applyScale(ratio);
    if (m_link)
        m_link->setInterval(int(std::floor(1000 / refreshRate())));
}

void OrderArrivalSurface::draw(QPainter& painter, const QRegion& region)
{
    QRegion canvas;
    for (const QRect& rect : region) {
        // The inverse of the mapping in flush, again rounded outwards. At a scale of 0.5, widget x
        // from 1 to 4 becomes 2 to 8, which covers the original 3 to 8.
        canvas += QRectF(rect.x() / m_canvasScale, rect.y() / m_canvasScale, rect.width() / m_canvasScale,
                         rect.height() / m_canvasScale).toAlignedRect();
    }
    // The caller's painter gets its transform back; paint may be handed one that goes on to draw
    // other things.
    painter.save();
    painter.scale(m_canvasScale, m_canvasScale);
    m_renderer.render(painter, *m_view, canvas);
    painter.restore();
}

void OrderArrivalSurface::paintEvent(QPaintEvent* event)
{
    QPoint offset;
    // When the widget is painted into another device, that device's ratio counts; without
    // redirection the widget's own is used.
    QPaintDevice* device = redirected(&offset);
    followPixelRatio(device != nullptr ? device->devicePixelRatioF() : devicePixelRatioF());
    SerialPainting::paintWidget(*this, device, offset, event->region(),
                                [&](QPainter& painter) { draw(painter, event->region()); });
    m_pending -= event->region();
}

// ---- Input --------------------------------------------------------------------------------------

void OrderArrivalSurface::mousePressEvent(QMouseEvent* event)
{
    // The hit rectangle is kept in canvas points, as reportGeometry stores it, so the position is
    // converted before the comparison.
    const QPointF at = event->position() / m_canvasScale;
    // The right and bottom edges are excluded, so an empty rectangle, as before the first geometry
    // report, accepts no click.
    const bool inside = at.x() >= m_hitRect.left() && at.x() < m_hitRect.right() && at.y() >= m_hitRect.top()
        && at.y() < m_hitRect.bottom();
    if (event->button() != Qt::LeftButton || !inside) {
        // Ignoring hands the press on to the parent widget, so clicks beside the island are not
        // swallowed by the larger canvas.
        event->ignore();
        return;
    }
    event->accept();
    if (m_session && m_onOpen)
        m_onOpen();
}

void OrderArrivalSurface::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->text() == u" ") {
        if (m_onOpen)
            m_onOpen();
        // Returns without the base call, leaving the event accepted, so the key does not travel on
        // to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

// The result says whether there was an alert to press, not whether a callback was set.
bool OrderArrivalSurface::performPress()
{
    if (!m_session)
        return false;
    if (m_onOpen)
        m_onOpen();
    return true;
}

void OrderArrivalSurface::setAccessibleLabel(const QString& label)
{
    if (label == m_accessibleLabel)
        return;
    // Stored before the notification, because a screen reader may answer it by asking for the name
    // at once. An unchanged label sends none and so is not announced again.
    m_accessibleLabel = label;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace trelbo
