#include "app/shell/app_delegate.h"

#include "app/controls/launch_at_login.h"
#include "app/controls/login_item_service.h"
#include "app/controls/updates.h"
#include "app/settings/settings_controller.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "app/shell/help_window.h"
#include "app/shell/island_panel_port.h"
#include "app/shell/island_preview_window.h"
#include "app/shell/launch_request.h"
#include "app/shell/press_monitor.h"
#include "app/shell/shell_ports.h"
#include "app/shell/sleep_watcher.h"
#include "app/shell/status_item.h"
#include "island/display_preferences.h"
#include "island/island_ownership.h"
#include "platform/clock.h"
#include "platform/desktop/launch_activation.h"
#include "platform/desktop/x11_window.h"
#include "platform/launch_arguments.h"
#include "platform/user_defaults.h"
#include "store/store.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

template <typename T, typename Make>
std::unique_ptr<T> orMake(std::unique_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

void activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AppDelegate::AppDelegate(ShellEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(AppEnvironment::from(environment.info))
    , m_arguments(std::move(environment.arguments))
    , m_defaults(environment.defaults != nullptr ? *environment.defaults : UserDefaults::standard())
    , m_scheduler(environment.scheduler != nullptr ? *environment.scheduler : QtScheduler::instance())
    , m_pointer(std::move(environment.pointer))
    , m_ownStore(environment.store != nullptr ? nullptr : std::make_unique<Store>())
    , m_store(environment.store != nullptr ? environment.store : m_ownStore.get())
    , m_displays(std::make_unique<DisplayPreferences>(m_defaults))
    , m_ownership(std::make_unique<IslandOwnership>(m_defaults, environment.info, std::move(environment.editions)))
    , m_login(std::make_unique<LaunchAtLogin>(std::move(environment.loginItems)))
    , m_updates(std::make_unique<Updates>(UpdateConfiguration::bundled(environment.info)))
    , m_settings(std::make_unique<SettingsController>(m_environment, m_scheduler))
    , m_previewWindow(std::make_unique<IslandPreviewWindow>(m_environment))
    , m_help(std::make_unique<HelpWindow>(m_environment))
    , m_setupWindow(std::make_unique<OnboardingWindow>(m_environment))
    , m_panel(orMake(std::move(environment.panel), [] { return std::make_unique<IslandPanelPort>(); }))
    , m_screens(orMake(std::move(environment.screens), [] { return std::make_unique<QtScreenWatcher>(); }))
    , m_tray(orMake(std::move(environment.tray), [] { return std::make_unique<SystemTray>(); }))
    , m_sleep(orMake(std::move(environment.sleep), [] { return std::make_unique<LogindSleepWatcher>(); }))
    , m_presses(orMake(std::move(environment.presses), [] { return std::make_unique<RawPressMonitor>(); }))
{
    if (!m_pointer)
        m_pointer = &pointerPlace;
}

AppDelegate::~AppDelegate() = default;

Onboarding& AppDelegate::setup()
{
    if (!m_setup)
        m_setup = std::make_unique<Onboarding>(*m_store, *m_login, m_defaults);
    return *m_setup;
}

PointerPlace AppDelegate::pointer() const
{
    m_pointerRead = m_pointer();
    m_pointerReadAt = steadySeconds();
    return *m_pointerRead;
}

// While an alert plays the island's outline changes every frame, and reading the pointer is a
// round trip to the X server (two or three thread switches). A pointer that rests reads the same
// a tenth of a second later; one that moved onto the island is told by the X server (an enter or
// a move), and reads anew then.
PointerPlace AppDelegate::recentPointer() const
{
    constexpr double recent = 0.1;  // s
    if (m_pointerRead && steadySeconds() - m_pointerReadAt < recent)
        return *m_pointerRead;
    return pointer();
}

bool AppDelegate::onIsland(const PointerPlace& at) const
{
    return at.onDisplay && m_placement && m_placement->contains(at.at, m_hit.rect);
}

bool AppDelegate::owned() const
{
    return m_ownership->enabled() && m_panel->supported();
}

// ---- Start-up -----------------------------------------------------------------------------------

void AppDelegate::start()
{
    const QPointer<AppDelegate> self(this);
    Store& store = *m_store;

    m_ownership->refresh();

    m_trayMenu = std::make_unique<QMenu>();
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::refillTrayMenu);
    refillTrayMenu();
    m_tray->install(m_environment.name(), m_trayMenu.get());

    FontKit::registerFonts();
    m_updates->start();

    m_displays->refresh(m_screens->displays());
    m_placement = m_displays->placement();

    if (m_panel->supported()) {
        m_panel->build(
            store, m_hit,
            [self] {
                if (self)
                    self->openSettings(std::nullopt);
            },
            [self] {
                if (self)
                    self->updateMousePassThrough(true);
            });
    }
    screenChanged();

    // Changes that move or hide the panel are handled on a later turn, once the change is whole.
    connect(m_displays.get(), &DisplayPreferences::selectedIDChanged, this, &AppDelegate::screenChanged,
            Qt::QueuedConnection);
    connect(m_screens.get(), &ScreenWatcher::changed, this, &AppDelegate::screenChanged, Qt::QueuedConnection);
    connect(m_sleep.get(), &SleepWatcher::sleeping, this, [this] { m_store->suspend(); }, Qt::QueuedConnection);
    connect(m_sleep.get(), &SleepWatcher::woke, this, [this] {
        screenChanged();
        m_store->refresh();
    }, Qt::QueuedConnection);

    // The pointer over the island, presses elsewhere, and the island's right click.
    connect(m_panel.get(), &PanelPort::pointerMoved, this, [this] {
        m_pointerAway = false;
        updateMousePassThrough(false);
    });
    connect(m_panel.get(), &PanelPort::pointerEntered, this, &AppDelegate::pointerEntered);
    connect(m_panel.get(), &PanelPort::restacked, this, &AppDelegate::restacked);
    connect(m_panel.get(), &PanelPort::pointerLeft, this, &AppDelegate::pointerLeft);
    connect(m_presses.get(), &PressMonitor::pointerFree, this, &AppDelegate::pointerFree);
    connect(m_panel.get(), &PanelPort::contextMenuRequested, this, &AppDelegate::popContextMenu);
    connect(m_presses.get(), &PressMonitor::pressed, this, &AppDelegate::pressed);
    // Presses are watched only while the dashboard is open.
    connect(&store, &Store::hoveringChanged, m_presses.get(), &PressMonitor::setActive);

    // Another edition starting or quitting, or the staging switch: the ownership refreshes itself.
    connect(m_ownership.get(), &IslandOwnership::enabledChanged, this, &AppDelegate::screenChanged,
            Qt::QueuedConnection);

    connect(&store, &Store::activeAlertChanged, this, &AppDelegate::alertChanged);
    alertChanged();

    // What the menu shows.
    connect(&store, &Store::alertsPausedChanged, this, &AppDelegate::scheduleTrayRefill);
    connect(&store, &Store::errorChanged, this, &AppDelegate::scheduleTrayRefill);
    connect(&store, &Store::trafficNoteChanged, this, &AppDelegate::scheduleTrayRefill);
    connect(&store.preferences(), &Preferences::changed, this, &AppDelegate::scheduleTrayRefill);
    connect(m_displays.get(), &DisplayPreferences::displaysChanged, this, &AppDelegate::scheduleTrayRefill);
    connect(m_displays.get(), &DisplayPreferences::selectedIDChanged, this, &AppDelegate::scheduleTrayRefill);
    connect(m_updates.get(), &Updates::canCheckChanged, this, &AppDelegate::scheduleTrayRefill);

    if (AccountLink* account = store.account()) {
        connect(account, &AccountLink::changed, this, &AppDelegate::scheduleTrayRefill);
        account->setOnDeleted([self] {
            if (self)
                self->setup().resetProgress();
        });
        account->setOnUpdateRequired([self] {
            if (self)
                self->openSettings(SettingsSection::account);
        });
        account->setOnActivate([self] {
            if (self)
                self->activateVisibleWindow();
        });
    }

    // The island is on the server now; the store's start (the keyring read, the cache load) and
    // the windows that depend on what it finds follow on the next turn of the event loop.
    QMetaObject::invokeMethod(this, &AppDelegate::startStore, Qt::QueuedConnection);
}

void AppDelegate::startStore()
{
    m_store->start();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        m_login->refresh();
        setup().refresh();
    });

    if (LaunchArguments::contains(m_arguments, u"--settings")) {
        openSettings(std::nullopt);
    } else if (setup().shouldOpen()) {
        m_settings->close();
        m_setupWindow->show(setup());
    }

    // A link the program was launched with arrives as a link does after launch.
    const QStringList links = LaunchRequest::read(m_arguments.mid(1)).links;
    if (!links.isEmpty())
        QMetaObject::invokeMethod(this, [this, links] { openLinks(links); }, Qt::QueuedConnection);
}

