#pragma once

#include "island/hot_region.h"
#include "island/island_inputs.h"
#include "island/island_text.h"
#include "island/order_rows.h"
#include "island/stat_grid.h"

#include <QList>
#include <QRectF>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace trelbo {

// The hover dashboard under the island's wings: a header with its one-line finding, today's sales
// (or, with the expanded dashboard, the statistics grid), the latest orders and a footer. Laid out
// in canvas points, its items filling exactly the height hoverBodyHeight gives for the same rows.

// The ten items from top to bottom.
enum class DashboardItem { topGap, error, header, figures, gap, caption, orders, footer, cityNote, bottomGap };

struct DashboardHeader {
    TextRun title;
    TextRun updated;
    std::optional<TextRun> openOrders;  // the capsule button's label, while opening orders is offered
    QRectF openOrdersCapsule;
    GlyphRun gear;
    QRectF gearFrame;
    QList<TextRun> finding;  // one line, in pieces
};

struct ErrorRow {
    QRectF box;
    GlyphRun icon;
    QList<TextRun> text;  // at most two lines
};

struct TodaySalesCard {
    QRectF card;
    TextRun label;
    TextRun amount;
};

struct ListCaption {
    TextRun title;
    TextRun total;
    TextRun when;
    QRectF rule;
};

struct DashboardFooter {
    TextRun text;
    std::optional<GlyphRun> arrow;  // the "View all" link's
    QRectF link;                    // the link's whole rectangle; empty without it
};

struct DashboardModel {
    QRectF frame;  // hoverWidth wide, hoverBodyHeight high, under the wings
    std::vector<std::pair<DashboardItem, QRectF>> items;
    std::optional<ErrorRow> error;
    DashboardHeader header;
    std::optional<TodaySalesCard> sales;
    std::optional<StatGridModel> grid;
    ListCaption caption;
    std::optional<TextRun> empty;
    QList<CompactOrderRow> rows;
    QList<RichOrderRow> richRows;
    DashboardFooter footer;
    std::optional<TextRun> cityNote;

    QRectF item(DashboardItem which) const;
};

// The dashboard's height for what the store shows: hoverBodyHeight of the same rows, error,
// form and city note.
double dashboardHeight(const IslandInputs& in);
// The header's one-line finding, as pieces in their fonts and colours.
QList<Span> dashboardFinding(const IslandInputs& in);
// The label of today's sales card, before upper-casing.
QString todaySalesLabel(const IslandInputs& in);

// The dashboard for what the store shows, its top-left corner at `origin`; its buttons, rows and
// help tags go to `hot`.
DashboardModel layoutDashboard(const IslandInputs& in, QPointF origin, std::vector<HotRegion>& hot);

// What a frame needs besides the laid-out dashboard.
struct DashboardState {
    const HotRegion* pressed = nullptr;  // the button held down, if any
    std::function<double(const QString& orderId)> rowHover;  // hover background 0 … 1 of a rich row
};
void paintDashboard(QPainter& painter, const DashboardModel& dashboard, const DashboardState& state);

} // namespace trelbo
