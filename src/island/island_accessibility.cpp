/*
 * Exposes the painted island to assistive technology through Qt's accessibility API. A flat list
 * of elements is built from the inputs and the laid-out model, the wings' texts first and the
 * dashboard's after them. The host's interface presents one child interface per list index, ahead
 * of its real child widgets. Those children keep only a guarded host pointer and an index, and
 * look their element up again on every query, so one interface describes whatever the list now has
 * at that place. The factory has to be installed before Qt first looks up a host's interface,
 * since Qt caches the one it creates.
 */
#include "island/island_accessibility.h"

#include "island/island_host.h"
#include "island/island_model.h"
#include "model/texts.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// Texts read as one element, in order, the empty ones left out.
QString joined(std::initializer_list<QString> parts)
{
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(u", "_s);
}

// The first match wins. With the default empty id only regions without an order id match, so a
// row's region is found only when its own id is passed. The result is a copy and does not point
// into the model's vector.
std::optional<HotRegion> regionFor(const IslandModel& model, HotRegion::Action action, const QString& orderId = {})
{
    for (const HotRegion& region : model.hotRegions) {
        if (region.action == action && region.orderId == orderId)
            return region;
    }
    return std::nullopt;
}

// Empty names are dropped here, so callers can pass optional texts unchecked; the elements that
// follow then take lower indexes.
void addText(std::vector<IslandElement>& elements, const QString& name, const QRectF& rect)
{
    if (!name.isEmpty())
        elements.push_back({QAccessible::StaticText, name, rect, std::nullopt});
}

// Without a hot region nothing is added, so a button that could not be pressed is not announced.
void addButton(std::vector<IslandElement>& elements, const QString& name, const std::optional<HotRegion>& region)
{
    if (region)
        elements.push_back({QAccessible::Button, name, region->rect, region});
}

void addDashboard(std::vector<IslandElement>& elements, const IslandInputs& in, const IslandModel& model)
{
    // Needs a laid-out dashboard; islandElements checks for one before calling.
    const DashboardModel& d = *model.dashboard;
    if (d.error && in.error)
        addText(elements, *in.error, d.error->box);

    const DashboardHeader& header = d.header;
    addText(elements, header.title.text, header.title.frame);
    addText(elements, header.updated.text, header.updated.frame);
    if (header.openOrders)
        addButton(elements, header.openOrders->text, regionFor(model, HotRegion::Action::openOrders));
    addButton(elements, texts::settings.toString(), regionFor(model, HotRegion::Action::openSettings));
    QString finding;
    QRectF findingRect;
    // The finding is painted in pieces but read as one sentence: the spans are appended with
    // nothing between them, and the frame is the union of the laid-out pieces. Starting from a
    // null rectangle is fine, as united() then returns the other one; pieces at x 10 to 40 and 40
    // to 90 give 10 to 90.
    for (const Span& span : dashboardFinding(in))
        finding += span.text;
    for (const TextRun& piece : header.finding)
        findingRect = findingRect.united(piece.frame);
    addText(elements, finding, findingRect);

    if (d.sales)
        addText(elements, joined({todaySalesLabel(in), d.sales->amount.text}), d.sales->card);
    if (d.grid) {
        for (const StatCard& card : d.grid->cards) {
            addText(elements, card.title.text, card.title.frame);
            addText(elements, card.value.text, card.value.frame);
            // Without a comparison text the second part is empty and joined() leaves it out, so no
            // stray comma is read.
            addText(elements, joined({card.change.text.text, card.versus ? card.versus->text : QString()}),
                    card.changeLine);
        }
    }

    addText(elements, texts::latestOrders.toString(), d.caption.title.frame);
    addText(elements, texts::columnTotal.toString(), d.caption.total.frame);
    addText(elements, texts::columnWhen.toString(), d.caption.when.frame);
    if (d.empty)
        addText(elements, d.empty->text, d.empty->frame);
    for (const CompactOrderRow& row : d.rows)
        addText(elements, joined({row.title.text, row.amount.text, row.when.text}), row.frame);
    for (const RichOrderRow& row : d.richRows) {
        // Badges are joined on their own first; a row with none yields an empty string, which the
        // outer joined() skips.
        QStringList badges;
        for (const OrderBadge& badge : row.badges)
            badges.append(badge.text.text);
        // The region is looked up by this row's order id. A row that has no such region gets no
        // element at all.
        addButton(elements,
                  joined({row.title.text, row.subtitle.text, badges.join(u", "_s), row.amount.text, row.time.text}),
                  regionFor(model, HotRegion::Action::openOrder, row.orderId));
    }

    if (d.footer.link.isEmpty())
        addText(elements, d.footer.text.text, d.footer.text.frame);
    else
        addButton(elements, d.footer.text.text, regionFor(model, HotRegion::Action::openOrders));
    if (d.cityNote)
        addText(elements, d.cityNote->text, d.cityNote->frame);
}