void AppDelegate::alertChanged()
{
    const std::optional<OrderAlert>& alert = m_store->activeAlert();
    // A test alert that cannot play at the notch plays in the preview window.
    if (alert && alert->order.test && !owned())
        QMetaObject::invokeMethod(this, &AppDelegate::showPreview, Qt::QueuedConnection);
}

// ---- Panel --------------------------------------------------------------------------------------

void AppDelegate::screenChanged()
{
    if (!owned()) {
        m_panel->hide();
        return;
    }
    m_displays->refresh(m_screens->displays());
    const std::optional<IslandPlacement> next = m_displays->placement();
    if (next == m_placement && m_panel->isVisible() && next && next->window() == m_panel->frame())
        return;

    // Every re-layout ends hovering; the panel takes no click until it stands again.
    m_hoverWork.cancel();
    m_pointerInside = false;
    m_pointerAway = false;
    if (m_store->hovering())
        m_store->setHovering(false);
    m_panel->setInputRect(QRectF());
    m_appliedInput.reset();

    m_placement = next;
    if (!next) {
        m_panel->hide();
        return;
    }
    m_panel->place(*next);
    m_panel->show();
    updateMousePassThrough(true);
}

// ---- Hover and click-through --------------------------------------------------------------------

void AppDelegate::updateMousePassThrough(bool fromGeometry)
{
    if (!m_panel->supported() || !m_panel->isVisible() || !m_placement)
        return;
    evaluate(fromGeometry ? recentPointer() : pointer(), fromGeometry);
}

