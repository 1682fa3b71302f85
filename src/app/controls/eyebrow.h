#pragma once

#include <QLabel>

namespace trelbo {

// A small upper-case caption over a block: the monospaced eyebrow font, tracking 1.3, secondary
// colour. The text is upper-cased without regard to the locale.
class Eyebrow : public QLabel {
    Q_OBJECT
public:
    explicit Eyebrow(const QString& text, QWidget* parent = nullptr);

    // Upper-cases and shows `text` (hides QLabel::setText).
    void setText(const QString& text);
};

} // namespace trelbo
