/*
 * Draws a separator by filling its entire one-unit-high rectangle, so the layout decides only how
 * long it is.
 */
#include "app/controls/settings_divider.h"

#include "visual/design_tokens.h"

#include <QPainter>

namespace trelbo {

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DS::line());
}

} // namespace trelbo
