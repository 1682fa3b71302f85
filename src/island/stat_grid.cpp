/*
 * Builds and paints a grid of two by two cards, each with a figure and its change from yesterday.
 * statFigures() chooses the figures and words them, layoutStatGrid() gives each a cell, and
 * layoutStatCard() stacks the parts of a card from top to bottom. paintStatGrid() then draws the
 * finished model, so new data needs a new layout before it shows. The lower two cards show traffic
 * when it is given and figures from orders otherwise.
 */
#include "island/stat_grid.h"

#include "model/money.h"
#include "model/texts.h"
#include "platform/drawing/continuous_corners.h"
#include "visual/brand_mark.h"
#include "visual/fonts.h"
#include "visual/island_geometry.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr quint32 falling = 0xFF7A6E;
constexpr quint32 yesterdayLine = 0x4A4A46;
constexpr quint32 axisColor = 0x6E6E69;
constexpr double arrowSize = 8.5;

QString percentText(qint64 n)
{
    return texts::statPercent.toString().arg(plainInteger(n));
}

std::optional<double> changeOf(double today, double yesterday)
{
    return shownChange(change(today, yesterday));
}

} // namespace

qint64 changePercent(double change)
{
    // Capped before rounding, because llround() has no defined result for a double too large for
    // its type. The sign is dropped, as the arrow carries it: -12.6 gives 13, and 5230 is cut to
    // 1000 and then to 999.
    return std::min<qint64>(999, std::llround(std::min(std::abs(change), 1000.0)));
}

std::optional<double> shownChange(std::optional<double> change)
{
    // Infinity and NaN have no percentage to show, so they count as having no change to report.
    if (change && std::isfinite(*change))
        return change;
    return std::nullopt;
}

double ChangeLabel::width() const
{
    const double text = this->text.width();
    // The 1 is the gap that layoutChangeLabel() leaves between arrow and text; the two must stay
    // equal, as the text after the label is placed by this width.
    return arrow ? arrow->frame.width() + 1 + text : text;
}

ChangeLabel layoutChangeLabel(std::optional<double> change, double left, double centreY)
{
    const FontSpec font = Fonts::change();
    const double height = lineHeight(font);
    change = shownChange(change);
    // Without a change a dash takes the place of both arrow and percentage.
    if (!change) {
        const QString dash = texts::noFigure.toString();
        return {std::nullopt, {dash, font, Tok::textTertiary(), QRectF(left, centreY - height / 2, font.advance(dash), height)}};
    }
    // A change of 0 counts as rising. The test uses the unrounded value, so -0.3 gets the falling
    // arrow beside a percentage of 0.
    const bool rising = *change >= 0;
    const QColor color = rising ? Tok::greenBright() : colorFromHex(falling);
    const QString name = rising ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right");
    const QSizeF size = orderGlyphSize(name, arrowSize);
    const GlyphRun arrow{name, arrowSize, QFont::Bold, QRectF(left, centreY - size.height() / 2, size.width(), size.height()), color};
    const QString text = percentText(changePercent(*change));
    const double x = arrow.frame.right() + 1;
    return {arrow, {text, font, color, QRectF(x, centreY - height / 2, font.advance(text), height)}};
}

// Maps 0 to 1 point above the bottom and `top` to 4 points below the upper edge. In a height of 34
// with a top of 200, a value of 100 lies at 33 - 0.5 * 29 = 18.5. `top` is a divisor and must not
// be 0.
QPolygonF sparklinePoints(const QList<double>& series, double top, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    QPolygonF points;
    points.reserve(series.size() + 1);
    // The line starts at the left edge from zero, one point more than the series has values.
    points.append(QPointF(0, h - 1));
    // Each value stands at the end of its twenty-fourth of the width, so 24 values reach the right
    // edge and 12 stop in the middle.
    for (qsizetype i = 0; i < series.size(); ++i)
        points.append(QPointF(double(i + 1) * w / 24, (h - 1) - series[i] / top * (h - 5)));
    return points;
}

Sparkline layoutSparkline(const QList<double>& today, const QList<double>& yesterday, const QRectF& frame)
{
    // Both series share one scale, so their heights can be compared. Starting at 1 avoids a
    // division by 0 when all values are 0, and the line then lies flat.
    double top = 1;
    for (const QList<double>* series : {&today, &yesterday}) {
        for (double v : *series)
            top = std::max(top, v);
    }
    const QPointF origin = frame.topLeft();
    Sparkline chart{frame, sparklinePoints(today, top, frame.size()).translated(origin), {},
                    QLineF(frame.left(), frame.bottom() - 0.5, frame.right(), frame.bottom() - 0.5)};
    // A single value for yesterday is left out; the empty polygon tells paintSparkline() to skip
    // that line.
    if (yesterday.size() >= 2)
        chart.yesterday = sparklinePoints(yesterday, top, frame.size()).translated(origin);
    return chart;
}

