/*
 * Shows progress through a fixed list of steps as a capsule of circles and names joined by short
 * lines. One optional number drives it: stepVisual turns it into colours for each step and
 * stepLabel into the accessible name. The size depends on the step names alone, so moving to
 * another step needs no new layout.
 */
#include "app/controls/step_indicator.h"

#include "app/controls/control_accessibility.h"
#include "app/controls/control_paint.h"
#include "model/money.h"
#include "model/texts.h"
#include "platform/drawing/symbols.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr double badge = 22;
constexpr double spacing = 8;
constexpr double connectorWidth = 14;
constexpr double leadingPadding = 8;
constexpr double trailingPadding = 14;
constexpr double verticalPadding = 7;
constexpr double checkSize = 10;

// Folds negative numbers into "none", so the colours and the spoken label agree on them.
std::optional<int> effective(std::optional<int> current)
{
    if (current && *current < 0)
        return std::nullopt;
    return current;
}

QString whole(qsizetype n)
{
    return grouped(qint64(n));
}

} // namespace

StepVisual stepVisual(int index, std::optional<int> current)
{
    const std::optional<int> step = effective(current);
    if (!step)
        return {DS::surface2(), false, DS::text3(), DS::text3()};
    // With a current step of 1, step 0 gets a check, step 1 a solid circle with its number, and
    // step 2 the muted look. A current step of 3 puts all three indexes below it, so all are
    // checked.
    if (index < *step)
        return {faded(DS::green(), 0.12), true, DS::green(), DS::text2()};
    if (index == *step)
        return {DS::green(), false, DS::onGreen(), DS::text()};
    return {DS::surface2(), false, DS::text3(), DS::text3()};
}

QString stepLabel(std::optional<int> current)
{
    const std::optional<int> step = effective(current);
    const qsizetype count = qsizetype(StepIndicator::steps().size());
    if (!step)
        return texts::stepsNotStarted.toString().arg(whole(count));
    if (*step >= count)
        return texts::stepsDone.toString();
    // The earlier returns keep the step within the array here. Steps count from 0 but are spoken
    // from 1, so step 1 reads as 2 of 3. Passing the values in one arg call keeps a percent sign
    // inside one of them from being taken as a placeholder.
    return texts::stepsCurrent.toString().arg(whole(*step + 1), whole(count), StepIndicator::steps()[std::size_t(*step)]);
}

const std::array<QStringView, 3>& StepIndicator::steps()
{
    static const std::array<QStringView, 3> names{texts::stepSignIn, texts::stepConnect, texts::stepLive};
    return names;
}

StepIndicator::StepIndicator(std::optional<int> current, QWidget* parent) : QWidget(parent)
{
    installControlsAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCurrent(current);
}

void StepIndicator::setCurrent(std::optional<int> current)
{
    // Stored as given, so current() can return a negative number; the functions that read it for
    // display normalise it themselves.
    m_current = current;
    setAccessibleName(stepLabel(current));
    update();
}

QSize StepIndicator::sizeHint() const
{
    const FontSpec name = DS::label();
    double width = leadingPadding + trailingPadding;
    for (std::size_t i = 0; i < steps().size(); ++i) {
        // Connectors stand between steps, so three steps have two. The fixed widths come to 22 for
        // the ends, 60 for the connectors and 90 for the badges with their gaps: 172 plus the
        // names.
        if (i > 0)
            width += spacing + connectorWidth + spacing;
        width += badge + spacing + name.advance(steps()[i]);
    }
    return {int(std::ceil(width)), int(std::ceil(badge + 2 * verticalPadding))};
}

void StepIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    fillCapsule(painter, bounds, DS::surface());

    const FontSpec name = DS::label();
    const FontSpec number = DS::eyebrow();
    const double middle = bounds.height() / 2;
    // From here x moves by the same amounts that sizeHint adds up; a change to one must be made in
    // the other.
    double x = leadingPadding;
    for (std::size_t i = 0; i < steps().size(); ++i) {
        if (i > 0) {
            x += spacing;
            painter.fillRect(QRectF(x, middle - 0.5, connectorWidth, 1), DS::line());
            x += connectorWidth + spacing;
        }
        const StepVisual look = stepVisual(int(i), m_current);
        const QRectF circle(x, middle - badge / 2, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.circle);
        painter.drawEllipse(circle);
        if (look.check) {
            Symbols::paint(painter, u"checkmark", checkSize, QFont::Bold, circle, look.glyph);
        } else {
            const QString digits = whole(qsizetype(i) + 1);
            painter.setPen(look.glyph);
            // Centres the digits on the circle by their measured width.
            number.draw(painter, QPointF(circle.center().x() - number.advance(digits) / 2,
                                         middle - number.height() / 2 + number.ascent()), digits);
        }
        x += badge + spacing;
        painter.setPen(look.name);
        name.draw(painter, QPointF(x, middle - name.height() / 2 + name.ascent()), steps()[i]);
        x += name.advance(steps()[i]);
    }
}

} // namespace trelbo
