#pragma once

#include "platform/drawing/font_face.h"
#include "platform/layers/layer.h"

namespace trelbo {

// One line of plain text at the top of the bounds (baseline = top + ascent), aligned left, centred
// or right, never wrapped, clipped to the bounds; with end truncation a text wider than the
// bounds ends in "…".
class TextLayer : public Layer {
public:
    const QString& string() const { return m_string; }
    void setString(const QString& string);
    const FontSpec& font() const { return m_font; }
    void setFont(const FontSpec& font);
    const QColor& foregroundColor() const { return m_color; }
    void setForegroundColor(const QColor& color);
    // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool truncatesEnd() const { return m_truncatesEnd; }
    void setTruncatesEnd(bool truncates);

    // The text as drawn: the string, or its truncated form.
    QString displayedString() const;

protected:
    void paintContent(QPainter& painter) const override;
    QRectF contentRect() const override;
    int contentParts() const override;

private:
    QString m_string;
    FontSpec m_font;
    QColor m_color{Qt::white};
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_truncatesEnd = false;

    struct Shown {
        QString text;
        double advance = 0;
        double width = -1;  // the bounds' width it was made for; −1: not made
    };
    const Shown& shown() const;
    // What is shown must be measured again.
    void textChanged();
    mutable Shown m_shown;
};

} // namespace trelbo