// `y` runs down the card, each part adding its height. A lead card with a chart needs 12 + 18 + 2
// + 36 + 17 + 8 + 34 + 2 + 12 + 11 = 152 points, margins included, and another card with a chart
// 10 less. The cell's height is not checked against this, so a change to a part has to be matched
// in the heights of the grid's rows.
StatCard layoutStatCard(const StatFigure& figure, const QRectF& cell)
{
    StatCard card;
    card.cell = cell;
    const QRectF content = cell.adjusted(14, 12, -14, -11);
    double y = content.top();
    card.title = fitLine(figure.title.toUpper(), withTracking(Fonts::eyebrow(), 1.1), Tok::textTertiary(),
                         QRectF(content.left(), y, content.width(), 18));
    y += 18 + 2;
    const double valueHeight = figure.isLead ? 36 : 26;
    const FontSpec valueFont = withTracking(mono(figure.isLead ? 30 : 21, QFont::Medium), figure.isLead ? -0.6 : -0.42);
    card.value = fitLine(figure.value, valueFont, Tok::text(), QRectF(content.left(), y, content.width(), valueHeight),
                         Qt::AlignLeft, 0.7);
    y += valueHeight;
    card.changeLine = QRectF(content.left(), y, content.width(), 17);
    card.change = layoutChangeLabel(figure.change, content.left(), card.changeLine.center().y());
    // The comparison words follow a percentage, not the dash, and get the width left after it.
    if (shownChange(figure.change)) {
        const double x = content.left() + card.change.width() + 4;
        card.versus = fitLine(texts::versusYesterday.toString(), inter(11.5, InterWeight::regular, true),
                              Tok::textTertiary(), QRectF(x, y, std::max(0.0, content.right() - x), 17));
    }
    y += 17;
    // A figure without hourly values for today gets neither chart nor axis.
    if (!figure.today.isEmpty()) {
        y += 8;
        card.chart = layoutSparkline(figure.today, figure.yesterday, QRectF(content.left(), y, content.width(), 34));
        y += 34 + 2;
        const FontSpec font = mono(10, QFont::Normal);
        const QStringList labels{texts::axisMidnight.toString(), texts::axisNoon.toString(), texts::axisNow.toString(),
                                 texts::axisEnd.toString()};
        double used = 0;
        for (const QString& label : labels)
            used += font.advance(label);
        // The space left over is shared among the gaps, which puts the first label at the left
        // edge and the last at the right. Labels 110 wide together in 200 points stand 90 / 3 = 30
        // apart; labels that are too wide follow each other without a gap.
        const double gap = std::max(0.0, content.width() - used) / double(labels.size() - 1);
        double x = content.left();
        for (const QString& label : labels) {
            const double w = font.advance(label);
            card.axis.append({label, font, colorFromHex(axisColor), QRectF(x, y, w, 12)});
            x += w + gap;
        }
    }
    return card;
}

std::array<StatFigure, 4> statFigures(const std::optional<Snapshot>& snapshot, const std::optional<Traffic>& traffic,
                                      const QString& currency)
{
    // Without a snapshot an empty day is read, and figure() shows the placeholder instead of its
    // zeros, so missing data does not look like a day without sales.
    const DayStats& stats = snapshot ? snapshot->stats : DayStats::empty();
    const QString none = texts::statPlaceholder.toString();
    const auto figure = [&](QString value) { return snapshot ? value : none; };
    std::array<StatFigure, 4> figures;
    figures[0] = {texts::statTotalSales.toString(), figure(statMoney(stats.salesToday, currency)), true,
                  changeOf(stats.salesToday, stats.salesYesterday), stats.salesHourlyToday, stats.salesHourlyYesterday};
    figures[1] = {texts::statOrders.toString(), figure(grouped(stats.ordersToday)), false,
                  changeOf(double(stats.ordersToday), double(stats.ordersYesterday)), stats.ordersHourlyToday,
                  stats.ordersHourlyYesterday};
    // Traffic does not depend on the snapshot: its figures show even while the upper cards have
    // placeholders. With no count for yesterday the change is left empty.
    if (traffic) {
        const auto versus = [](qint64 today, std::optional<qint64> yesterday) {
            return yesterday ? changeOf(double(today), double(*yesterday)) : std::nullopt;
        };
        figures[2] = {texts::statVisitors.toString(), grouped(traffic->visitorsToday), false,
                      versus(traffic->visitorsToday, traffic->visitorsYesterday), {}, {}};
        figures[3] = {texts::statSessions.toString(), grouped(traffic->sessionsToday), false,
                      versus(traffic->sessionsToday, traffic->sessionsYesterday), {}, {}};
    } else {
        figures[2] = {texts::statAverageOrder.toString(), figure(statMoney(stats.aovToday(), currency)), false,
                      snapshot ? changeOf(stats.aovToday(), stats.aovYesterday()) : std::nullopt, {}, {}};
        figures[3] = {texts::statItemsSold.toString(), figure(grouped(stats.itemsToday)), false,
                      snapshot ? changeOf(double(stats.itemsToday), double(stats.itemsYesterday)) : std::nullopt, {}, {}};
    }
    return figures;
}

