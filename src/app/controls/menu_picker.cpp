#include "app/controls/menu_picker.h"

#include "app/controls/control_paint.h"
#include "app/controls/trelbo_button.h"
#include "visual/design_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace trelbo {

namespace {

// The picker as a screen reader reads it: a combo box named by what it picks, valued by the
// chosen entry; it opens its list on "press".
class PickerAccessible final : public QAccessibleWidget {
public:
    explicit PickerAccessible(MenuPicker* picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* picker = static_cast<const MenuPicker*>(widget());
        if (kind == QAccessible::Name)
            return picker->accessibleName();
        if (kind == QAccessible::Value)
            return picker->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            static_cast<MenuPicker*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // The list is the platform's popup, reached while it is open.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* pickerFactory(const QString& className, QObject* object)
{
    if (className == u"trelbo::MenuPicker")
        return new PickerAccessible(static_cast<MenuPicker*>(object));
    return nullptr;
}

} // namespace

MenuPicker::MenuPicker(const QString& name, QWidget* parent) : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(name);
    setFont(DS::body().font());
    setFocusPolicy(Qt::StrongFocus);
}

QSize MenuPicker::sizeHint() const
{
    return {int(DS::controlWidth), height};
}

QSize MenuPicker::minimumSizeHint() const
{
    return {int(2 * padding + chevronWidth), height};
}

void MenuPicker::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = byKeyboard(event->reason());
    QComboBox::focusInEvent(event);
}

void MenuPicker::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QComboBox::focusOutEvent(event);
}

void MenuPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(TrelboButton::disabledOpacity);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(bounds, std::min(DS::radiusControl, bounds.height() / 2));
    painter.fillPath(shape, DS::surface2());
    painter.setPen(QPen(DS::line(), 1));
    painter.drawPath(shape);
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(faded(Qt::white, 0.6), 1.5));
        painter.drawPath(continuousRoundedRect(bounds.adjusted(1, 1, -1, -1),
                                               std::min(DS::radiusControl - 1, bounds.height() / 2 - 1)));
    }

    // The up-and-down chevron, as a pop-up menu's.
    const double middle = bounds.center().y();
    const double right = bounds.right() - padding;
    const double half = chevronWidth / 2;
    QPainterPath chevron;
    chevron.moveTo(right - chevronWidth, middle - 2);
    chevron.lineTo(right - half, middle - 2 - half);
    chevron.lineTo(right, middle - 2);
    chevron.moveTo(right - chevronWidth, middle + 2);
    chevron.lineTo(right - half, middle + 2 + half);
    chevron.lineTo(right, middle + 2);
    painter.setPen(QPen(DS::text2(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    const FontSpec face = DS::body();
    const double room = right - chevronWidth - padding - padding;
    painter.setPen(DS::text());
    face.draw(painter, QPointF(padding, middle - face.height() / 2 + face.ascent()), face.elided(currentText(), room));
}

} // namespace trelbo
