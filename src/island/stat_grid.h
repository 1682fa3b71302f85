#pragma once

#include "island/island_text.h"
#include "model/order.h"

#include <QLineF>
#include <QPolygonF>
#include <array>
#include <optional>

class QPainter;

namespace trelbo {

// The expanded dashboard's statistics: four cards in two rows (total sales and orders above;
// visitors and sessions, or average order value and items sold below), each with its figure, the
// change against yesterday and, with an hourly series, a small chart of today against yesterday.

// The whole percentage a change shows: |change| rounded, halves away from zero, at most 999.
qint64 changePercent(double change);
// A change that can be shown: present and finite.
std::optional<double> shownChange(std::optional<double> change);

// "—" without a change; else the arrow up (≥ 0, green) or down (red) and the whole percentage.
struct ChangeLabel {
    std::optional<GlyphRun> arrow;
    TextRun text;
    double width() const;
};
ChangeLabel layoutChangeLabel(std::optional<double> change, double left, double centreY);

// The chart's points for a series in a chart of `size`: first (0, H − 1), then value i at
// ((i + 1) × W / 24, (H − 1) − v / top × (H − 5)).
QPolygonF sparklinePoints(const QList<double>& series, double top, QSizeF size);

struct Sparkline {
    QRectF frame;
    QPolygonF today;      // in the chart's frame, like the rest
    QPolygonF yesterday;  // empty unless yesterday has two values or more
    QLineF baseline;
};
Sparkline layoutSparkline(const QList<double>& today, const QList<double>& yesterday, const QRectF& frame);

// What a card shows.
struct StatFigure {
    QString title;
    QString value;
    bool isLead = false;
    std::optional<double> change;
    QList<double> today;
    QList<double> yesterday;
};

struct StatCard {
    QRectF cell;
    TextRun title;
    TextRun value;
    ChangeLabel change;
    std::optional<TextRun> versus;  // "vs yesterday", beside a change only
    QRectF changeLine;              // carries its help tag
    std::optional<Sparkline> chart;
    QList<TextRun> axis;
};
StatCard layoutStatCard(const StatFigure& figure, const QRectF& cell);

struct StatGridModel {
    QRectF frame;
    double leadWidth = 0;
    std::array<StatCard, 4> cards;
    QString toolTip;  // the grid's help tag; empty for none
};
// The four figures, from the snapshot's statistics (none without a snapshot) and the traffic.
std::array<StatFigure, 4> statFigures(const std::optional<Snapshot>& snapshot, const std::optional<Traffic>& traffic,
                                      const QString& currency);
StatGridModel layoutStatGrid(const std::optional<Snapshot>& snapshot, const std::optional<Traffic>& traffic,
                             const QString& currency, const QRectF& frame);
void paintStatGrid(QPainter& painter, const StatGridModel& grid);

} // namespace trelbo
