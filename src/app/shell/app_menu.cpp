/*
 * Builds the application menu in two steps that share nothing but a list of MenuEntry values.
 * buildMenu turns a MenuState snapshot into that list without touching a widget, and fillMenu
 * turns a list into actions and submenus inside a given QMenu. Nothing is updated in place: a
 * changed state needs a new list and another fill. A chosen action comes back through the perform
 * callback, carrying the MenuAction and data copied from its entry.
 */
#include "app/shell/app_menu.h"

#include "model/texts.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTextBoundaryFinder>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// A name as a menu title: "&" would otherwise mark a mnemonic.
QString menuText(const QString& text)
{
    // QString::replace changes the string in place, so it works on a copy: "R&D" becomes "R&&D".
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_s);
}

// The first `count` graphemes of `text`.
QString firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int kept = 0;
    // toNextBoundary gives -1 once the text is used up. With a count of 80 and five graphemes,
    // kept stops at 5 and the whole text is returned.
    while (kept < count && finder.toNextBoundary() >= 0)
        ++kept;
    // position() counts UTF-16 units, as left() does, so the cut falls exactly on the boundary
    // last reached.
    return kept < count ? text : text.left(finder.position());
}

MenuEntry item(const QString& title, MenuAction action, bool enabled = true)
{
    MenuEntry entry;
    entry.title = title;
    entry.action = action;
    entry.enabled = enabled;
    return entry;
}

// A line to read, not to choose: it is disabled and its action stays none, so addEntries connects
// nothing to it.
MenuEntry note(const QString& title, const QString& toolTip)
{
    MenuEntry entry;
    entry.title = title;
    entry.enabled = false;
    entry.toolTip = toolTip;
    return entry;
}

MenuEntry choice(const QString& title, MenuAction action, const QString& data, bool checked)
{
    MenuEntry entry = item(title, action);
    entry.data = data;
    entry.checkable = true;
    entry.checked = checked;
    // Makes addEntries put the action in the menu's group, where checking one choice unchecks the
    // others.
    entry.exclusive = true;
    return entry;
}

// The children alone make it a submenu: with an empty list addEntries treats the entry as a plain
// item without an action.
MenuEntry submenu(const QString& title, QList<MenuEntry> children)
{
    MenuEntry entry = item(title, MenuAction::none);
    entry.children = std::move(children);
    return entry;
}

QList<MenuEntry> styleEntries(const MenuState& state)
{
    QList<MenuEntry> entries;
    // The identifier travels as the entry's data, so the handler does not depend on the title
    // shown.
    for (const OrderStyle style : state.styles)
        entries.append(choice(menuText(title(style)), MenuAction::selectStyle, id(style).toString(),
                              style == state.selectedStyle));
    return entries;
}

QList<MenuEntry> displayEntries(const MenuState& state)
{
    QList<MenuEntry> entries;
    // Automatic is stored as an empty display identifier, so it is checked exactly when no display
    // has been selected.
    entries.append(choice(texts::displayAutomatic.toString(), MenuAction::selectDisplay, QString(),
                          state.selectedDisplay.isEmpty()));
    for (const IslandDisplay& display : state.displays) {
        // The escaping comes after the name is put into the built-in text, so an "&" from either
        // part is shown literally.
        const QString name = display.isBuiltIn ? texts::displayBuiltIn.arg(display.name) : display.name;
        entries.append(choice(menuText(name), MenuAction::selectDisplay, display.id,
                              state.selectedDisplay == display.id));
    }
    // The list is followed by a disabled line. When the selected identifier matches no listed
    // display, no choice carries the mark.
    if (state.missingSelection)
        entries.append(note(texts::menuDisplayDisconnected.toString(), QString()));
    return entries;
}

} // namespace