StatGridModel layoutStatGrid(const std::optional<Snapshot>& snapshot, const std::optional<Traffic>& traffic,
                             const QString& currency, const QRectF& frame)
{
    StatGridModel grid;
    grid.frame = frame;
    // The columns are 1.25 to 1 wide: a frame of 450 gives 250 and 200. The second takes the
    // remainder, so the two always fill the frame.
    grid.leadWidth = frame.width() * 1.25 / 2.25;
    const std::array<StatFigure, 4> figures = statFigures(snapshot, traffic, currency);
    const double l = frame.left();
    const double t = frame.top();
    const double lead = grid.leadWidth;
    const double rest = frame.width() - lead;
    grid.cards[0] = layoutStatCard(figures[0], QRectF(l, t, lead, statTopHeight));
    grid.cards[1] = layoutStatCard(figures[1], QRectF(l + lead, t, rest, statTopHeight));
    grid.cards[2] = layoutStatCard(figures[2], QRectF(l, t + statTopHeight, lead, statBottomHeight));
    grid.cards[3] = layoutStatCard(figures[3], QRectF(l + lead, t + statTopHeight, rest, statBottomHeight));
    // Tells the user that the figures come from orders when there is no traffic to show.
    if (!traffic)
        grid.toolTip = texts::statsFromOrders.toString();
    return grid;
}

namespace {

void paintSparkline(QPainter& painter, const Sparkline& chart)
{
    painter.save();
    // A series longer than a day stays inside the chart.
    painter.setClipRect(chart.frame, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    if (!chart.yesterday.isEmpty()) {
        QPen pen(colorFromHex(yesterdayLine), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths, so dividing by the width of 1.2 gives dashes of 2 points
        // and gaps of 2.5. Flat caps keep them at that length.
        pen.setDashPattern({2 / 1.2, 2.5 / 1.2});
        painter.setPen(pen);
        painter.drawPolyline(chart.yesterday);
    }
    // Drawn after yesterday's line, so today's lies on top where they cross.
    painter.setPen(QPen(Tok::greenBright(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(chart.today);
    painter.setPen(QPen(Tok::divider(), 1));
    painter.drawLine(chart.baseline);
    painter.restore();
}

void paintCard(QPainter& painter, const StatCard& card)
{
    paintText(painter, card.title);
    paintText(painter, card.value);
    if (card.change.arrow)
        paintGlyph(painter, *card.change.arrow);
    paintText(painter, card.change.text);
    if (card.versus)
        paintText(painter, *card.versus);
    if (card.chart)
        paintSparkline(painter, *card.chart);
    for (const TextRun& label : card.axis)
        paintText(painter, label);
}

} // namespace

// The rounded clip holds for the background, the cards and the dividers alike, so none of them
// shows past the corners.
void paintStatGrid(QPainter& painter, const StatGridModel& grid)
{
    painter.save();
    const QPainterPath shape = continuousRoundedRect(grid.frame, Tok::statsRadius);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(grid.frame, Tok::surface());
    for (const StatCard& card : grid.cards)
        paintCard(painter, card);
    const double x = grid.frame.left() + grid.leadWidth;
    // Centred on the border between the columns, half a point on each side. The dividers come
    // after the cards and so lie over them.
    painter.fillRect(QRectF(x - 0.5, grid.frame.top(), 1, statGridHeight), Tok::divider());
    painter.fillRect(QRectF(grid.frame.left(), grid.frame.top() + statTopHeight - 0.5, grid.frame.width(), 1),
                     Tok::divider());
    painter.restore();
}

} // namespace trelbo