// One element of an island host: read from the host's current model each time, valid while the
// model has an element at its index.
class IslandElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    IslandElementAccessible(IslandHost* host, int index) : m_host(host), m_index(index) {}

    bool isValid() const override { return element() != nullptr; }
    QObject* object() const override { return nullptr; }
    // The native window belongs to the top-level widget, so the host's own window() is asked for
    // it.
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const IslandElement* e = element();
        return e && kind == QAccessible::Name ? e->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const IslandElement* e = element();
        if (!e)
            return {};
        // The element's rectangle is in canvas points: toWidget converts it to widget coordinates,
        // then only the corner is moved to the screen, as the translation leaves the size
        // unchanged.
        const QRect local = m_host->toWidget(e->rect);
        return QRect(m_host->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        const IslandElement* e = element();
        return e ? e->role : QAccessible::NoRole;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Visibility follows the host alone; whether the index still has an element is isValid's
        // answer.
        state.invisible = !m_host || !m_host->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        const IslandElement* e = element();
        // The action interface is offered only while the element has a hot region. The cast is
        // needed because that interface is the second base class: a plain `this` turned into void*
        // would carry the wrong address.
        if (type == QAccessible::ActionInterface && e && e->button)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const IslandElement* e = element();
        return e && e->button ? QStringList{pressAction()} : QStringList();
    }

    void doAction(const QString& action) override
    {
        // The element is looked up afresh, since the list may have changed after the client read
        // the action names; if the index now has a plain text, nothing happens.
        const IslandElement* e = element();
        if (e && e->button && action == pressAction())
            m_host->view().activate(*e->button);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Null once the host is gone or the list has become too short: with 5 elements, index 5 gives
    // null. The pointer leads into the host's own vector, so use it at once and do not store it.
    const IslandElement* element() const
    {
        if (!m_host)
            return nullptr;
        const std::vector<IslandElement>& elements = m_host->accessibleElements();
        return m_index < int(elements.size()) ? &elements[std::size_t(m_index)] : nullptr;
    }

    // Becomes null when the host is destroyed, which the methods check before using it.
    QPointer<IslandHost> m_host;
    int m_index;
};

// The host: named with the island's summary; its elements, then its child widgets.
class IslandHostAccessible final : public QAccessibleWidget {
public:
    explicit IslandHostAccessible(IslandHost* host) : QAccessibleWidget(host, QAccessible::Grouping) {}

    ~IslandHostAccessible() override
    {
        // Registering handed the element interfaces to Qt's cache, so they are deleted through
        // their ids and not with delete.
        for (const QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return elementCount() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < elementCount())
            return elementAt(index);
        // Widget children are numbered after the elements: with 7 elements, index 9 is widget
        // child 2.
        return QAccessibleWidget::child(index - elementCount());
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only interfaces already made can match. m_ids does not shrink with the list, so the
        // second bound leaves out stale ones: with 10 ids and 4 elements, only the first 4 are
        // compared.
        for (std::size_t i = 0; i < m_ids.size() && int(i) < elementCount(); ++i) {
            if (QAccessible::accessibleInterface(m_ids[i]) == child)
                return int(i);
        }
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : elementCount() + widgetIndex;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Searched backwards so that child widgets, which lie on top of the painted island, win
        // over elements, and later elements over earlier ones.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* candidate = child(i);
            if (candidate && !candidate->state().invisible && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

private:
    IslandHost* host() const { return static_cast<IslandHost*>(widget()); }
    int elementCount() const { return int(host()->accessibleElements().size()); }

    QAccessibleInterface* elementAt(int index) const
    {
        // Fills every place up to the index, so that a position in m_ids equals the element index.
        // Asking for index 3 first makes interfaces 0 to 3.
        while (int(m_ids.size()) <= index) {
            auto* element = new IslandElementAccessible(host(), int(m_ids.size()));
            m_ids.push_back(QAccessible::registerAccessibleInterface(element));
        }
        return QAccessible::accessibleInterface(m_ids[std::size_t(index)]);
    }

    // Mutable because the const child lookups fill it; it only grows until the destructor.
    mutable std::vector<QAccessible::Id> m_ids;  // one interface per index, made when first asked for
};

QAccessibleInterface* islandFactory(const QString& className, QObject* object)
{
    // Qt tries the factory with the class name and then its base classes' names; null lets it go
    // on. The name must stay the fully qualified one, and this match is what justifies the cast.
    if (className == u"trelbo::IslandHost")
        return new IslandHostAccessible(static_cast<IslandHost*>(object));
    return nullptr;
}

} // namespace

std::vector<IslandElement> islandElements(const IslandInputs& in, const IslandModel& model)
{
    std::vector<IslandElement> elements;
    // During an alert the island offers no elements, leaving the host with just its child widgets.
    if (model.alertActive)
        return elements;
    // The width as scaled: an advance of 50 at scale 1.2 takes 60. The wings are placed from it.
    const double totalWidth = model.totalFont.advance(model.total) * model.totalScale;
    const WingLayout wings = model.wingsAt(model.idleSize.width(), model.leftContentWidth, totalWidth);
    addText(elements, in.countText, wings.count);
    if (model.unit)
        addText(elements, model.unit->text, QRectF(wings.unit.x(), 0, model.unit->width(), model.notch.height));
    // The total as it rolls: one element, its characters never read one by one.
    addText(elements, model.hovered ? in.totalFull : in.totalShort, wings.total);
    if (model.dashboard)
        addDashboard(elements, in, model);
    return elements;
}

void installIslandAccessibility()
{
    // A static local is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(islandFactory);
        return true;
    }();
    (void)installed;
}

} // namespace trelbo
