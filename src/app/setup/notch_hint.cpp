/*
 * Paints a fixed picture of the island and hides it from screen readers. The constructor installs
 * the accessibility factory, fixes the size and asks for a repaint when the store signals a
 * change, because the order icon and the currency are read from the store at paint time.
 * paintEvent() uses shape() twice, for the black fill and for the outline, then draws the icon and
 * texts on top.
 */
#include "app/setup/notch_hint.h"

#include "model/money.h"
#include "platform/drawing/continuous_corners.h"
#include "store/store.h"
#include "visual/brand_mark.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace trelbo {

namespace {

// Lifts the shape's top corners clear of the rectangle: each continuous corner runs about
// 1.53 × radius along its sides.
constexpr double topReach = 2 * NotchHint::radius;

// Present to the accessibility tree only as invisible, so screen readers skip the decoration.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// The name must include the namespace, as the meta-object spells it. Null for another class leaves
// it to Qt's remaining factories.
QAccessibleInterface* hiddenFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && className == u"trelbo::NotchHint")
        return new HiddenAccessible(widget);
    return nullptr;
}

} // namespace

NotchHint::NotchHint(Store& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    // Factories are process-wide, so the static installs this one once, however many hints are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    (void)installed;
    setFixedSize(hintWidth, hintHeight);
    connect(&m_store, &Store::changed, this, qOverload<>(&QWidget::update));
}

QPainterPath NotchHint::shape(const QRectF& rect)
{
    // Raises the top by 24 (2 × 12) where a corner needs about 18, so the sides are already
    // straight when they enter `rect`.
    return continuousRoundedRect(rect.adjusted(0, -topReach, 0, 0), radius);
}

void NotchHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(shape(bounds), Qt::black);
    // A 1-point outline just inside the edge; its top edge falls outside the widget.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DS::line(), 1));
    // The pen straddles its path, so the half-point inset keeps the full stroke inside.
    painter.drawPath(shape(bounds.adjusted(0.5, 0, -0.5, -0.5)));

    const FontSpec font = Fonts::count();
    const double baseline = (bounds.height() - font.height()) / 2 + font.ascent();
    const QString icon = m_store.orderIcon();
    const QSizeF glyph = orderGlyphSize(icon, glyphSize);
    paintOrderGlyph(painter, icon, glyphSize,
                    QRectF(QPointF(padding, (bounds.height() - glyph.height()) / 2), glyph), DS::green());
    painter.setPen(DS::text());
    font.draw(painter, QPointF(padding + glyph.width() + glyphSpacing, baseline), grouped(sampleCount));

    const QString total = shortMoney(sampleAmount, m_store.currencyCode());
    painter.setPen(DS::green());
    // Right-aligned: the text starts at 196 (210 − 14) less its own width.
    font.draw(painter, QPointF(bounds.width() - padding - font.advance(total), baseline), total);
}

} // namespace trelbo
