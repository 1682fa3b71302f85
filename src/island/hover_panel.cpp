/*
 * Lays out and paints the island's dashboard in two passes. layoutDashboard() stacks the items
 * from top to bottom, fits their texts and collects the regions that take the pointer;
 * paintDashboard() then draws the finished model without measuring anything itself. The
 * expandedDashboard feature chooses between a stat grid with rich, clickable rows and a single
 * sales card with compact rows. Regions and painted parts are matched by their rectangles, so both
 * have to come from the same geometry.
 */
#include "island/hover_panel.h"

#include "model/money.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/drawing/continuous_corners.h"
#include "visual/brand_mark.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"
#include "visual/island_geometry.h"
#include "visual/island_tokens.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr double topGap = 8;
constexpr double errorBox = 36;
constexpr double figuresGap = 10;
constexpr double footerHeight = 27;
constexpr double bottomGap = 12;
constexpr double gearSide = 24;
constexpr double gearPoint = 13;

FontSpec eyebrow()
{
    return withTracking(Fonts::eyebrow(), 1.1);
}

// Compares by rectangle, not by address, so a region from an earlier layout still matches as long
// as the geometry is unchanged. Null means nothing is pressed.
bool sameRegion(const HotRegion* pressed, const QRectF& rect)
{
    return pressed && pressed->rect == rect;
}

// Places the top row from right to left: the gear, the optional orders button, the update time,
// then the title in whatever width is left. `right` carries the free edge from one to the next, so
// this order matters. The finding gets its own line below, across the full inner width.
DashboardHeader layoutHeader(const IslandInputs& in, const QRectF& item, std::vector<HotRegion>& hot)
{
    DashboardHeader header;
    const QRectF inner = item.adjusted(4, 2, -4, 0);
    const QRectF row(inner.left(), inner.top(), inner.width(), 24);
    const double middle = row.center().y();

    header.gearFrame = QRectF(row.right() - gearSide, row.top(), gearSide, gearSide);
    const QString gear = QStringLiteral("gearshape");
    const QSizeF gearSize = orderGlyphSize(gear, gearPoint);
    header.gear = {gear, gearPoint, QFont::Normal,
                   QRectF(header.gearFrame.center() - QPointF(gearSize.width() / 2, gearSize.height() / 2), gearSize),
                   Tok::textSecondary()};
    hot.push_back({header.gearFrame, HotRegion::Action::openSettings, texts::settings.toString(), std::nullopt,
                   HotRegion::Pressed::plain, {}});
    double right = header.gearFrame.left() - 10;

    if (in.canOpenOrders) {
        const FontSpec font = inter(12.5, InterWeight::bold);
        const QString label = texts::openOrders.toString();
        const double w = font.advance(label);
        const double h = lineHeight(font);
        // The capsule is the label grown by 12 points at each side and 4 above and below; the
        // adjustment on the next line takes the same amounts off again to get the text's frame.
        // Change both together.
        header.openOrdersCapsule = QRectF(right - w - 24, middle - h / 2 - 4, w + 24, h + 8);
        header.openOrders = TextRun{label, font, DS::onGreen(), header.openOrdersCapsule.adjusted(12, 4, -12, -4)};
        hot.push_back({header.openOrdersCapsule, HotRegion::Action::openOrders, {}, std::nullopt,
                       HotRegion::Pressed::shrink, {}});
        right = header.openOrdersCapsule.left() - 10;
    }

    const QString updated = in.updatedAt
        ? texts::updatedAt.toString().arg(shortTime(*in.updatedAt, in.locale, in.zone))
        : texts::notConnected.toString();
    const FontSpec updatedFont = Fonts::bodyRegular();
    const double updatedWidth = updatedFont.advance(updated);
    // Takes its natural width and is not shortened; the title gives way instead.
    header.updated = {updated, updatedFont, Tok::textTertiary(), QRectF(right - updatedWidth, row.top(), updatedWidth, row.height())};

    const QString title = in.snapshot ? texts::todayAt.toString().arg(in.snapshot->shopName) : ProductIdentity::name();
    const double titleRight = header.updated.frame.left() - 10;
    // A long update text or a wide button can leave less than nothing for the title, so the width
    // is held at 0 or more.
    header.title = fitLine(title, withTracking(inter(15, InterWeight::semibold), -0.15), Tok::text(),
                           QRectF(row.left(), row.top(), std::max(0.0, titleRight - row.left()), row.height()));

    const double findingTop = row.bottom() + 3;
    header.finding = fitSpans(dashboardFinding(in),
                              QRectF(inner.left(), findingTop, inner.width(), lineHeight(inter(13, InterWeight::regular))));
    return header;
}

