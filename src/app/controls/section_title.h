#pragma once

#include "app/controls/heading_label.h"

namespace trelbo {

// A block's title: Inter 16 bold in the primary text colour, read as a heading.
class SectionTitle : public HeadingLabel {
    Q_OBJECT
public:
    explicit SectionTitle(const QString& text, QWidget* parent = nullptr);
};

} // namespace trelbo
