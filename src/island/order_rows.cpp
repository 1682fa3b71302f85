/*
 * Turns orders into rows that can be drawn. The layout functions cut a frame into columns, fit the
 * texts into them and return plain structs, which the paint functions then draw without measuring
 * the texts again. A row therefore has to be laid out anew when its frame, the present time or its
 * image changes. Compact and rich rows share the same columns and divider, so their figures line
 * up. The colours of a missing thumbnail are an exception to this split: they are looked up while
 * painting.
 */
#include "island/order_rows.h"

#include "model/money.h"
#include "model/texts.h"
#include "platform/drawing/continuous_corners.h"
#include "visual/brand_mark.h"
#include "visual/fonts.h"
#include "visual/island_geometry.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

#include <QPainter>
#include <QRadialGradient>
#include <array>

namespace trelbo {

namespace {

constexpr double rowInset = 6;
constexpr double columnSpacing = 12;
constexpr double thumbSide = 30;
constexpr double thumbRadius = 9;
constexpr double badgeSpacing = 5;

QRectF dividerOf(const QRectF& frame)
{
    // The divider is the last point of the row's own height, so rows stacked edge to edge need no
    // room between them.
    return {frame.left(), frame.bottom() - 1, frame.width(), 1};
}

} // namespace

// Works from the right: the two fixed columns are placed first and the lead gets the rest. In a
// frame from 0 to 400 the content runs from 6 to 394, the time starts at 324, the amount at 324 -
// 12 - 84 = 228, and the lead is 228 - 12 - 6 = 210 wide.
OrderColumns orderColumns(const QRectF& frame)
{
    const QRectF content = frame.adjusted(rowInset, 0, -rowInset, 0);
    const QRectF time(content.right() - orderTimeWidth, content.top(), orderTimeWidth, content.height());
    const QRectF amount(time.left() - columnSpacing - orderAmountWidth, content.top(), orderAmountWidth, content.height());
    // In a frame too narrow for the fixed columns the lead becomes empty instead of getting a
    // negative width.
    const QRectF lead(content.left(), content.top(), std::max(0.0, amount.left() - columnSpacing - content.left()),
                      content.height());
    return {lead, amount, time};
}

QString orderWhen(const QDateTime& created, const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    // Both moments are moved into the zone before their dates are compared, because the zone
    // decides whether they share a day: 23:30 and 00:30 UTC are two days in UTC, but 01:30 and
    // 02:30 of one day in UTC+2.
    if (created.toTimeZone(zone).date() == now.toTimeZone(zone).date())
        return shortTime(created, locale, zone);
    return shortDate(created, locale, zone);
}

QString orderSubtitle(const QString& place, const QString& name)
{
    QStringList parts;
    for (const QString& part : {place, name}) {
        // Skipping empty parts keeps the separator from standing alone at either end. With both
        // empty the result is empty, which layoutRichRow() checks when it places the badges.
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(texts::subtitleSeparator);
}

double thumbBounceScale(double time)
{
    static constexpr std::array<std::pair<double, double>, 4> keys{{{0, 1}, {0.1, 1.2}, {0.25, 0.95}, {0.4, 1}}};
    // Applied to each segment on its own, over the share of it that has passed. At 0.175 s,
    // halfway from 0.1 to 0.25, the eased share is 0.5 and the scale 1.2 - 0.25 * 0.5 = 1.075.
    static const TimingCurve easeInOut{1, 0.42, 0, 0.58, 1};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const auto [t0, v0] = keys[i - 1];
        const auto [t1, v1] = keys[i];
        // A time exactly on a key belongs to the segment that starts there; from the last key on
        // no segment matches and the scale stays 1.
        if (time >= t0 && time < t1)
            return v0 + (v1 - v0) * easeInOut.value((time - t0) / (t1 - t0));
    }
    return 1;
}

// The title is a fixed text, not the order's own. Amount and time are aligned to the right edges
// of their columns.
CompactOrderRow layoutCompactRow(const Order& order, const QRectF& frame, const QDateTime& now,
                                 const QTimeZone& zone, const QLocale& locale)
{
    const OrderColumns c = orderColumns(frame);
    return {
        frame,
        fitLine(texts::orderReceived.toString(), Fonts::body(), Tok::text(), c.lead),
        fitLine(money(order.amount, order.currency), Fonts::count(), Tok::text(), c.amount, Qt::AlignRight, 0.7),
        fitLine(orderWhen(order.created, now, zone, locale), Fonts::caption(), Tok::textTertiary(), c.time,
                Qt::AlignRight, 0.7),
        dividerOf(frame),
    };
}

void paintCompactRow(QPainter& painter, const CompactOrderRow& row)
{
    paintText(painter, row.title);
    paintText(painter, row.amount);
    paintText(painter, row.when);
    painter.fillRect(row.divider, Tok::rowDivider());
}

// The capsule is built around the text, 5 points wider on each side and 1 higher above and below:
// a text of 40 by 14 gets a capsule of 50 by 16. Its width does not depend on the position, so
// layoutRichRow() also calls this just to measure.
OrderBadge layoutBadge(const QString& text, const QColor& tint, double left, double centreY)
{
    const FontSpec font = Fonts::badge();
    const double width = font.advance(text);
    const double height = lineHeight(font) + 2;
    const QRectF capsule(left, centreY - height / 2, width + 10, height);
    QColor fill = tint;
    // Scales the tint's own opacity, so a translucent tint gets a fill that is fainter still.
    fill.setAlphaF(tint.alphaF() * 0.16);
    return {{text, font, tint, capsule.adjusted(5, 1, -5, -1), Qt::AlignLeft}, capsule, fill};
}

void paintBadge(QPainter& painter, const OrderBadge& badge)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge.fill);
    painter.drawPath(continuousRoundedRect(badge.capsule, badge.capsule.height() / 2));
    paintText(painter, badge.text);
}

