#pragma once

#include "platform/drawing/font_face.h"

#include <QColor>
#include <QLabel>

namespace trelbo {

// A plain-text label that assistive technologies read as a heading.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    HeadingLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent = nullptr);
};

} // namespace trelbo
