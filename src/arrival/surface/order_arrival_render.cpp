// One frame of the arrival surface: every layer property recomputed from the alert's timeline at
// one instant, so that a frame depends on nothing but the alert, the instant and what configure set.

#include "arrival/surface/arrival_drawing.h"
#include "arrival/surface/order_arrival_surface.h"
#include "arrival/timeline/alert_frame.h"
#include "model/money.h"
#include "motion/order_curve.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/text_layer.h"

#include <cmath>

namespace trelbo {

using namespace arrival;

// What every step of a frame shares.
struct OrderArrivalSurface::Common {
    double cx;  // the surface's centre line
    double nh;  // the notch's (or pill's) height
    double pw;  // the island's outline
    double ph;
    double x0;  // the island body's left edge
    double s;   // the width of each wing beside the camera
    double rc;  // the right wing's centre
    bool R;     // reduced motion
    double c;   // the collapse fade
    QPainterPath island;
};

namespace {

void setScaled(Layer& layer, double k)
{
    layer.setTransform(QTransform::fromScale(k, k));
}

bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

void OrderArrivalSurface::render(double elapsed)
{
    if (!m_session)
        return;
    const AlertFrame f(*m_session, elapsed, m_reduced, m_initialPose);
    const Common q = layOut(f, elapsed);
    flush();
    reportGeometry(f, q);
}

OrderArrivalSurface::Common OrderArrivalSurface::layOut(const AlertFrame& f, double elapsed)
{
    const IslandPose pose = f.pose(m_notch.width, m_notch.height, &m_poseSteps);
    m_lastPose = pose;

    // The outline is drawn to 1/64 of a point, the halo's glow to what 8 bits of alpha and whole
    // points of blur show: the last, invisible moves of a settling spring or easing repaint nothing.
    // lastPose keeps the exact pose, for the alert that follows.
    const auto drawn = [](double v) { return std::round(v * 64) / 64; };
    Common q;
    q.pw = drawn(pose.width.value);
    q.ph = drawn(pose.height.value);
    q.cx = m_view->bounds().width() / 2;
    q.nh = m_notch.height;
    q.x0 = q.cx - q.pw / 2;
    q.s = std::max(0.0, (q.pw - m_notch.exclusionWidth()) / 2);
    q.rc = q.cx + m_notch.exclusionWidth() / 2 + q.s / 2;
    q.R = m_reduced;
    q.c = f.ease(f.progress(collapseAt(m_session->style), 0.15));
    const double radius = m_notch.isPill ? std::min(q.ph / 2, 30.0) : drawn(pose.radius.value);
    q.island = m_islandOutline.path(NotchShape{10, radius, m_notch.isPill},
                                    QRectF(q.x0 - 10, 0, q.pw + 20, std::max(q.ph, 1.0)));

    renderIsland(f, q, elapsed);
    renderStyles(f, q, elapsed);
    return q;
}

// Every frame of the run laid out in turn, at twice a 60 Hz display's rate so that the extremes
// between two displayed frames are met as well, and measured; the frame that is shown is laid out
// again right after by the caller. A frame beyond this (a display faster than 120 Hz at a peak)
// still draws only where its window has grown to first.
void OrderArrivalSurface::measureRun()
{
    m_drawnThroughout = QRectF();
    m_clickableThroughout = QRectF();
    if (!m_session)
        return;
    constexpr double step = 1.0 / 120;
    const IslandPose last = m_lastPose;
    const double end = duration(m_session->style);
    for (int i = 0;; ++i) {
        const double t = std::min(i * step, end);
        const AlertFrame f(*m_session, t, m_reduced, m_initialPose);
        const Common q = layOut(f, t);
        m_drawnThroughout |= LayerTransaction::drawnRectOf(*m_view);
        m_clickableThroughout |= clickableRect(f, q);
        if (t >= end)
            break;
    }
    m_lastPose = last;
}

const QString& OrderArrivalSurface::amountText(double amount)
{
    if (m_amountShown != amount) {
        m_amountShown = amount;
        m_amountText = money(amount, m_session->order.alertCurrency);
        m_plusAmountText = QLatin1Char('+') + m_amountText;
    }
    return m_amountText;
}

const QString& OrderArrivalSurface::plusAmountText(double amount)
{
    amountText(amount);
    return m_plusAmountText;
}

void OrderArrivalSurface::renderIsland(const AlertFrame& f, const Common& q, double elapsed)
{
    const OrderStyle style = m_session->style;
    const bool R = q.R;
    m_maskShape->setPath(q.island);

    // Glow and flood.
    m_glow->setPosition({q.cx, 55});
    setScaled(*m_glow, f.glowScale());
    m_glow->setOpacity(f.glowOpacity());
    m_flood->setPosition({q.cx, 0});
    setScaled(*m_flood, f.floodScale());
    m_flood->setOpacity(f.floodOpacity());

    // The card hangs below the notch; the stack's stands on the deck.
    const bool stack = style == OrderStyle::stack;
    m_card->setAnchorPoint(stack ? QPointF(0.5, 1) : QPointF(0.5, 0));
    m_card->setPosition({q.cx, 6 + q.nh + (stack ? 68 + f.cardOffset() : 0)});
    setScaled(*m_card, f.cardScale());
    m_card->setOpacity(f.cardOpacity());
    m_card->setBlurRadius(f.cardBlur());
    m_amountLabel->setString(amountText(f.amount()));
    const bool dims = style == OrderStyle::coin && !R && elapsed >= 1.42;
    m_thumb->setOpacity(dims ? 1 - 0.65 * f.ease(f.progress(1.42, 0.16)) : 1);
    constexpr std::array<double, 2> deckStart{0.095, 0.06};
    constexpr std::array<double, 2> deckScale{0.95, 0.9};
    constexpr std::array<double, 2> deckDrop{9, 18};
    for (std::size_t i = 0; i < m_deck.size(); ++i) {
        Layer& card = *m_deck[i];
        const double shown = R ? f.progress(0, 0.2) : f.ease(f.progress(deckStart[i], 0.25));
        card.setHidden(!stack);
        card.setOpacity(shown * (1 - q.c));
        setScaled(card, R ? deckScale[i] : deckScale[i] * (0.95 + 0.05 * shown));
        card.setBlurRadius(R ? 0 : 2 * (1 - shown));
        card.setPosition({q.cx, 6 + q.nh + 68 + deckDrop[i] + f.deckOffset(int(i))});
    }

    // The ticker cross-fades the wings to its own texts.
    double a = 0;
    double m = 1;
    if (style == OrderStyle::ticker) {
        a = f.ease(f.progress(0.09, 0.25)) * (1 - q.c);
        m = std::max(1 - f.ease(f.progress(0, 0.15)), q.c);
    }
    m_mainWing->setOpacity(m);
    m_moneyStrip.layer()->setOpacity(m);
    m_altWing->setOpacity(a);
    m_altRight->setOpacity(a);

    // Left wing: the order icon and count.
    const QString& count = f.showsPreviousCount() ? m_previousCount : m_finalCount;
    const double cw = std::max(8.0, textWidth(count, m_countFont));
    const double bw = m_bag->frame().width();
    m_mainWing->setBounds(QRectF(0, 0, bw + 9 + cw, 20));
    m_mainWing->setPosition({q.x0 + q.s / 2, q.nh / 2 + 1});
    setScaled(*m_mainWing, R ? 1 : 0.95 + 0.05 * m);
    m_mainWing->setBlurRadius(R ? 0 : 2 * (1 - m));
    m_countLabel->setString(count);
    m_countLabel->setBounds(QRectF(0, 0, cw + 1, 20));
    m_countLabel->setPosition({bw + 9 + cw / 2, 10});
    setScaled(*m_countLabel, f.countScale());
    // The ticker's left text, fitted on a pill into the pill's left half.
    QPointF altPosition(q.x0 + 171, q.nh / 2 + 1);
    double altScale = R ? 1 : 0.95 + 0.05 * a;
    if (m_notch.isPill) {
        const double fit = q.s - 16 >= 1 ? std::min((q.s - 16) / 157, 1.0) : 1.0 / 157;
        altScale *= fit;
        altPosition.setX(q.cx - q.pw / 4 + 157 * altScale / 2);
    }
    m_altWing->setBounds(QRectF(0, 0, 157, 20));
    m_altWing->setPosition(altPosition);
    setScaled(*m_altWing, altScale);
    m_altWing->setBlurRadius(R ? 0 : 2 * (1 - a));

    // Right wing: the day total, with the standing's symbols around it.
    m_moneyStrip.render(elapsed - f.tickAt());
    const double width = m_moneyStrip.width();
    const auto room = [](const Layer& symbol) {
        return symbol.contents().isNull() ? 0.0 : symbol.bounds().width() + DayStanding::gap;
    };
    const double lead = room(*m_standingLead);
    const double trail = room(*m_standingTrail);
    const double stripX = q.rc + (lead - trail) / 2;
    m_moneyStrip.layer()->setPosition({stripX, q.nh / 2});
    m_standingLead->setPosition({stripX - width / 2 - lead + m_standingLead->bounds().width() / 2, q.nh / 2});
    m_standingTrail->setPosition({stripX + width / 2 + trail - m_standingTrail->bounds().width() / 2, q.nh / 2});
    const double standingOpacity = m * (1 - f.solidOpacity());
    m_standingLead->setOpacity(standingOpacity);
    m_standingTrail->setOpacity(standingOpacity);
    setScaled(*m_moneyStrip.layer(), std::min(1.0, q.s / std::max(width, 1.0)) * (R ? 1 : 0.95 + 0.05 * m));
    m_moneyStrip.layer()->setBlurRadius(R ? 0 : 2 * (1 - m));

    // Colours: green (or gold), turning to ink on the solid styles and to the flood's text colour
    // while the flood passes.
    const double fm = style == OrderStyle::flood ? f.ease(f.progress(0, 0.2)) * (1 - f.ease(f.progress(0.38, 0.2))) : 0;
    const quint32 accent = m_standing.gold() ? DayStanding::goldHex : m_palette.bright;
    QColor moneyColor = colorFromHex(accent);
    QColor countColor = Qt::white;
    if (f.isSolid()) {
        moneyColor = mix(accent, onGreen, f.solidOpacity());
        countColor = mix(0xFFFFFF, onGreen, f.solidOpacity());
    } else if (fm != 0) {
        moneyColor = mix(accent, m_palette.floodText, fm);
        countColor = mix(0xFFFFFF, m_palette.floodText, fm);
    }
    m_bag->setOpacity(1 - f.solidOpacity());
    m_bagInk->setOpacity(f.solidOpacity());
    m_moneyStrip.setColor(moneyColor);
    m_countLabel->setForegroundColor(countColor);

    // The ticker's right text: the amount, after the flag.
    const QString& plus = plusAmountText(f.amount());
    m_tickerAmount->setString(plus);
    const double tw = textWidth(plus, m_countFont);
    const double aw = tw + (m_flag.isEmpty() ? 0 : 24);
    m_altRight->setBounds(QRectF(0, 0, aw, 20));
    m_altRight->setPosition({q.rc, q.nh / 2});
    setScaled(*m_altRight, std::min(1.0, q.s / std::max(aw, 1.0)) * (R ? 1 : 0.95 + 0.05 * a));
    m_altRight->setBlurRadius(R ? 0 : 2 * (1 - a));
    m_tickerAmount->setFrame(QRectF(aw - tw, 0, tw, 20));
    m_tickerFlag->setFrame(QRectF(0, 0, 17, 20));
}

void OrderArrivalSurface::renderStyles(const AlertFrame& f, const Common& q, double elapsed)
{
    const OrderStyle style = m_session->style;
    const bool R = q.R;

    // Ripple rings, 0.15 s apart, growing from 42 to 504 points.
    for (std::size_t i = 0; i < m_rings.size(); ++i) {
        ShapeLayer& ring = *m_rings[i];
        const double p = f.progress(0.15 * double(i), 1);
        ring.setPosition({q.cx, 16});
        setScaled(ring, 0.35 + 3.85 * f.ease(p));
        const double shown = p < 0.08 ? p / 0.08 : (1 - p) / 0.92;
        ring.setOpacity(style == OrderStyle::ripple && !R ? 0.9 * shown : 0);
    }

    // Confetti, only for a celebration in full motion.
    if (m_session->celebrates && !R && m_particles.size() == m_pieces.size()) {
        for (std::size_t j = 0; j < m_pieces.size(); ++j) {
            const CelebrationParticle& particle = m_particles[j];
            const ParticleSample at = particle.sample(elapsed - f.burstAt());
            ShapeLayer& piece = *m_pieces[j];
            piece.setPosition({q.cx + at.x, at.y});
            piece.setOpacity(at.opacity);
            piece.setTransform(QTransform().rotateRadians(at.rotation).scale(particle.dot ? 1 : at.flip, 1));
        }
    }

    for (std::size_t i = 0; i < m_sheens.size(); ++i) {
        const SheenBand band = f.sheen(int(i));
        m_sheens[i]->setPosition({q.cx + band.x, 90});
        m_sheens[i]->setOpacity(band.opacity);
    }

    // The coin leaves the card's thumbnail, rises, and arcs down into the idle count.
    {
        const double g = f.coinFlight();
        const double startX = q.cx - 159;
        const double startY = 40 + q.nh;
        const double idleWidth = 2 * idleWingWidth + m_notch.width;
        const double half = (idleWidth - m_notch.exclusionWidth()) / 2;
        const double fw = textWidth(m_finalCount, m_countFont);
        const double bagWidth = m_bag->frame().width();
        const double content = q.cx - idleWidth / 2 + (half - bagWidth - 9 - fw) / 2;
        const double target = content + bagWidth + 9 + fw / 2;
        const double top = startY - 46;
        const double y = g < 0.4 ? startY - 46 * f.ease(g / 0.4)
                                 : top + OrderCurve::inOut((g - 0.4) / 0.6) * (16 - top);
        m_coin->setPosition({startX + f.ease(g) * (target - startX), y});
        m_coin->setBlurRadius(R ? 0 : 2 * (1 - f.ease(f.progress(1.42, 0.16))));
        m_coin->setOpacity(f.coinOpacity());
        setScaled(*m_coin, f.coinScale());
    }

    // The split style's pills: the amount left of the centre line, the product right of it.
    {
        const QString& text = amountText(f.amount());
        const double aw = textWidth(text, m_pillFont) + 32;
        m_splitMoney->setString(text);
        m_splitAmount->setBounds(QRectF(0, 0, aw, 40));
        m_splitMoney->setFrame(QRectF(16, 9, aw - 32, 24));
        const double pw2 = m_splitTitleWidth + 58 + (m_flag.isEmpty() ? 0 : 23);
        m_splitProduct->setBounds(QRectF(0, 0, pw2, 40));
        m_splitTitle->setFrame(QRectF(42, 10, m_splitTitleWidth, 22));
        m_splitFlag->setFrame(QRectF(m_splitTitleWidth + 50, 10, 17, 22));
        const std::array<Layer*, 2> pills{m_splitAmount.get(), m_splitProduct.get()};
        const std::array<double, 2> rest{q.cx - 4 - aw / 2, q.cx + 4 + pw2 / 2};
        for (int i = 0; i < 2; ++i) {
            const double e = f.pillEntrance(i);
            const double x = f.pillExit();
            const double k = 1 - e + x;
            const double dx = i == 0 ? 70 : -70;
            Layer& pill = *pills[std::size_t(i)];
            pill.setPosition({rest[std::size_t(i)] + dx * k, 28 + q.nh - 22 * (1 - e) - 24 * x});
            setScaled(pill, R ? 1 : 1 - 0.1 * k);
            pill.setOpacity(f.pillOpacity(i));
            pill.setBlurRadius(R ? 0 : 2 * x + 2 * (1 - f.ease(f.progress(0.14 + 0.04 * i, 0.22))));
        }
    }

    // The receipt slides down out of the island's lower edge; only what is below it shows.
    {
        const double hidden = (1 - f.receiptReveal()) * slipSize.height();
        m_slip->setHidden(style != OrderStyle::receipt);
        m_slip->setPosition({q.cx, q.nh - hidden});
        m_slipMask->setFrame(QRectF(0, hidden, slipSize.width(), slipSize.height() - hidden));
        m_slip->setOpacity(f.receiptOpacity());
    }

    m_chip->setHidden(style != OrderStyle::tally);
    m_chip->setPosition({q.rc, 22 + q.nh + f.chipOffset()});
    setScaled(*m_chip, f.chipScale());
    m_chip->setOpacity(f.chipOpacity());

    // The swipe band: its word 44 points into the body, its amount centred on the right wing.
    {
        const SwipeSpan span = f.swipeSpan();
        const double bw = q.pw + 20;
        m_band->setHidden(style != OrderStyle::swipe);
        m_band->setFrame(QRectF(q.x0 - 10, 0, bw, q.nh));
        m_bandMask->setFrame(QRectF(span.from * bw, 0, std::max(0.0, span.to - span.from) * bw, q.nh));
        m_band->setOpacity(f.swipeOpacity());
        const double lw = textWidth(texts::paid, m_bandLeftFont);
        const double rw = textWidth(m_bandRight->string(), m_bandRightFont);
        m_bandLeft->setFrame(QRectF(34, (q.nh - 18) / 2 + 1, lw + 1, 18));
        m_bandRight->setFrame(QRectF(q.rc - rw / 2 - (q.x0 - 10), (q.nh - 20) / 2 + 1, rw + 1, 20));
    }

    m_solid->setHidden(!f.isSolid());
    m_solid->setFrame(m_view->bounds());
    m_solid->setOpacity(f.solidOpacity());
    m_solidAmount->setFrame(QRectF(q.cx - 180, q.nh + 8, 360, 36));
    m_solidAmount->setOpacity(f.solidTextOpacity());
    m_solidDetail->setFrame(QRectF(q.cx - 180, q.nh + 48, 360, 18));
    m_solidDetail->setOpacity(0.75 * f.solidTextOpacity());

    // The marquee slides in from the strip's right end until centred.
    {
        const double t = style == OrderStyle::tickerRich ? 22 : 0;
        const double tw = std::min(376 - t, m_marqueeWidth);
        const double start = (400 - (t + tw)) / 2;
        const double span = (t + tw + 400) / 2;
        const double x = start + span * f.marqueeTravel();
        m_marquee->setHidden(!f.isMarquee());
        m_marquee->setFrame(QRectF(q.cx - 200, q.nh + 3, 400, 20));
        m_marquee->setOpacity(f.marqueeOpacity());
        m_marqueeThumb->setHidden(t == 0);
        const QRectF thumb = m_marqueeThumb->frame();
        m_marqueeThumb->setFrame(QRectF(x, thumb.y(), thumb.width(), thumb.height()));
        m_marqueeText->setFrame(QRectF(x + t, 1, tw + 1, 18));
    }

    // The lit edge: a green outline without its top, over a black copy of the island whose green
    // shadow is the glow.
    const bool edge = f.isEdge();
    const QRectF bounds = m_view->bounds();
    m_edge->setHidden(!edge);
    m_edge->setFrame(bounds);
    m_edge->setPath(q.island);
    m_edgeMask->setFrame(QRectF(0, 2, bounds.width(), bounds.height()));
    m_edge->setOpacity(f.edgeOpacity());
    m_halo->setHidden(!edge);
    m_halo->setFrame(bounds);
    m_halo->setPath(q.island);
    m_halo->setShadowPath(q.island);
    m_halo->setOpacity(f.edgeOpacity());
    m_halo->setShadowOpacity(std::round(0.9 * f.edgeGlow() * 255) / 255);
    m_halo->setShadowRadius(std::round(12 + 10 * f.edgeGlow()));
}

QRectF OrderArrivalSurface::clickableRect(const AlertFrame& f, const Common& q) const
{
    QRectF r(q.x0 - 10, 0, q.pw + 20, q.ph);
    if (m_notch.isPill)
        r.adjust(10, 0, -10, 0);
    if (f.pillsOpacity() > 0.05)
        r = r.united(m_splitAmount->frame()).united(m_splitProduct->frame());
    return r;
}

void OrderArrivalSurface::reportGeometry(const AlertFrame& f, const Common& q)
{
    const QRectF r = clickableRect(f, q);
    if (sameRect(r, m_hitRect))
        return;
    m_hitRect = r;
    if (m_onGeometry)
        m_onGeometry(r);
}

} // namespace trelbo