void paintThumb(QPainter& painter, const OrderThumb& thumb, double glyphScale)
{
    const QPainterPath shape = continuousRoundedRect(thumb.frame, thumb.radius);
    painter.save();
    // Intersecting keeps the clip the caller has set; replacing it would let the thumbnail paint
    // outside the caller's area.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (!thumb.image.isNull()) {
        painter.fillRect(thumb.frame, Qt::white);
        // Scaled to fill the square, the overflow cropped.
        const QSizeF size = QSizeF(thumb.image.size()).scaled(thumb.frame.size(), Qt::KeepAspectRatioByExpanding);
        // An image of 60 by 40 in a square of 30 becomes 45 by 30, and centring it crops 7.5
        // points on the left and on the right.
        painter.drawImage(QRectF(thumb.frame.center() - QPointF(size.width() / 2, size.height() / 2), size), thumb.image);
    } else {
        const MoneyPalette& palette = MoneyPalette::current();
        // Spreads from the top left corner over one width; the area beyond that, towards the
        // opposite corner, keeps the second colour.
        QRadialGradient gradient(thumb.frame.topLeft(), thumb.frame.width());
        gradient.setColorAt(0, colorFromHex(palette.thumb[0]));
        gradient.setColorAt(1, colorFromHex(palette.thumb[1]));
        painter.fillRect(thumb.frame, gradient);
        const double point = thumb.frame.width() * 0.42;
        // Point size and frame grow by the same factor around the centre, so the glyph bounces in
        // place. A loaded image ignores the scale.
        const QSizeF glyph = orderGlyphSize(BrandMark::name, point) * glyphScale;
        const QRectF frame(thumb.frame.center() - QPointF(glyph.width() / 2, glyph.height() / 2), glyph);
        paintOrderGlyph(painter, BrandMark::name, point * glyphScale, frame, colorFromHex(palette.thumbIcon));
    }
    painter.restore();
    // The border, inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 0.5));
    // Inset by half the pen's width, so the stroke covers the outermost half point without
    // spilling over the edge. The radius shrinks by the same amount to keep the curves parallel.
    painter.drawPath(continuousRoundedRect(thumb.frame.adjusted(0.25, 0.25, -0.25, -0.25), thumb.radius - 0.25));
}

