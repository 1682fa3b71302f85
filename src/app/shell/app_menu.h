#pragma once

#include "island/island_display.h"
#include "model/order_style.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QObject;

namespace trelbo {

// What a menu entry does when chosen.
enum class MenuAction {
    none,
    openControlWindow,
    pauseAlerts,
    showPreview,
    openStoreAdmin,
    testAlert,
    refresh,
    openOrders,
    selectStyle,   // the entry's data: a style identifier
    selectDisplay, // the entry's data: a display identifier, empty for automatic
    showSetup,
    showSettings,
    showHelp,
    quit,
};

// One entry of the application menu, as the tray's exported menu and the island's right click
// show it. Titles are menu texts: a literal "&" is written "&&".
struct MenuEntry {
    enum class Kind { item, separator, updates };

    Kind kind = Kind::item;
    QString title;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    // One of the menu's exclusive choices: they show one radio mark, on the chosen one.
    bool exclusive = false;
    QString toolTip; // plain text
    MenuAction action = MenuAction::none;
    QString data;
    QKeySequence shortcut;
    QList<MenuEntry> children; // a submenu when not empty

    static MenuEntry ofKind(Kind kind)
    {
        MenuEntry entry;
        entry.kind = kind;
        return entry;
    }
};

// Everything the application menu shows, read at the moment it is built.
struct MenuState {
    QString appName;
    bool alertsPaused = false;
    bool canOpenStoreAdmin = false; // false without an account
    std::optional<QString> error;
    bool canRefresh = false;
    bool canOpenOrders = false;
    QList<OrderStyle> styles;
    OrderStyle selectedStyle = OrderStyle{};
    QList<IslandDisplay> displays;
    QString selectedDisplay;
    bool missingSelection = false;
    bool expandedDashboard = false;
    std::optional<QString> trafficNote;
};

// The error line keeps this many characters (graphemes: an emoji stays whole).
inline constexpr int menuErrorLength = 80;

// The application menu, in order: opening the setup guide or settings, pausing, preview, store
// admin, the error line, test order, refresh, orders, the style and display submenus, set-up,
// settings, the update check (its own kind: the updater makes that item), help, the traffic note
// and quit.
QList<MenuEntry> buildMenu(const MenuState& state);

// Replaces `menu`'s entries with `entries`; chosen entries call `perform` with their action and
// data, and the update entry is the action `updatesItem` makes. The old entries and submenus are
// deleted later, so an entry may refill the menu from its own action.
void fillMenu(QMenu& menu, const QList<MenuEntry>& entries,
              const std::function<void(MenuAction, const QString&)>& perform,
              const std::function<QAction*(QObject* parent)>& updatesItem);

} // namespace trelbo
