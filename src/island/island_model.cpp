/*
 * Computes from one reading of the store what the island should look like at rest: sizes, fitted
 * texts, colours, the dashboard and the accessible parts. islandModel() works in dependent steps:
 * the size gives the wing width, the wing width gives the room for the texts, and the accessible
 * parts come last, from the filled model. Positions within the wings are not stored; wingsAt()
 * works them out from whatever widths it is given, so it also serves widths between two settled
 * layouts.
 */
#include "island/island_model.h"

#include "model/order_style.h"
#include "model/texts.h"
#include "visual/brand_mark.h"
#include "visual/fonts.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

#include <algorithm>
#include <cmath>

namespace trelbo {

namespace {

constexpr double bodyPadding = 10;   // each side; the notch form's ears fill it
constexpr double leftSpacing = 9;
constexpr double totalLift = 1.5;    // the total sits this much higher
constexpr quint32 unitColor = 0x9B9CA6;
constexpr double hoverRadius = 30;
constexpr double hoverShadow = 0.4;

} // namespace

// The pointer is into hotRegions and holds only while that vector is left unchanged.
const HotRegion* IslandModel::hotRegionAt(QPointF point) const
{
    for (const HotRegion& region : hotRegions) {
        if (region.rect.contains(point))
            return &region;
    }
    return nullptr;
}

QRectF IslandModel::outlineAt(double idleWidth, double idleHeight) const
{
    // With a 720-wide scene and a body 392 wide, x is 360 - 196 - 10 = 154 and the width 412.
    return {centreX() - idleWidth / 2 - bodyPadding, 0, idleWidth + 2 * bodyPadding, idleHeight};
}

QRectF IslandModel::bodyAt(double idleWidth, double idleHeight, bool pill) const
{
    const QRectF outline = outlineAt(idleWidth, idleHeight);
    return pill ? outline.adjusted(bodyPadding, 0, -bodyPadding, 0) : outline;
}

WingLayout IslandModel::wingsAt(double idleWidth, double leftContentWidth, double totalWidth, double pixels) const
{
    // At 2 pixels per point, 100.3 becomes 201 / 2 = 100.5; with 0 pixels x stays as it is.
    const auto snapped = [pixels](double x) { return pixels > 0 ? std::round(x * pixels) / pixels : x; };
    WingLayout w;
    const double h = notch.height;
    const double gapWidth = notch.exclusionWidth();
    const double wing = (idleWidth - gapWidth) / 2;
    const double cx = centreX();

    // For a 200-wide notch and a body 392 wide, each wing is 96 and the left centre 360 - 196 + 48
    // = 212; content 60 wide then starts at 182.
    const double leftCentre = cx - idleWidth / 2 + wing / 2;
    double x = snapped(leftCentre - leftContentWidth / 2);
    const QSizeF g = glyph.frame.size();
    w.glyph = QRectF(x, (h - g.height()) / 2, g.width(), g.height());
    x += g.width() + leftSpacing;
    w.count = QRectF(x, 0, count.width(), h);
    w.unit = QPointF(w.count.right() + leftSpacing, h / 2);

    const double rightCentre = cx + gapWidth / 2 + wing / 2;
    // A missing symbol takes no gap either, so without symbols the total is centred alone.
    const double leadWidth = lead ? lead->frame.width() + DayStanding::gap : 0;
    const double trailWidth = trail ? trail->frame.width() + DayStanding::gap : 0;
    x = snapped(rightCentre - (leadWidth + totalWidth + trailWidth) / 2);
    if (lead)
        w.lead = QRectF(x, (h - lead->frame.height()) / 2, lead->frame.width(), lead->frame.height());
    x += leadWidth;
    const double line = lineHeight(totalFont) * totalScale;
    w.total = QRectF(x, (h - line) / 2 - totalLift, totalWidth, line);
    x += totalWidth + DayStanding::gap;
    if (trail)
        w.trail = QRectF(x, (h - trail->frame.height()) / 2, trail->frame.width(), trail->frame.height());
    return w;
}

IslandModel islandModel(const IslandInputs& in, const NotchGeometry& notch, QSizeF sceneSize)
{
    IslandModel m;
    m.notch = notch;
    m.sceneSize = sceneSize;
    m.alertActive = in.activeAlert.has_value();
    m.hovered = in.mode.kind == Store::Mode::hover;
    m.warning = in.error.has_value() && !m.hovered;
    const bool expanded = in.features.expandedDashboard;
    // Worked out even when not hovered, because idlePose below follows the raw flag and may need
    // it.
    const double dashboard = dashboardHeight(in);

    // Over a 200-wide notch the island is 392 wide collapsed and 520 hovered; a pill of 160 gives
    // 352 collapsed.
    m.idleSize = m.hovered ? QSizeF(hoverWidth, notch.height + dashboard)
                           : QSizeF(notch.width + 2 * idleWingWidth, notch.height);
    m.radius = m.hovered ? hoverRadius : (notch.isPill ? 18 : 10);
    m.shadowOpacity = m.hovered ? hoverShadow : 0;
    m.gap = notch.exclusionWidth();
    m.wingWidth = (m.idleSize.width() - m.gap) / 2;
    m.bodyFrame = m.outlineAt(m.idleSize.width(), m.idleSize.height());
    m.hitRect = m.bodyAt(m.idleSize.width(), m.idleSize.height(), notch.isPill);

    // The left wing.
    const double h = notch.height;
    const QString glyphName = m.warning ? QStringLiteral("exclamationmark.triangle.fill") : in.icon;
    m.glyph = {glyphName, orderIconPointSize, QFont::Normal, QRectF(QPointF(), orderGlyphSize(glyphName, orderIconPointSize)),
               m.warning ? Tok::redBright() : Tok::greenBright()};
    // The glyph and the unit are taken off first and the count gets the rest, which may turn out
    // negative and is held at 0 below.
    double room = m.wingWidth - m.glyph.frame.width() - leftSpacing;
    if (m.hovered) {
        const QString unit = expanded ? texts::unitToday.toString().arg(in.countUnit) : in.countUnit;
        const FontSpec font = Fonts::wingUnit();
        m.unit = fitLine(unit, font, colorFromHex(unitColor), QRectF(0, 0, font.advance(unit), h), Qt::AlignLeft, 0.75);
        room -= m.unit->width() + leftSpacing;
    }
    m.count = fitLine(in.countText, Fonts::count(), Tok::text(), QRectF(0, 0, std::max(0.0, room), h), Qt::AlignLeft, 0.75);
    m.count.frame.setWidth(m.count.width());
    // Adds up the same widths and gaps that wingsAt() steps through; if they differed, the wing's
    // content would sit off centre.
    m.leftContentWidth = m.glyph.frame.width() + leftSpacing + m.count.width()
        + (m.unit ? leftSpacing + m.unit->width() : 0);

    // The right wing.
    m.totalColor = in.standing.gold() ? colorFromHex(DayStanding::goldHex) : Tok::greenBright();
    // Uses totalColor, so the colour has to be set before.
    const auto symbol = [&](const std::optional<QString>& name) -> std::optional<GlyphRun> {
        if (!name)
            return std::nullopt;
        return GlyphRun{*name, DayStanding::pointSize, QFont::Normal,
                        QRectF(QPointF(), orderGlyphSize(*name, DayStanding::pointSize)), m.totalColor};
    };
    m.lead = symbol(in.standing.lead());
    m.trail = symbol(in.standing.trail());
    m.totalFont = Fonts::amount();
    const TextRun total = fitLine(m.hovered ? in.totalFull : in.totalShort, m.totalFont, m.totalColor,
                                  QRectF(0, 0,
                                         std::max(0.0, m.wingWidth - (m.lead ? m.lead->frame.width() + DayStanding::gap : 0)
                                                           - (m.trail ? m.trail->frame.width() + DayStanding::gap : 0)),
                                         h),
                                  Qt::AlignLeft, 0.75);
    // Only the text and scale are kept, since wingsAt() places the total from the width it is
    // given.
    m.total = total.text;
    m.totalScale = total.scale;

    // Also hands over hotRegions to be filled; it stays empty when not hovered.
    if (m.hovered)
        m.dashboard = layoutDashboard(in, QPointF(m.centreX() - hoverWidth / 2, h), m.hotRegions);

    // The arrival's resting pose follows the raw hovering flag, and a radius of 10 on a pill too.
    const bool hovering = in.hovering;
    m.idlePose = IslandPose(hovering ? hoverWidth : notch.width + 2 * idleWingWidth,
                            hovering ? notch.height + dashboard : notch.height, hovering ? hoverRadius : 10);
    const bool opens = in.canOpenOrders && in.alert && !in.alert->test;
    m.actionLabel = (opens ? texts::openOrder : texts::dismissAlert).toString();
    // The three-argument arg() fills all places at once, so a % in a text is not taken for another
    // place.
    m.accessibleName = in.totalFull.isEmpty()
        ? in.countText + u' ' + in.countUnit
        : texts::islandSummary.toString().arg(in.countText, in.countUnit, in.totalFull);
    // Comes last, because it is handed the model filled above.
    m.elements = islandElements(in, m);
    return m;
}

} // namespace trelbo
