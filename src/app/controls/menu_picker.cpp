/*
 * Paints a combo box in the program's own style and describes it to assistive technology through
 * three levels of accessible interfaces: the picker, one list below it, and one item per entry.
 * The list and items are created on first request and registered with Qt's accessibility cache,
 * which hands out ids; each level stores the ids of the level below and deletes them in its
 * destructor. Names and selection are read live from the picker, so nothing needs syncing when
 * entries change. A change of the current index triggers announceChoice(), which sends the events
 * that make a reader ask again.
 */
#include "app/controls/menu_picker.h"

#include "app/controls/control_paint.h"
#include "app/controls/trelbo_button.h"
#include "visual/design_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace trelbo {

namespace {

// The picker's entries as a screen reader finds them while the menu is closed, as a combo box's:
// a list named like the picker, an item for each entry, the chosen one selected. They stand for
// no object of their own, so the accessibility cache keeps them under ids, each list owning its
// items' and the picker's interface owning its list's.
class EntryAccessible final : public QAccessibleInterface {
public:
    EntryAccessible(MenuPicker* picker, int row) : m_picker(picker), m_row(row) {}

    // An item can outlast its entry: when the picker shrinks from five entries to three, the items
    // of rows 3 and 4 stay registered but report themselves invalid.
    bool isValid() const override { return m_picker && m_row < m_picker->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_picker ? m_picker->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? m_picker->itemText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true; // the menu is closed
        state.selectable = true;
        state.selected = isValid() && m_picker->currentIndex() == m_row;
        return state;
    }

private:
    // A QPointer becomes null when the picker is destroyed, which the checks in these methods rely
    // on.
    QPointer<MenuPicker> m_picker;
    int m_row;
};

class EntryListAccessible final : public QAccessibleInterface {
public:
    explicit EntryListAccessible(MenuPicker* picker) : m_picker(picker) {}
    ~EntryListAccessible() override
    {
        // Deleting by id removes the item from Qt's cache and destroys it; a plain delete would
        // leave the cache with a dangling pointer.
        for (const QAccessible::Id id : std::as_const(m_entries))
            QAccessible::deleteAccessibleInterface(id);
    }
    // A copy would hold the same ids and delete them a second time.
    EntryListAccessible(const EntryListAccessible&) = delete;
    EntryListAccessible& operator=(const EntryListAccessible&) = delete;

    bool isValid() const override { return !m_picker.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_picker ? m_picker->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_picker.data()); }
    QAccessibleInterface* child(int index) const override { return entry(index); }
    int childCount() const override { return m_picker ? m_picker->count() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares against the items handed out so far, so looking up a child creates none; an
        // interface that is not one of them gives -1.
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && m_picker ? m_picker->accessibleName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true; // the menu is closed
        state.readOnly = true;
        return state;
    }

    // The rows whose items a reader has been given so far.
    QList<int> rowsGiven() const { return m_entries.keys(); }

    // The item of entry `row`, made on first use; none past the last entry.
    EntryAccessible* entry(int row) const
    {
        if (!m_picker || row < 0 || row >= m_picker->count())
            return nullptr;
        // operator[] inserts 0 for a row seen for the first time, and 0 marks an item not yet
        // registered. The map is mutable because child() is const yet may have to create the item.
        QAccessible::Id& id = m_entries[row];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new EntryAccessible(m_picker, row));
        // The cast holds because only EntryAccessible objects are registered under the ids in this
        // map.
        return static_cast<EntryAccessible*>(QAccessible::accessibleInterface(id));
    }

private:
    QPointer<MenuPicker> m_picker;
    mutable QHash<int, QAccessible::Id> m_entries;
};

QAccessibleInterface* EntryAccessible::parent() const
{
    // Goes through the picker's registered interface, so the parent is the same list object that a
    // reader reaches from above.
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(m_picker.data());
    return picker ? picker->child(0) : nullptr;
}

// The picker as a screen reader reads it: a combo box named by what it picks, the chosen entry
// its value and its description (read after its name and role), and the list of its entries as
// its one part; it opens its list on "press".
class PickerAccessible final : public QAccessibleWidget {
public:
    explicit PickerAccessible(MenuPicker* picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}
    ~PickerAccessible() override
    {
        // Id 0 means the list was never requested. Deleting the list also deletes its items
        // through its destructor.
        if (m_list != 0)
            QAccessible::deleteAccessibleInterface(m_list);
    }
    PickerAccessible(const PickerAccessible&) = delete;
    PickerAccessible& operator=(const PickerAccessible&) = delete;

