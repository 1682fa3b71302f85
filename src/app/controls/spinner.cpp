/*
 * Shows activity as a bright spoke travelling round a ring. Each timer tick moves the phase on by
 * one spoke and requests a repaint, which works out each spoke's opacity from how far it trails
 * the phase. Hiding stops the timer but keeps the phase, so the turn resumes where it stopped.
 */
#include "app/controls/spinner.h"

#include "visual/design_tokens.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>
#include <numbers>

namespace trelbo {

namespace {

constexpr int spokes = 12;
// Integer division gives 83 ms, so a full turn takes 996 ms.
constexpr int stepMs = 1000 / spokes;

} // namespace

Spinner::Spinner(double diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter), m_color(DS::text2())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void Spinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize Spinner::sizeHint() const
{
    const int side = int(std::ceil(m_diameter));
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event)
{
    m_timer.start(stepMs, Qt::CoarseTimer, this);
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_phase = (m_phase + 1) % spokes;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // A side of 16 gives spokes from 4.32 to 7.52 off the centre, 1.6 thick; below a side of 12
    // the 1.2 minimum applies.
    const double inner = side * 0.27;
    const double outer = side * 0.47;
    const double thickness = std::max(side * 0.1, 1.2);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the phase is the brightest; those behind it fade.
        const int age = (m_phase - i + spokes) % spokes;
        QColor color = m_color;
        // Age 0 keeps the full alpha and age 11 a quarter of it.
        color.setAlphaF(float(m_color.alphaF() * (1.0 - 0.75 * age / (spokes - 1))));
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn taken off puts spoke 0 at the top, and as y grows downwards the order
        // runs clockwise.
        const double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * inner, direction * outer);
    }
}

} // namespace trelbo
