#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <memory>

class QPainter;

namespace trelbo {

// A font at an exact size in device-independent pixels, with optional tabular digits and tracking.
//
// Qt 6.4 rounds pixel sizes to whole pixels, so a half size (12.5) is made at twice the size and
// drawn at half scale; its metrics are halved and its tracking doubled. Tabular digits are our own
// layout: every ASCII digit is centred in a cell as wide as the widest digit, the same for
// measuring, eliding and drawing. Sizes are whole or half pixels; anything else is taken to the
// nearest half. Measure and draw through this class; widgets take font(), whole sizes only.
// Each text is measured once and, on the painting thread (SerialPainting), shaped once: the
// frames of an animation measure and draw the same texts again and again.
class FontSpec {
public:
    FontSpec() = default;
    FontSpec(QString family, int weight, double size, bool tabular = false, double tracking = 0);

    const QString& family() const { return m_family; }
    int weight() const { return m_weight; }       // QFont::Weight value, 100 … 900
    double size() const { return m_size; }        // pixels
    bool tabular() const { return m_tabular; }
    double tracking() const { return m_tracking; } // extra pixels after every character

    bool operator==(const FontSpec& other) const;

    double ascent() const;
    double descent() const;
    double height() const { return ascent() + descent(); }
    // The advance width of the text, tracking included.
    double advance(QStringView text) const;
    // The text cut at the end with "…" so that it fits in `width`; the text itself when it fits.
    QString elided(const QString& text, double width) const;
    // Draws plain text with the left end of its baseline at `origin`, in the painter's pen colour.
    void draw(QPainter& painter, QPointF origin, QStringView text) const;

    // The font for widgets and style sheets: the face at the nearest whole pixel size.
    QFont font() const;

private:
    struct Resolved;
    Resolved& resolved() const;

    QString m_family;
    int m_weight = QFont::Normal;
    double m_size = 13;
    bool m_tabular = false;
    double m_tracking = 0;
    mutable std::shared_ptr<Resolved> m_resolved;
};

} // namespace trelbo
