/*
 * Builds a plain-text label with a given font and color; the color goes into the palette's
 * WindowText role, which QLabel uses for its text.
 */
#include "app/controls/heading_label.h"

#include "app/controls/control_accessibility.h"

namespace trelbo {

HeadingLabel::HeadingLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent)
    : QLabel(parent)
{
    installControlsAccessibility();
    setTextFormat(Qt::PlainText);
    setFont(font.font());
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
    setText(text);
}

} // namespace trelbo
