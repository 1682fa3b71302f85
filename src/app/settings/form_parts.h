#pragma once

#include "app/controls/menu_picker.h"
#include "visual/design_tokens.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

// Small pieces the settings panes share.
namespace trelbo {

// A label of plain text in `font` and `color`; text from users and the service never becomes
// markup.
inline QLabel* plainLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    label->setPalette(colors);
    label->setText(text);
    return label;
}

// A wrapping plain label as wide as it is given.
inline QLabel* wrappingLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// A menu picker: the controls' width, read aloud by `name`.
inline QComboBox* menuPicker(const QString& name, QWidget* parent)
{
    auto* picker = new MenuPicker(name, parent);
    picker->setFixedWidth(int(DS::controlWidth));
    return picker;
}

// Selects the entry whose data is `tag`, without signals.
inline void selectTag(QComboBox& picker, const QVariant& tag)
{
    const QSignalBlocker quiet(&picker);
    picker.setCurrentIndex(picker.findData(tag));
}

} // namespace trelbo