// The icon sits 8 points in from the left, centred on the box; the text takes what remains between
// 6 points after the icon and 8 points before the right edge.
ErrorRow layoutError(const QString& error, const QRectF& item)
{
    ErrorRow row;
    row.box = QRectF(item.left(), item.top(), item.width(), errorBox);
    const double point = 11;
    const QString name = QStringLiteral("exclamationmark.triangle.fill");
    const QSizeF size = orderGlyphSize(name, point);
    row.icon = {name, point, QFont::Normal,
                QRectF(row.box.left() + 8, row.box.center().y() - size.height() / 2, size.width(), size.height()),
                Tok::redBright()};
    const double x = row.icon.frame.right() + 6;
    row.text = fitLines(error, inter(11, InterWeight::regular), Tok::text(),
                        QRectF(x, row.box.top(), std::max(0.0, row.box.right() - 8 - x), row.box.height()), 2);
    return row;
}

// Centres the label and the amount as one block, 4 points apart, on the card's height. Without a
// snapshot a placeholder stands where the amount would be.
TodaySalesCard layoutTodaySales(const IslandInputs& in, const QRectF& item)
{
    const QRectF inner = item.adjusted(14, 0, -14, 0);
    const FontSpec labelFont = eyebrow();
    const FontSpec amountFont = withTracking(mono(30, QFont::Medium), -0.6);
    const double labelHeight = lineHeight(labelFont);
    const double amountHeight = lineHeight(amountFont);
    const double top = item.center().y() - (labelHeight + 4 + amountHeight) / 2;
    const QString amount = in.snapshot ? money(in.snapshot->total, in.snapshot->currency) : texts::noFigure.toString();
    return {
        item,
        fitLine(todaySalesLabel(in).toUpper(), labelFont, Tok::textTertiary(), QRectF(inner.left(), top, inner.width(), labelHeight)),
        fitLine(amount, amountFont, Tok::greenBright(), QRectF(inner.left(), top + labelHeight + 4, inner.width(), amountHeight),
                Qt::AlignLeft, 0.6),
    };
}

// The columns come from orderColumns() on the item less its bottom 6 points. The rule takes the
// last of those points, which leaves 5 between the titles' columns and the line.
ListCaption layoutCaption(const QRectF& item)
{
    const OrderColumns c = orderColumns(item.adjusted(0, 0, 0, -6));
    const FontSpec font = eyebrow();
    const QColor color = Tok::textTertiary();
    return {
        fitLine(texts::latestOrders.toString().toUpper(), font, color, c.lead),
        fitLine(texts::columnTotal.toString().toUpper(), font, color, c.amount, Qt::AlignRight),
        fitLine(texts::columnWhen.toString().toUpper(), font, color, c.time, Qt::AlignRight),
        QRectF(item.left(), item.bottom() - 1, item.width(), 1),
    };
}

