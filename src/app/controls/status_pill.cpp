/*
 * Paints a capsule with a dot and a label, sized to fit its text. The kind selects the colours and
 * the label decides the width, so the two setters differ in what they refresh. Measuring and
 * painting share the same padding constants and font, and must change together.
 */
#include "app/controls/status_pill.h"

#include "app/controls/control_accessibility.h"
#include "app/controls/control_paint.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr double dot = 7;
constexpr double spacing = 6;
constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 4;

FontSpec labelFont()
{
    return inter(12, InterWeight::medium);
}

} // namespace

StatusPill::Look StatusPill::lookFor(Kind kind)
{
    switch (kind) {
    case Kind::live: return {DS::green(), faded(DS::green(), 0.12)};
    case Kind::neutral: return {DS::text2(), DS::surface2()};
    case Kind::warning: return {DS::amber(), faded(DS::amber(), 0.12)};
    case Kind::error: return {DS::red(), faded(DS::red(), 0.12)};
    }
    // Reached only by a value outside the enumeration.
    return lookFor(Kind::neutral);
}

StatusPill::StatusPill(Kind kind, const QString& label, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    installControlsAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Going through the setter also gives the widget its accessible name.
    setLabel(label);
}

void StatusPill::setKind(Kind kind)
{
    m_kind = kind;
    // The kind affects colours alone, so a repaint is enough.
    update();
}

void StatusPill::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    // The size policy is fixed, so the layout must be told to read the new size hint.
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const FontSpec font = labelFont();
    // The fixed parts add up to 33, so a label 40 wide asks for 73. Rounding up leaves painting at
    // least the room the whole label needs.
    const double width = horizontalPadding + dot + spacing + font.advance(m_label) + horizontalPadding;
    const double height = verticalPadding + std::max(dot, font.height()) + verticalPadding;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    const Look look = lookFor(m_kind);
    const FontSpec font = labelFont();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    fillCapsule(painter, bounds, look.fill);
    const double middle = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.tint);
    painter.drawEllipse(QRectF(horizontalPadding, middle - dot / 2, dot, dot));
    painter.setPen(look.tint);
    const double left = horizontalPadding + dot + spacing;
    // Cuts the label only when the pill is narrower than its size hint.
    const QString label = font.elided(m_label, bounds.width() - left - horizontalPadding);
    font.draw(painter, QPointF(left, middle - font.height() / 2 + font.ascent()), label);
}

} // namespace trelbo
