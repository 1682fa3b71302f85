#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

namespace trelbo {

// A small indeterminate progress indicator: twelve spokes whose brightness turns once a second.
// It animates only while shown: the timer starts at its show event and stops at its hide event
// (a closed window hides its children), so nothing ticks behind a closed window.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(double diameter = 16, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_diameter;
    QColor m_color;
    QBasicTimer m_timer;
    int m_phase = 0;
};

} // namespace trelbo