void AppDelegate::evaluate(const PointerPlace& at, bool fromGeometry)
{
    const bool inside = onIsland(at);
    applyInputRect();
    // Where the pointer rests while the island changes under it, until it is seen to move. Under
    // Xwayland a pointer seen going on to a Wayland window stays, for the X server, where it left:
    // it does not rest there, and coming back there is a move.
    if (!fromGeometry) {
        m_restingAt.reset();
        m_wentAwayAt = at.onDisplay ? std::nullopt : std::optional(at.at);
    } else if (at.onDisplay || m_wentAwayAt != at.at) {
        m_restingAt = at.at;
    }
    // The island growing under a resting pointer, or a re-layout, never starts a hover.
    if (fromGeometry && inside)
        return;
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    m_hoverWork.cancel();
    const QPointer<AppDelegate> self(this);
    m_hoverWork = m_scheduler.singleShot(inside ? enterDelay : leaveDelay, this, [self, inside] {
        if (self)
            self->setHover(inside);
    });
}

// An enter alone is the pointer's own move onto the island (one motion onto it brings no other
// event), unless the island changed under the pointer where it rests: it mapped, grew or passed
// another window again there, also under Xwayland's pointer left where it went on to a Wayland
// window. That opens nothing.
void AppDelegate::pointerEntered()
{
    m_pointerAway = false;
    if (!m_panel->supported() || !m_panel->isVisible() || !m_placement)
        return;
    const PointerPlace now = pointer();
    evaluate(now, m_restingAt && *m_restingAt == now.at);
}

// The island passed a window that had come over it: where the pointer rests now, seen anew (not a
// read of a moment ago), so that the enter this brings is not taken for a move.
void AppDelegate::restacked()
{
    if (m_panel->supported() && m_panel->isVisible() && m_placement)
        evaluate(pointer(), true);
}

// The island lost the pointer. Off the island, the pointer moved away. Still over it, a window
// came over the island, or a grab (a menu's, another client's) took the pointer: that starts no
// hover (the pointer rests, as when the island changes under it), and no move reaches the island
// until the pointer comes back, so the pointer's moves are watched, once no grab holds it, until
// it is off the island.
void AppDelegate::pointerLeft()
{
    if (m_panel->supported() && m_panel->isVisible() && m_placement) {
        const PointerPlace at = pointer();
        evaluate(at, onIsland(at));
    }
    m_pointerAway = m_pointerInside;
    if (m_pointerAway)
        m_presses->watchFreePointer();
}

