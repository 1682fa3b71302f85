/*
 * Supplies Qt with accessibility interfaces for the window controls. Once
 * installControlsAccessibility has registered controlsFactory, Qt asks it for an interface by
 * class name; it answers with a heading or a childless single element, and with null for other
 * classes, which leaves them to Qt's remaining factories.
 */
#include "app/controls/control_accessibility.h"

#include "app/controls/text_block.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace trelbo {

namespace {

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        // A name set on the widget wins; without one the heading is read by its visible label
        // text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// One element: assistive technologies read its name and never walk into its parts.
class SingleElementAccessible final : public QAccessibleWidget {
public:
    explicit SingleElementAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QAccessible::Role role() const override
    {
        // Looked up on each query, so a text block whose status line mark changes later is
        // reported in its new role.
        const auto* block = qobject_cast<const TextBlock*>(widget());
        return block && block->statusLine() ? QAccessible::StatusBar : QAccessibleWidget::role();
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* controlsFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Qt tries class names from the most derived upwards, so a subclass of HeadingLabel is caught
    // at its base.
    if (className == u"trelbo::HeadingLabel")
        return new HeadingAccessible(widget);
    if (className == u"trelbo::StatusPill" || className == u"trelbo::Notice" || className == u"trelbo::StepIndicator"
        || className == u"trelbo::TextBlock")
        return new SingleElementAccessible(widget);
    return nullptr;
}

} // namespace

void installControlsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace trelbo