    QString text(QAccessible::Text kind) const override
    {
        const auto* picker = static_cast<const MenuPicker*>(widget());
        if (kind == QAccessible::Name)
            return picker->accessibleName();
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return picker->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // Both actions open the popup, so a reader that knows just one of them can still use the
        // picker.
        if (action == showMenuAction() || action == pressAction())
            static_cast<MenuPicker*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? list() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The null check comes first so that a null child gives -1 and does not cause the list to
        // be created.
        return child != nullptr && child == list() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    EntryListAccessible* list() const
    {
        // Created late, so a picker whose children are never asked for registers no list.
        if (m_list == 0)
            m_list = QAccessible::registerAccessibleInterface(new EntryListAccessible(static_cast<MenuPicker*>(widget())));
        return static_cast<EntryListAccessible*>(QAccessible::accessibleInterface(m_list));
    }

private:
    mutable QAccessible::Id m_list = 0;
};

// Qt calls this with an object's class name and then those of its base classes; returning null
// lets other factories or a base class supply the interface. The literal must match the
// meta-object's name, namespace included, or the picker falls back to Qt's own interface.
QAccessibleInterface* pickerFactory(const QString& className, QObject* object)
{
    if (className == u"trelbo::MenuPicker")
        return new PickerAccessible(static_cast<MenuPicker*>(object));
    return nullptr;
}

// Tells assistive technology that the chosen entry changed: the picker's description, and each
// entry's selection, the new choice's and that of every entry a reader may have taken as chosen.
void announceChoice(MenuPicker* picker)
{
    // Without an active assistive technology nothing listens, and the code below would create
    // interfaces for no one.
    if (!QAccessible::isActive())
        return;
    auto* accessible = dynamic_cast<PickerAccessible*>(QAccessible::queryAccessibleInterface(picker));
    if (!accessible)
        return;
    QAccessibleEvent description(picker, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    EntryListAccessible* list = accessible->list();
    // If a reader was given rows 0 and 2 and the choice moves from 0 to 3, the events go to 0, 2
    // and 3. Row 0 needs one to be heard as no longer selected.
    QList<int> rows = list->rowsGiven();
    if (!rows.contains(picker->currentIndex()))
        rows.append(picker->currentIndex());
    for (const int row : std::as_const(rows)) {
        // entry() gives null for index -1, when nothing is chosen, and for rows that have since
        // been removed, so those are skipped.
        if (QAccessibleInterface* entry = list->entry(row)) {
            // The event is built from the interface because an item has no QObject to name as its
            // source.
            QAccessibleEvent selection(entry, QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
        }
    }
}

} // namespace

MenuPicker::MenuPicker(const QString& name, QWidget* parent) : QComboBox(parent)
{
    // A function-local static runs its initializer once per process, so the factory is installed
    // by the first picker and not again by later ones.
    static const bool installed = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(name);
    setFont(DS::body().font());
    setFocusPolicy(Qt::StrongFocus);
    // currentIndexChanged also fires when code changes the index, so those changes are announced
    // too.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { announceChoice(this); });
}

// A fixed size, so the width does not depend on the length of the entries; paintEvent() elides
// what does not fit.
QSize MenuPicker::sizeHint() const
{
    return {int(DS::controlWidth), height};
}

QSize MenuPicker::minimumSizeHint() const
{
    // Room for the chevron and the padding on both sides without text: 2 * 12 + 8 = 32 wide.
    return {int(2 * padding + chevronWidth), height};
}

void MenuPicker::focusInEvent(QFocusEvent* event)
{
    // The focus reason is available only in this event, so it is stored for paintEvent(), where
    // hasFocus() alone cannot tell a click from the Tab key.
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
    // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp. At
    // height 32 the bounds run from 0.5 to 31.5, so the middle is 16.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(bounds, std::min(DS::radiusControl, bounds.height() / 2));
    painter.fillPath(shape, DS::surface2());
    painter.setPen(QPen(DS::line(), 1));
    painter.drawPath(shape);
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(faded(Qt::white, 0.6), 1.5));
        // Inset by 1 with a radius smaller by 1, so the ring's corners stay parallel to the
        // outline's.
        painter.drawPath(continuousRoundedRect(bounds.adjusted(1, 1, -1, -1),
                                               std::min(DS::radiusControl - 1, bounds.height() / 2 - 1)));
    }

    // The up-and-down chevron, as a pop-up menu's.
    const double middle = bounds.center().y();
    // At width 200, right is 187.5 and the chevron starts at 179.5; with the middle at 16 its tips
    // are at 10 and 22.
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
    // Takes off the chevron, a gap before it and the left padding. At width 200 that leaves 155.5,
    // so text from 12 ends by 167.5, 12 short of the chevron.
    const double room = right - chevronWidth - padding - padding;
    painter.setPen(DS::text());
    // Text is drawn from its baseline: half the line height up from the middle gives the top of
    // the line, and the ascent leads down to the baseline.
    face.draw(painter, QPointF(padding, middle - face.height() / 2 + face.ascent()), face.elided(currentText(), room));
}

} // namespace trelbo