// Has two forms. The compact one is a plain note and leaves `link` empty, with no hot region; the
// expanded one makes the whole item a link with an arrow after its text.
DashboardFooter layoutFooter(const IslandInputs& in, const QRectF& item, std::vector<HotRegion>& hot)
{
    DashboardFooter footer;
    if (!in.features.expandedDashboard) {
        footer.text = fitLine(texts::recentAlertsKept.toString(), inter(10.5, InterWeight::regular), Tok::textTertiary(),
                              item.adjusted(6, 0, -6, 0));
        return footer;
    }
    const QRectF inner = item.adjusted(6, 8, -6, 0);
    const FontSpec font = Fonts::wingUnit();
    const QString arrow = QStringLiteral("arrow.right");
    const QSizeF arrowSize = orderGlyphSize(arrow, font.size());
    // Room for the arrow and its 4 point gap is set aside first, so a shortened text can't push
    // the arrow out of the item.
    footer.text = fitLine(texts::viewAllToday.toString().arg(in.countText), font, Tok::textSecondary(),
                          QRectF(inner.left(), inner.top(), std::max(0.0, inner.width() - 4 - arrowSize.width()), inner.height()));
    // Follows the width of the fitted text, not its frame, so the arrow stays next to a short
    // text.
    const double x = inner.left() + footer.text.width() + 4;
    footer.arrow = GlyphRun{arrow, font.size(), QFont::Normal,
                            QRectF(x, inner.center().y() - arrowSize.height() / 2, arrowSize.width(), arrowSize.height()),
                            Tok::textSecondary()};
    footer.link = item;
    hot.push_back({item, HotRegion::Action::openOrders, {}, std::nullopt, HotRegion::Pressed::dim, {}});
    return footer;
}

} // namespace

// An item that was not laid out, such as the error row when there is no error, gives an empty
// rectangle.
QRectF DashboardModel::item(DashboardItem which) const
{
    for (const auto& [kind, rect] : items) {
        if (kind == which)
            return rect;
    }
    return {};
}

// Has to be computed from the same conditions as the items in layoutDashboard(): that function
// takes its frame's height from here but stacks the items by their own heights, so a new or
// changed item needs a change on both sides.
double dashboardHeight(const IslandInputs& in)
{
    const bool expanded = in.features.expandedDashboard;
    return hoverBodyHeight(in.lastFive, in.error.has_value(), expanded,
                           expanded && in.snapshot && in.snapshot->cityHidden);
}

// Picks the sentence under the title. The compact dashboard shows the account's message if there
// is an account, else the store's time zone, or that nothing is connected. The expanded one
// compares today's sales with yesterday's and falls back to a general text when there is no
// snapshot or no change to show.
QList<Span> dashboardFinding(const IslandInputs& in)
{
    const FontSpec font = inter(13, InterWeight::regular);
    const QColor color = Tok::textSecondary();
    const auto plain = [&](const QString& text) { return QList<Span>{{text, font, color}}; };
    if (!in.features.expandedDashboard) {
        if (in.hasAccount)
            return plain(in.accountMessage);
        if (!in.snapshot)
            return plain(texts::findingNotConnected.toString());
        return plain(texts::findingStoreTime.toString().arg(QString::fromUtf8(in.snapshot->timeZone.id())));
    }
    if (!in.snapshot)
        return plain(texts::findingGlance.toString());
    const std::optional<double> p = shownChange(change(in.snapshot->stats.salesToday, in.snapshot->stats.salesYesterday));
    if (!p)
        return plain(texts::findingGlance.toString());
    // The sign is dropped because the wording carries it: −12.4 gives 12 with the "behind" text.
    // The cap keeps the value within qint64, whose maximum is about 9.22e18, before rounding.
    const qint64 n = std::llround(std::min(std::abs(*p), 9e18));
    // No change at all counts as ahead.
    const QString part = (*p >= 0 ? texts::findingAhead : texts::findingBehind).toString().arg(plainInteger(n));
    return {
        {texts::findingSalesBefore.toString(), font, color},
        {part, inter(13, InterWeight::medium), Tok::greenBright()},
        {texts::findingSalesAfter.toString(), font, color},
    };
}

// Saved figures are labelled as such only for an account that is offline; an unknown date leaves
// its place in the text empty.
QString todaySalesLabel(const IslandInputs& in)
{
    if (in.hasAccount && in.accountOffline)
        return texts::savedSales.toString().arg(in.cachedLocalDate.value_or(QString()));
    return texts::todaysSales.toString();
}

