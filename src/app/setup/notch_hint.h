#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

namespace trelbo {

class Store;

// A drawn sample of the island, hung from the top of the setup guide's welcome page: a black
// shape with square top corners and rounded bottom ones, outlined on its sides and bottom only,
// holding the user's order icon and "6" on the left and a day total on the right in the accent
// colour. A fixed sample in the user's icon and currency, never live figures. Not read by
// assistive technologies.
class NotchHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int hintWidth = 210;
    static constexpr int hintHeight = 30;
    static constexpr double radius = 12;
    static constexpr double padding = 14;
    static constexpr double glyphSize = 13;
    static constexpr double glyphSpacing = 6;
    static constexpr qint64 sampleCount = 6;
    static constexpr double sampleAmount = 2068;

    explicit NotchHint(Store& store, QWidget* parent = nullptr);

    // The shape within `rect`: square top corners, continuous bottom corners of `radius`. Its top
    // edge lies far above `rect`, outside the widget, so only the sides and bottom are drawn.
    static QPainterPath shape(const QRectF& rect);

    QSize sizeHint() const override { return {hintWidth, hintHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Store& m_store;
};

} // namespace trelbo
