#pragma once

#include "island/island_text.h"
#include "model/order.h"

#include <QHash>
#include <QImage>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <optional>

class QPainter;

namespace trelbo {

// The order rows of the hover dashboard: the compact row of this release and the rich row of the
// expanded dashboard with its thumbnail and badges. Each is laid out once into its frame (canvas
// points), then painted.

// A row's columns in `frame`, inset 6 on both sides: what is left first, then the amount (84
// points) and the time (70), 12 apart. The list's caption lines up with them.
struct OrderColumns {
    QRectF lead;
    QRectF amount;
    QRectF time;
};
OrderColumns orderColumns(const QRectF& frame);

// The compact row's time column: the time of day when the order was placed on the present day in
// `zone`, else its date; in `locale`'s short style.
QString orderWhen(const QDateTime& created, const QDateTime& now, const QTimeZone& zone, const QLocale& locale);
// The place and the name that are not empty, in this order, joined by " · ".
QString orderSubtitle(const QString& place, const QString& name);
// The scale of a thumbnail's placeholder glyph `time` seconds into its bounce: 1, 1.2, 0.95 and 1
// at 0, 0.1, 0.25 and 0.4 s, eased between; 1 before and after.
double thumbBounceScale(double time);

// "Order received", the amount and when.
struct CompactOrderRow {
    QRectF frame;
    TextRun title;
    TextRun amount;
    TextRun when;
    QRectF divider;
};
CompactOrderRow layoutCompactRow(const Order& order, const QRectF& frame, const QDateTime& now,
                                 const QTimeZone& zone, const QLocale& locale);
void paintCompactRow(QPainter& painter, const CompactOrderRow& row);

// A small tinted capsule tag.
struct OrderBadge {
    TextRun text;
    QRectF capsule;
    QColor fill;
};
// The badge with its left edge at `left`, centred on `centreY`.
OrderBadge layoutBadge(const QString& text, const QColor& tint, double left, double centreY);
void paintBadge(QPainter& painter, const OrderBadge& badge);

// The order's image on white, cropped to a rounded square; until it arrives (or without an
// address) a gradient of the money palette with the brand glyph.
struct OrderThumb {
    QRectF frame;
    double radius = 0;
    std::optional<QUrl> url;
    QImage image;  // null until loaded
};
// `glyphScale`: the placeholder glyph's bounce.
void paintThumb(QPainter& painter, const OrderThumb& thumb, double glyphScale = 1);

// The expanded dashboard's row: thumbnail, title, subtitle with badges, amount and time ago.
struct RichOrderRow {
    QString orderId;
    std::optional<QUrl> imageURL;
    QRectF frame;
    OrderThumb thumb;
    TextRun title;
    TextRun subtitle;
    QList<OrderBadge> badges;
    TextRun amount;
    TextRun time;
    QRectF divider;
};
RichOrderRow layoutRichRow(const Order& order, const QRectF& frame, const QHash<QUrl, QImage>& images,
                           const QDateTime& now, const QTimeZone& zone, const QLocale& locale);
// `hover`: the hover background's opacity (0 … 1).
void paintRichRow(QPainter& painter, const RichOrderRow& row, double hover);

} // namespace trelbo
