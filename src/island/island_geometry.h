#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace trelbo {

struct Order;

// The island's layout constants, in points.
inline constexpr QSizeF canvasSize{720, 760};  // the transparent canvas the island is drawn in
inline constexpr double idleWingWidth = 96;      // each wing beside a notch while collapsed
inline constexpr double hoverWidth = 520;        // the island and dashboard while hovered
inline constexpr double dashboardHeaderHeight = 60;
inline constexpr double statTopHeight = 152;
inline constexpr double statBottomHeight = 86;
inline constexpr double statGridHeight = 238;
inline constexpr double todaySalesHeight = 104;
inline constexpr double captionHeight = 25;
inline constexpr double rowHeight = 56;
inline constexpr double orderAmountWidth = 84;
inline constexpr double orderTimeWidth = 70;
inline constexpr double errorHeight = 40;
inline constexpr double emptyHeight = 44;
inline constexpr double footHeight = 20;

// A display's notch, or the pill that stands in for one.
struct NotchGeometry {
    double width = 0;
    double height = 0;
    bool isPill = false;

    bool operator==(const NotchGeometry&) const = default;

    // The width kept free over the camera between the wings: 0 for a pill.
    double exclusionWidth() const { return isPill ? 0 : width; }
    // 160 × 36, for every display without a notch.
    static constexpr NotchGeometry pill() { return {160, 36, true}; }
};

// The island's outline: a notch form with flared top corners, or a continuous-corner pill.
struct NotchShape {
    double ear = 0;     // the flares (notch) or the horizontal inset (pill)
    double radius = 0;  // wanted radius of the bottom corners (notch) or of all corners (pill)
    bool isPill = false;

    // The outline for a rectangle. The notch form's top edge spans the rectangle, its sides stand
    // `ear` inside, meeting both edges tangentially, and its bottom corners are quadratic curves
    // through the corner points. The ear and radius are limited so that the outline never crosses
    // itself, however small the rectangle (the ear to the height and half the width, the radius
    // to what is left); a NaN radius counts as 0. Empty for a rectangle (or pill) without area or
    // with coordinates that are not finite.
    QPainterPath path(const QRectF& rect) const;
    // The corner radius path() uses for a rectangle.
    double cornerRadius(const QRectF& rect) const;
    // The ear path() uses for a rectangle.
    double effectiveEar(const QRectF& rect) const;

    bool operator==(const NotchShape&) const = default;
};

// The last outline a drawing made, made again only when its shape or rectangle changes: a frame
// that keeps them allocates nothing for it.
class NotchOutline {
public:
    const QPainterPath& path(const NotchShape& shape, const QRectF& rect)
    {
        if (!m_made || !(shape == m_shape) || rect != m_rect) {
            m_path = shape.path(rect);
            m_shape = shape;
            m_rect = rect;
            m_made = true;
        }
        return m_path;
    }

private:
    NotchShape m_shape;
    QRectF m_rect;
    QPainterPath m_path;
    bool m_made = false;
};

// The island's clickable rectangle in canvas points; empty when nothing is clickable. Whoever
// writes it tells the reader through a callback of its own.
struct HitArea {
    QRectF rect;
};

// The height of the hover dashboard below the notch for a number of order rows (0 to 5), with or
// without the error row, the expanded statistics and the hidden-city note.
double hoverBodyHeight(int rows, bool error, bool expanded, bool cityHidden);
// The same for the latest orders as the caller read them for this render.
double hoverBodyHeight(const QList<Order>& lastFive, bool error, bool expanded, bool cityHidden);

} // namespace trelbo