// Builds the model for one set of inputs with its top left corner at `origin`, and appends to
// `hot` without clearing it, so the caller decides what the list holds beforehand. Optional parts
// of the model are filled only when their condition holds, and paintDashboard() relies on that to
// know what to draw.
DashboardModel layoutDashboard(const IslandInputs& in, QPointF origin, std::vector<HotRegion>& hot)
{
    DashboardModel d;
    const bool expanded = in.features.expandedDashboard;
    const bool cityNote = expanded && in.snapshot && in.snapshot->cityHidden;
    d.frame = QRectF(origin, QSizeF(hoverWidth, dashboardHeight(in)));
    const double left = origin.x() + Tok::panelInset;
    const double width = hoverWidth - 2 * Tok::panelInset;
    double y = origin.y();
    // Records an item at the current height and moves `y` below it. The order of the calls is
    // therefore the order on screen, and each call must happen once, even where its rectangle is
    // not needed, as for the gaps.
    const auto next = [&](DashboardItem kind, double h) {
        const QRectF rect(left, y, width, h);
        d.items.emplace_back(kind, rect);
        y += h;
        return rect;
    };

    next(DashboardItem::topGap, topGap);
    if (in.error)
        d.error = layoutError(*in.error, next(DashboardItem::error, errorHeight));
    // The header's gear and button come first among the hot regions; the rows, the link and the
    // help tags follow.
    const QRectF headerItem = next(DashboardItem::header, dashboardHeaderHeight);
    d.header = layoutHeader(in, headerItem, hot);
    // The grid and the sales card share one slot of different heights, and exactly one of them is
    // filled.
    const QRectF figures = next(DashboardItem::figures, expanded ? statGridHeight : todaySalesHeight);
    if (expanded)
        d.grid = layoutStatGrid(in.snapshot, in.traffic, in.currency, figures);
    else
        d.sales = layoutTodaySales(in, figures);
    next(DashboardItem::gap, figuresGap);
    d.caption = layoutCaption(next(DashboardItem::caption, captionHeight));

    // Reserves the space for the whole list at once: three orders take 3 · rowHeight, and an empty
    // list takes emptyHeight for its message.
    const QRectF orders = next(DashboardItem::orders, in.lastFive.isEmpty() ? emptyHeight : in.lastFive.size() * rowHeight);
    if (in.lastFive.isEmpty()) {
        const QString text = (in.snapshot ? texts::noRecentAlerts : texts::connectToSeeAlerts).toString();
        d.empty = fitLine(text, Fonts::bodyRegular(), Tok::textTertiary(), orders, Qt::AlignHCenter);
    }
    // Compact rows show times in the store's zone, the one the compact finding names, and use the
    // zone of the inputs only without a snapshot.
    const QTimeZone rowZone = in.snapshot ? in.snapshot->timeZone : in.zone;
    for (qsizetype i = 0; i < in.lastFive.size(); ++i) {
        const Order& order = in.lastFive[i];
        // Computed from the index, since `y` already stands below the whole list. Row 2 starts 2 ·
        // rowHeight under the top of the orders.
        const QRectF frame(left, orders.top() + double(i) * rowHeight, width, rowHeight);
        if (expanded) {
            d.richRows.append(layoutRichRow(order, frame, in.images, in.now, in.zone, in.locale));
            // The region's rectangle is the row's own frame, which is how painting finds the row
            // to dim, and the order's id travels with it for the click.
            hot.push_back({frame, HotRegion::Action::openOrder, order.title, Qt::PointingHandCursor,
                           HotRegion::Pressed::dim, order.id});
        } else {
            d.rows.append(layoutCompactRow(order, frame, in.now, rowZone, in.locale));
        }
    }

    d.footer = layoutFooter(in, next(DashboardItem::footer, footerHeight), hot);
    // Uses the same condition as dashboardHeight(), which leaves room for this note.
    if (cityNote) {
        d.cityNote = fitLine(texts::cityHiddenNote.toString(), inter(10.5, InterWeight::regular), Tok::textTertiary(),
                             next(DashboardItem::cityNote, footHeight).adjusted(4, 0, -4, 0));
    }
    next(DashboardItem::bottomGap, bottomGap);

    // Added after everything clickable. Each card's change line goes before the grid's own frame,
    // so a search from the front of the list meets the line's help tag first.
    if (d.grid) {
        for (const StatCard& card : d.grid->cards)
            hot.push_back({card.changeLine, HotRegion::Action::none, texts::comparedWithYesterday.toString(), std::nullopt,
                           HotRegion::Pressed::plain, {}});
        if (!d.grid->toolTip.isEmpty())
            hot.push_back({d.grid->frame, HotRegion::Action::none, d.grid->toolTip, std::nullopt, HotRegion::Pressed::plain, {}});
    }
    return d;
}