void AppDelegate::pointerFree()
{
    if (!m_pointerAway)
        return;
    updateMousePassThrough(false);
    m_pointerAway = m_pointerInside;
    if (m_pointerAway)
        m_presses->watchFreePointer();
}

void AppDelegate::applyInputRect()
{
    if (m_appliedInput && m_appliedInput->first == *m_placement && exactlyEqual(m_appliedInput->second, m_hit.rect))
        return;
    m_panel->setInputRect(m_hit.rect);
    m_appliedInput.emplace(*m_placement, m_hit.rect);
}

void AppDelegate::setHover(bool hovering)
{
    if (m_store->hovering() != hovering)
        m_store->setHovering(hovering);
}

void AppDelegate::pressed()
{
    // A press on the island is the island's own.
    if (m_panel->isVisible() && onIsland(pointer()))
        return;
    const QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->m_store->hovering())
            self->m_store->setHovering(false);
    }, Qt::QueuedConnection);
}

// In a Wayland session the menu's grab holds the X clients only: Escape reaches it only while an
// X window has the keyboard, and a click only on an X window. What the X side does tell of a
// click on a Wayland window is that the menu (or a submenu) lost the pointer while the X server
// still places the pointer inside it, where it left the X windows. Then the menu and its submenus
// close; the pointer going on to the island, another menu or another X window keeps them.
class AppDelegate::MenuLeaving final : public QObject {
public:
    MenuLeaving(QMenu& menu, AppDelegate& delegate) : QObject(&menu), m_delegate(&delegate) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Leave || !watched->isWindowType())
            return false;
        // A menu's window: Qt tells its widget of no leave while the menu grabs the pointer.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (menu != nullptr && menu->windowHandle() == watched) {
                const QPointer<QMenu> left(menu);
                QMetaObject::invokeMethod(this, [this, left] { check(left); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void check(const QPointer<QMenu>& left)
    {
        if (!m_delegate || !left || !left->isVisible())
            return;
        // Inside, or on its edge where the menu popped up under the pointer.
        const PointerPlace at = m_delegate->pointer();
        if (at.onDisplay && !left->geometry().marginsAdded({2, 2, 2, 2}).contains(at.at.toPoint()))
            return;
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    QPointer<AppDelegate> m_delegate;
};

void AppDelegate::popContextMenu(const QPoint& global)
{
    QMenu* menu = contextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Shown under the pointer, the menu takes it from the island; once the menu is gone, where the
    // pointer is now decides the hover, moved or not.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(this, &AppDelegate::pointerFree, Qt::QueuedConnection);
    });
    if (underXwayland())
        qApp->installEventFilter(new MenuLeaving(*menu, *this));
    menu->popup(global);
}

// ---- Menu ---------------------------------------------------------------------------------------

MenuState AppDelegate::menuState() const
{
    const Store& store = *m_store;
    const AccountLink* account = store.account();
    MenuState state;
    state.appName = m_environment.name();
    state.alertsPaused = store.alertsPaused();
    state.canOpenStoreAdmin = account != nullptr && account->canOpenStoreAdmin();
    state.error = store.error();
    state.canRefresh = store.canRefresh();
    state.canOpenOrders = store.canOpenOrders();
    state.styles = store.preferences().availableStyles();
    state.selectedStyle = store.preferences().orderStyle();
    state.displays = m_displays->displays();
    state.selectedDisplay = m_displays->selectedID();
    state.missingSelection = m_displays->missingSelection();
    state.expandedDashboard = store.features().expandedDashboard;
    state.trafficNote = store.trafficNote();
    return state;
}

void AppDelegate::fill(QMenu& menu)
{
    const QPointer<AppDelegate> self(this);
    fillMenu(
        menu, buildMenu(menuState()),
        [self](MenuAction action, const QString& data) {
            if (self)
                self->perform(action, data);
        },
        [self](QObject* parent) -> QAction* { return self ? self->m_updates->menuItem(parent) : nullptr; });
}

std::unique_ptr<QMenu> AppDelegate::contextMenu()
{
    auto menu = std::make_unique<QMenu>();
    fill(*menu);
    return menu;
}