RichOrderRow layoutRichRow(const Order& order, const QRectF& frame, const QHash<QUrl, QImage>& images,
                           const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    const OrderColumns c = orderColumns(frame);
    RichOrderRow row;
    row.orderId = order.id;
    row.imageURL = order.imageURL;
    row.frame = frame;
    row.divider = dividerOf(frame);
    row.thumb.frame = QRectF(c.lead.left(), frame.center().y() - thumbSide / 2, thumbSide, thumbSide);
    row.thumb.radius = thumbRadius;
    row.thumb.url = order.imageURL;
    // An address that is not in the hash yet gives a null image, for which paintThumb() draws the
    // placeholder.
    if (order.imageURL)
        row.thumb.image = images.value(*order.imageURL);

    const QColor titleColor = order.cancelled ? Tok::textTertiary() : Tok::text();
    const double left = row.thumb.frame.right() + columnSpacing;
    const double width = std::max(0.0, c.lead.right() - left);
    const double titleHeight = lineHeight(Fonts::body());
    // Reserves the height of a badge even in a row without one, so badges do not move the title.
    const double subtitleHeight = std::max(lineHeight(Fonts::caption()), lineHeight(Fonts::badge()) + 2);
    const double top = frame.center().y() - (titleHeight + subtitleHeight) / 2;
    row.title = fitLine(order.title, Fonts::body(), titleColor, QRectF(left, top, width, titleHeight));

    // The badges keep their size; the subtitle takes what is left before them.
    QList<std::pair<QString, QColor>> tags;
    if (order.cancelled)
        tags.append({texts::badgeCancelled.toString(), Tok::redBright()});
    if (order.test)
        tags.append({texts::badgeTest.toString(), Tok::textSecondary()});
    const double subtitleY = top + titleHeight;
    const double middle = subtitleY + subtitleHeight / 2;
    // The badges are measured before the subtitle is fitted, with one gap counted for each. Badges
    // 60 and 40 wide take 60 + 5 + 40 + 5 = 110, which leaves 90 of a width of 200.
    double tagsWidth = 0;
    for (const auto& [text, tint] : tags)
        tagsWidth += layoutBadge(text, tint, 0, 0).capsule.width() + badgeSpacing;
    const QString subtitle = orderSubtitle(order.place, order.name);
    row.subtitle = fitLine(subtitle, Fonts::caption(), Tok::textTertiary(),
                           QRectF(left, subtitleY, std::max(0.0, width - tagsWidth), subtitleHeight));
    // Badges follow the fitted subtitle closely instead of standing at the right; without a
    // subtitle the first one starts at the title's left edge, with no gap.
    double x = left + (subtitle.isEmpty() ? 0 : row.subtitle.width() + badgeSpacing);
    for (const auto& [text, tint] : tags) {
        row.badges.append(layoutBadge(text, tint, x, middle));
        x = row.badges.back().capsule.right() + badgeSpacing;
    }

    row.amount = fitLine(money(order.amount, order.currency), Fonts::amount(), titleColor, c.amount, Qt::AlignRight, 0.75);
    row.amount.strike = order.cancelled;
    row.time = fitLine(timeAgo(order.created, now, locale, zone), Fonts::caption(), Tok::textTertiary(), c.time,
                       Qt::AlignRight);
    return row;
}

void paintRichRow(QPainter& painter, const RichOrderRow& row, double hover)
{
    if (hover > 0) {
        QColor background = Tok::surfaceHover();
        // Replaces the colour's own opacity, so a hover of 1 is fully opaque. The background has
        // to be painted first, as it would cover the rest.
        background.setAlphaF(hover);
        painter.fillRect(row.frame, background);
    }
    paintThumb(painter, row.thumb);
    paintText(painter, row.title);
    paintText(painter, row.subtitle);
    for (const OrderBadge& badge : row.badges)
        paintBadge(painter, badge);
    paintText(painter, row.amount);
    paintText(painter, row.time);
    painter.fillRect(row.divider, Tok::rowDivider());
}

} // namespace trelbo