// Draws the model in its layout order and takes only passing state, the pressed region and the row
// hover, from `state`. Pressed looks are applied by changing the painter's transform or opacity
// for one part and putting it back before the next, so a part added in between must keep that
// pairing.
void paintDashboard(QPainter& painter, const DashboardModel& d, const DashboardState& state)
{
    painter.setPen(Qt::NoPen);
    if (d.error) {
        // The tint is the token's red at 22 % opacity, so what lies behind the box shows through.
        painter.setBrush(QColor::fromRgbF(Tok::red().redF(), Tok::red().greenF(), Tok::red().blueF(), 0.22f));
        painter.drawPath(continuousRoundedRect(d.error->box, 8));
        paintGlyph(painter, d.error->icon);
        for (const TextRun& line : d.error->text)
            paintText(painter, line);
    }

    const DashboardHeader& h = d.header;
    paintText(painter, h.title);
    paintText(painter, h.updated);
    if (h.openOrders) {
        // Scaling works about the painter's origin, so the capsule's centre is moved there and
        // back. A point 100 points right of the centre lands 97 points right of it. The saved
        // transform is restored after the label, which shrinks with its capsule.
        const QTransform saved = painter.worldTransform();
        if (sameRegion(state.pressed, h.openOrdersCapsule)) {
            const QPointF c = h.openOrdersCapsule.center();
            painter.translate(c);
            painter.scale(0.97, 0.97);
            painter.translate(-c);
        }
        // drawPath() strokes with the current pen, so one left over from drawing text would
        // outline the capsule.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Tok::greenBright());
        painter.drawPath(continuousRoundedRect(h.openOrdersCapsule, h.openOrdersCapsule.height() / 2));
        paintText(painter, *h.openOrders);
        painter.setWorldTransform(saved);
    }
    paintGlyph(painter, h.gear);
    for (const TextRun& piece : h.finding)
        paintText(painter, piece);

    if (d.sales) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Tok::surface());
        painter.drawPath(continuousRoundedRect(d.sales->card, Tok::statsRadius));
        paintText(painter, d.sales->label);
        paintText(painter, d.sales->amount);
    }
    if (d.grid)
        paintStatGrid(painter, *d.grid);

    paintText(painter, d.caption.title);
    paintText(painter, d.caption.total);
    paintText(painter, d.caption.when);
    painter.fillRect(d.caption.rule, Tok::divider());

    if (d.empty)
        paintText(painter, *d.empty);
    for (const CompactOrderRow& row : d.rows)
        paintCompactRow(painter, row);
    // The dimming multiplies the opacity the painter came with, so a dashboard fading as a whole
    // keeps its fade: at 0.5 a pressed row is drawn at 0.35. Setting 0.7 outright would make it
    // brighter than its neighbours.
    const double opacity = painter.opacity();
    for (const RichOrderRow& row : d.richRows) {
        if (sameRegion(state.pressed, row.frame))
            painter.setOpacity(opacity * 0.7);
        // Without a hover callback the rows are drawn as not hovered.
        paintRichRow(painter, row, state.rowHover ? state.rowHover(row.orderId) : 0);
        painter.setOpacity(opacity);
    }

    // A compact footer has an empty link, which would equal a pressed region with an empty
    // rectangle; the second test rules that out.
    if (sameRegion(state.pressed, d.footer.link) && !d.footer.link.isEmpty())
        painter.setOpacity(opacity * 0.7);
    paintText(painter, d.footer.text);
    if (d.footer.arrow)
        paintGlyph(painter, *d.footer.arrow);
    // Restored before the city note, which is not part of the link and must not dim with it.
    painter.setOpacity(opacity);
    if (d.cityNote)
        paintText(painter, *d.cityNote);
}

} // namespace trelbo