void AppDelegate::refillTrayMenu()
{
    m_trayRefillPending = false;
    if (m_trayMenu)
        fill(*m_trayMenu);
}

void AppDelegate::scheduleTrayRefill()
{
    // Trays that export the menu read it before it opens: keep it current, once per turn.
    if (m_trayRefillPending)
        return;
    m_trayRefillPending = true;
    QMetaObject::invokeMethod(this, &AppDelegate::refillTrayMenu, Qt::QueuedConnection);
}

void AppDelegate::perform(MenuAction action, const QString& data)
{
    Store& store = *m_store;
    switch (action) {
    case MenuAction::none:
        break;
    case MenuAction::openControlWindow:
        openControlWindow();
        break;
    case MenuAction::pauseAlerts:
        store.setAlertsPaused(!store.alertsPaused());
        break;
    case MenuAction::showPreview:
        showPreview();
        break;
    case MenuAction::openStoreAdmin:
        if (AccountLink* account = store.account())
            account->openStoreAdmin();
        break;
    case MenuAction::testAlert:
        store.testAlert(false);
        break;
    case MenuAction::refresh:
        store.refresh();
        break;
    case MenuAction::openOrders:
        store.openOrders();
        break;
    case MenuAction::selectStyle:
        if (const std::optional<OrderStyle> style = fromId<OrderStyle>(data))
            store.preferences().setOrderStyle(*style);
        break;
    case MenuAction::selectDisplay:
        m_displays->setSelectedID(data);
        break;
    case MenuAction::showSetup:
        showSetup();
        break;
    case MenuAction::showSettings:
        openSettings(std::nullopt);
        break;
    case MenuAction::showHelp:
        showHelp();
        break;
    case MenuAction::quit:
        QCoreApplication::quit();
        break;
    }
}

// ---- Windows and links --------------------------------------------------------------------------

void AppDelegate::showSetup()
{
    m_settings->close();
    m_setupWindow->show(setup());
}

void AppDelegate::openControlWindow()
{
    setup().refresh();
    if (setup().shouldOpen())
        showSetup();
    else
        openSettings(std::nullopt);
}

void AppDelegate::openSettings(std::optional<SettingsSection> section)
{
    m_setupWindow->close();
    const QPointer<AppDelegate> self(this);
    SettingsActions actions;
    actions.onPreview = [self] {
        if (self)
            self->showPreview();
    };
    actions.onSetup = [self] {
        if (self)
            self->showSetup();
    };
    actions.onUpdate = [self] {
        if (self)
            self->m_updates->check();
    };
    m_settings->show(*m_store, m_displays.get(), m_login.get(), m_ownership.get(), section, std::move(actions));
}

void AppDelegate::openLinks(const QStringList& links)
{
    for (const QString& link : links) {
        const std::optional<LinkText> parts = LinkText::read(link);
        if (!parts || parts->scheme != m_environment.scheme())
            continue;
        if (const std::optional<QString> hint = m_environment.storeHint(link)) {
            if (AccountLink* account = m_store->account())
                account->setStoreHint(*hint);
        }
        if (parts->host == u"setup" || parts->host == u"resume")
            openControlWindow();
    }
}

void AppDelegate::handOver(const QStringList& arguments, const QString& token)
{
    const LaunchRequest request = LaunchRequest::read(arguments);
    openLinks(request.links);
    if (request.settings)
        openSettings(std::nullopt);
    if (request.links.isEmpty() && !request.settings)
        openControlWindow();
    // The window the launch asked for comes forward as the launch's own, with its token.
    if (!token.isEmpty()) {
        if (QWidget* window = visibleControlWindow())
            activateForLaunch(*window, token);
    }
}

void AppDelegate::showHelp()
{
    m_help->show();
}

void AppDelegate::showPreview()
{
    m_previewWindow->show(*m_store);
}

QWidget* AppDelegate::visibleControlWindow() const
{
    if (QWidget* guide = m_setupWindow->window(); guide != nullptr && guide->isVisible())
        return guide;
    if (QWidget* settings = m_settings->window(); settings != nullptr && settings->isVisible())
        return settings;
    return nullptr;
}

void AppDelegate::activateVisibleWindow()
{
    if (QWidget* window = visibleControlWindow())
        activate(window);
}

} // namespace trelbo
