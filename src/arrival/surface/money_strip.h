#pragma once

#include "platform/drawing/font_face.h"

#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace trelbo {

class Layer;

// The right wing's day total during an alert: the old total until the tick, then one column per
// character of the new total, where changed digits roll up through the digits between (or slide
// in) and the rest simply show.
//
// A column is a cell one character wide and one row (18 points) high that clips to itself; it
// holds its rows stacked downwards. A rolling column keeps its cell in place and scrolls its rows
// up inside it until the last row, the new digit, fills the cell; a sliding column moves up into
// place with its one row.
class MoneyStrip {
public:
    static constexpr double rowHeight = 18;

    struct Column {
        std::shared_ptr<Layer> layer;
        int steps;  // rows it rolls through; 0 changes without rolling, −1 does not change
        int place;  // counted from the right, 0 for the last character
    };

    // Rows and the old text are drawn in `color` until setColor() says otherwise.
    explicit MoneyStrip(const QColor& color);

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::vector<Column>& columns() const { return m_columns; }
    const QString& oldText() const { return m_old; }
    const QString& newText() const { return m_new; }
    double oldWidth() const { return m_oldWidth; }
    double newWidth() const { return m_newWidth; }
    // The width shown: the old text's before the tick, the columns' after it.
    double width() const { return m_width; }
    const FontSpec& font() const { return m_font; }

    // Builds the columns turning `old` into `now`. Characters are what a reader counts as one
    // (a flag is one); a digit changes only into another digit, and only when both totals have as
    // many characters. With `roll` (and not `reduced`) a changed digit rolls through every digit
    // from the old one up to the new one, wrapping after 9; reduced, nothing moves.
    void configure(const QString& old, const QString& now, bool roll, bool reduced);

    // Shows the strip `sinceTick` seconds after the total ticked over: before it (negative) the
    // old text alone, from it on (0 included) the columns, moving.
    void render(double sinceTick);

    // Recolours every text of the strip, unless `color` is the one last applied.
    void setColor(const QColor& color);

private:
    std::shared_ptr<Layer> m_layer;
    std::vector<Column> m_columns;
    QString m_old;
    QString m_new;
    bool m_roll = false;
    bool m_reduced = false;
    std::optional<QColor> m_lastColor;
    double m_oldWidth = 0;
    double m_newWidth = 0;
    double m_width = 0;
    FontSpec m_font;
    QColor m_color;
};

} // namespace trelbo