QList<MenuEntry> buildMenu(const MenuState& state)
{
    QList<MenuEntry> menu;
    menu.append(item(texts::menuOpen.arg(menuText(state.appName)), MenuAction::openControlWindow));
    // Both titles send the same action with empty data, so the handler has to know for itself
    // whether alerts are paused.
    menu.append(item((state.alertsPaused ? texts::menuResumeAlerts : texts::menuPauseAlerts).toString(),
                     MenuAction::pauseAlerts));
    menu.append(item(texts::menuIslandPreview.toString(), MenuAction::showPreview));
    menu.append(item(texts::accountOpenStoreAdmin.toString(), MenuAction::openStoreAdmin, state.canOpenStoreAdmin));
    menu.append(MenuEntry::ofKind(MenuEntry::Kind::separator));
    if (state.error) {
        // The text is cut first and escaped afterwards: a doubled "&" neither counts towards the
        // 80 graphemes nor gets split. An error of 200 graphemes shows its first 80 here and the
        // whole text in the tool tip.
        menu.append(note(texts::menuError.arg(menuText(firstGraphemes(*state.error, menuErrorLength))), *state.error));
        menu.append(MenuEntry::ofKind(MenuEntry::Kind::separator));
    }
    menu.append(item(texts::alertsTestOrder.toString(), MenuAction::testAlert));
    menu.append(item(texts::menuRefresh.toString(), MenuAction::refresh, state.canRefresh));
    menu.append(item(texts::menuOpenOrders.toString(), MenuAction::openOrders, state.canOpenOrders));
    menu.append(submenu(texts::alertsStyleTitle.toString(), styleEntries(state)));
    menu.append(submenu(texts::displayPickerTitle.toString(), displayEntries(state)));
    menu.append(item(texts::accountSetUp.toString(), MenuAction::showSetup));
    MenuEntry settings = item(texts::menuSettings.toString(), MenuAction::showSettings);
    settings.shortcut = QKeySequence(Qt::CTRL | Qt::Key_Comma);
    menu.append(settings);
    menu.append(MenuEntry::ofKind(MenuEntry::Kind::updates));
    MenuEntry help = item(texts::menuHelp.toString(), MenuAction::showHelp);
    help.shortcut = QKeySequence(Qt::CTRL | Qt::Key_Question);
    menu.append(help);
    // Only the presence of trafficNote counts here, and only with the expanded dashboard; the
    // title and tool tip are fixed texts.
    if (state.expandedDashboard && state.trafficNote) {
        menu.append(MenuEntry::ofKind(MenuEntry::Kind::separator));
        menu.append(note(texts::menuTrafficUnavailable.toString(), texts::menuTrafficTooltip.toString()));
    }
    menu.append(MenuEntry::ofKind(MenuEntry::Kind::separator));
    menu.append(item(texts::menuQuit.toString(), MenuAction::quit));
    return menu;
}

namespace {

// Tool tips take rich text when it looks like it; these are always plain.
QString plainToolTip(const QString& text)
{
    // An empty tip must stay empty: QAction then falls back to its own text, while wrapped markup
    // would count as a tip.
    if (text.isEmpty())
        return text;
    // Markup of our own makes Qt choose rich text every time, and the escaping makes "<b>" appear
    // as typed. pre-wrap keeps the line breaks of the text.
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

// Calls itself for submenus, so each level gets its own choice group: picking a style never
// unchecks a display.
void addEntries(QMenu& menu, const QList<MenuEntry>& entries,
                const std::function<void(MenuAction, const QString&)>& perform,
                const std::function<QAction*(QObject*)>& updatesItem)
{
    // Made at the first exclusive entry and owned by the menu, which is how the next fillMenu
    // finds it to delete it.
    QActionGroup* choices = nullptr;
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        if (entry.kind == MenuEntry::Kind::updates) {
            // Without a maker the entry is left out. The maker is offered the menu as parent;
            // fillMenu later deletes the action only if it took that parent.
            if (updatesItem)
                menu.addAction(updatesItem(&menu));
            continue;
        }
        // For an entry with children only the title and enabled state are used; its action, data
        // and tool tip are not.
        if (!entry.children.isEmpty()) {
            QMenu* sub = menu.addMenu(entry.title);
            // QMenu hides its actions' tool tips by default, and the setting is not inherited, so
            // each submenu needs it.
            sub->setToolTipsVisible(true);
            sub->setEnabled(entry.enabled);
            addEntries(*sub, entry.children, perform, updatesItem);
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (entry.exclusive) {
            if (choices == nullptr)
                choices = new QActionGroup(&menu);
            choices->addAction(action);
        }
        action->setToolTip(plainToolTip(entry.toolTip));
        action->setData(entry.data);
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(entry.shortcut);
            // Some platforms leave shortcuts out of context menus, so showing them is asked for
            // explicitly.
            action->setShortcutVisibleInContextMenu(true);
        }
        if (entry.action != MenuAction::none && perform) {
            // The lambda owns copies of the callback, action and data because the entry list may
            // be gone when the user clicks. With the action as context, the connection ends when
            // the action is deleted.
            QObject::connect(action, &QAction::triggered, action,
                             [perform, what = entry.action, data = entry.data] { perform(what, data); });
        }
    }
}

} // namespace

void fillMenu(QMenu& menu, const QList<MenuEntry>& entries,
              const std::function<void(MenuAction, const QString&)>& perform,
              const std::function<QAction*(QObject*)>& updatesItem)
{
    const QList<QAction*> old = menu.actions();
    for (QAction* action : old) {
        menu.removeAction(action);
        // removeAction only detaches. A submenu's own action belongs to that submenu and goes with
        // it below; an action with another owner is left alive.
        if (action->parent() == &menu)
            action->deleteLater();
    }
    // Old submenus and groups must be collected before addEntries runs, or the new ones would be
    // found and deleted too. Direct children are enough, since deeper ones go with their parents.
    const QList<QMenu*> submenus = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    for (QMenu* sub : submenus)
        sub->deleteLater();
    const QList<QActionGroup*> groups = menu.findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly);
    for (QActionGroup* group : groups)
        group->deleteLater();
    menu.setToolTipsVisible(true);
    addEntries(menu, entries, perform, updatesItem);
}

} // namespace trelbo
