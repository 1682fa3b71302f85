#pragma once

#include <QComboBox>
#include <QString>

namespace trelbo {

// A menu picker drawn with the windows' design tokens, like the buttons and cards around it: a
// rounded control (DS::radiusControl) filled DS::surface2 with a DS::line hairline, the chosen
// entry in DS::body and DS::text, an up-and-down chevron at the trailing edge, and the buttons'
// ring while it has the keyboard focus; disabled at the buttons' opacity. Its list is the
// platform's. Read aloud by what it picks (its accessible name, the label beside it) with the
// chosen entry as its value and description, its entries a list with the chosen one selected,
// a new choice announced; Qt would name it by the chosen entry on Linux.
class MenuPicker : public QComboBox {
    Q_OBJECT
public:
    static constexpr int height = 32;
    static constexpr double padding = 12;
    static constexpr double chevronWidth = 8;

    // `name`: what the picker picks, as its label reads.
    explicit MenuPicker(const QString& name, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace trelbo
