/*
 * Styles a caption label once, in its constructor, and upper-cases text given to its own setText;
 * a call through a QLabel pointer bypasses that, as QLabel::setText is not virtual.
 */
#include "app/controls/eyebrow.h"

#include "visual/design_tokens.h"

namespace trelbo {

namespace {

constexpr double tracking = 1.3;

} // namespace

Eyebrow::Eyebrow(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    const FontSpec face = DS::eyebrow();
    // The token's face, rebuilt only to add the tracking.
    setFont(FontSpec(face.family(), face.weight(), face.size(), face.tabular(), tracking).font());
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, DS::text2());
    setPalette(colors);
    setText(text);
}

void Eyebrow::setText(const QString& text)
{
    // QString::toUpper follows Unicode's default mapping, never the locale's.
    QLabel::setText(text.toUpper());
}

} // namespace trelbo
