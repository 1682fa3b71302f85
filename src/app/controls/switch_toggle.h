#pragma once

#include <QAbstractButton>

namespace trelbo {

// A switch-style toggle: a capsule track (green when on) with a white knob at its end. Checkable;
// views act on clicked(bool), which only the user causes, and set the state from their model with
// signals blocked (toggled also fires on programmatic changes). Its label is its accessible name.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int trackWidth = 38;
    static constexpr int trackHeight = 22;

    explicit SwitchToggle(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {trackWidth, trackHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace trelbo
