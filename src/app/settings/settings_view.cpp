/*
 * Puts a sidebar beside a stack of panes and owns a second store, on the main store's preferences,
 * that plays a sample alert. Clicks, focus and arrow keys in the sidebar end in select(), which
 * switches the stack, marks one entry and announces the section. A new order style, feature set or
 * sample amount, or a showing by the program, ends in replay(). The constructor depends on its
 * order: the preview store is made before the panes that read it, and panes and sidebar entries
 * before the first select().
 */
#include "app/settings/settings_view.h"

#include "app/controls/stacks.h"
#include "app/settings/account_settings_view.h"
#include "app/settings/alerts_pane.h"
#include "app/settings/display_pane.h"
#include "app/settings/general_pane.h"
#include "app/settings/sidebar_button.h"
#include "model/texts.h"
#include "store/store.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"
#include "visual/wordmark.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr int sidebarWidth = 180;
constexpr int sidebarPadding = 12;
constexpr int sidebarTopBottom = 24;
// Equal to SidebarButton::padding, so the wordmark's box starts at 12 + 10 = 22, where the
// entries' symbol slots start too.
constexpr int wordmarkInset = 10;
constexpr int wordmarkBelow = 20;

// The sidebar's ground, with a hairline down its trailing edge.
class SidebarGround final : public QWidget {
public:
    explicit SidebarGround(QWidget* parent) : QWidget(parent) { setFixedWidth(sidebarWidth); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DS::sidebar());
        painter.fillRect(QRect(width() - 1, 0, 1, height()), DS::line());
    }
};

struct SectionEntry {
    SettingsSection section;
    QStringView title;
    QStringView symbol;
};

// Gives the entries' order from top to bottom. It has to match the enum's order, because
// stepSidebar() walks m_buttons, which is indexed by the enum; otherwise the arrow keys would jump
// about.
constexpr std::array<SectionEntry, 4> entries{{
    {SettingsSection::alerts, texts::settingsAlerts, u"bell"},
    {SettingsSection::display, texts::settingsDisplay, u"display"},
    {SettingsSection::general, texts::settingsGeneral, u"gearshape"},
    {SettingsSection::account, texts::settingsAccount, u"person.crop.circle"},
}};

} // namespace

SettingsView::SettingsView(Store& store, DisplayPreferences* displays, LaunchAtLogin* login,
                           SettingsSection initialSection, IslandOwnership* ownership, SettingsActions actions,
                           const AppEnvironment& environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_actions(std::move(actions)),
      m_preview(std::make_unique<Store>(&store.preferences(), true, nullptr, nullptr, scheduler)),
      m_lastStyle(store.preferences().orderStyle()),
      m_lastFeatures(store.preferences().features()),
      m_selected(initialSection),
      m_panes(new QStackedWidget)
{
    m_preview->usePreviewSample();
    setPalette(DS::palette());
    setAutoFillBackground(true);

    // The sidebar first: the keyboard focus runs through its entries before the pane's controls.
    QWidget* sidebar = makeSidebar();
    m_panes->setFont(inter(13, InterWeight::regular).font());
    m_alerts = new AlertsPane(*this, m_panes);
    m_display = new DisplayPane(displays, ownership, environment.staging, m_actions.onPreview, m_panes);
    m_general = new GeneralPane(login, m_panes);
    m_panes->addWidget(m_alerts);
    m_panes->addWidget(m_display);
    m_panes->addWidget(m_general);
    // The account is looked up only while the view is built, here and in makeSidebar() with the
    // same test, so pane and entry exist together or not at all.
    if (AccountLink* account = store.account()) {
        m_account = new AccountSettingsView(*account, m_actions.onSetup, m_actions.onUpdate, m_panes);
        m_panes->addWidget(m_account);
    }

    QHBoxLayout* layout = row(this, 0);
    layout->addWidget(sidebar);
    layout->addWidget(m_panes, 1);

    // The account section may be asked for without an account. select() would ignore it and leave
    // no entry marked, so the view falls back to the alerts.
    if (!paneFor(m_selected))
        m_selected = SettingsSection::alerts;
    select(m_selected);

    // The preferences belong to the main store and can outlive this view; with `this` as context
    // the connections end with it. Both handlers compare with the last value seen, so a repeated
    // signal does not restart a running sample.
    Preferences& preferences = store.preferences();
    connect(&preferences, &Preferences::orderStyleChanged, this, [this](OrderStyle style) {
        if (style == m_lastStyle)
            return;
        m_lastStyle = style;
        replay();
    });
    connect(&preferences, &Preferences::featuresChanged, this, [this](const ReleaseFeatures& features) {
        if (features == m_lastFeatures)
            return;
        m_lastFeatures = features;
        replay();
    });
}

// Members are destroyed after this body, and the remaining child widgets only after them, in the
// base class. Left to that order, m_preview would be gone while the panes still existed.
SettingsView::~SettingsView()
{
    // The panes read the preview store: they go first.
    delete m_panes;
}

QWidget* SettingsView::makeSidebar()
{
    auto* sidebar = new SidebarGround(this);
    QVBoxLayout* stack = column(sidebar, 4);
    stack->setContentsMargins(sidebarPadding, sidebarTopBottom, sidebarPadding, sidebarTopBottom);

    auto* mark = new QHBoxLayout;
    mark->setContentsMargins(wordmarkInset, 0, wordmarkInset, wordmarkBelow);
    mark->addWidget(new Wordmark(20, sidebar));
    mark->addStretch(1);
    stack->addLayout(mark);

    for (const SectionEntry& entry : entries) {
        // The skipped section's slot in m_buttons stays null, which is why the loops over that
        // array test each pointer.
        if (entry.section == SettingsSection::account && !m_store.account())
            continue;
        auto* button = new SidebarButton(entry.title.toString(), entry.symbol.toString(), sidebar);
        m_buttons[std::size_t(entry.section)] = button;
        stack->addWidget(button);
        const SettingsSection section = entry.section;
        // A mouse click on an unfocused entry selects twice, by focused() on the press and
        // clicked() on the release, with the same result. clicked() is needed for an entry that
        // already has the focus, which gains none when pressed.
        connect(button, &SidebarButton::clicked, this, [this, section] { select(section); });
        // Moving the keyboard focus through the sidebar switches panes.
        connect(button, &SidebarButton::focused, this, [this, section] { select(section); });
        connect(button, &SidebarButton::stepped, this, [this](int step) { stepSidebar(step); });
    }
    stack->addStretch(1);
    return sidebar;
}

// Null means the section is not available in this view, as for the account without an account;
// select() and the constructor rely on that.
QWidget* SettingsView::paneFor(SettingsSection section) const
{
    switch (section) {
    case SettingsSection::alerts: return m_alerts;
    case SettingsSection::display: return m_display;
    case SettingsSection::general: return m_general;
    case SettingsSection::account: return m_account;
    }
    return nullptr;
}

// Works on the entries that exist, so a missing one leaves no gap. Steps of one stop at the ends,
// and steps of two or more jump to the first or last entry. With three entries and the second
// selected, `at` is 1: +1 leads to 2 and -2 to 0. From the last, +1 gives 3, which is out of
// range, and nothing happens.
void SettingsView::stepSidebar(int step)
{
    QList<SidebarButton*> shown;
    for (SidebarButton* button : m_buttons) {
        if (button != nullptr)
            shown.append(button);
    }
    const qsizetype at = shown.indexOf(sidebarButton(m_selected));
    qsizetype next = at + step;
    if (step <= -2)
        next = 0;
    else if (step >= 2)
        next = shown.size() - 1;
    if (at < 0 || next < 0 || next >= shown.size() || next == at)
        return;
    // Focusing the entry selects its section.
    shown[next]->setFocus(Qt::OtherFocusReason);
}

SidebarButton* SettingsView::sidebarButton(SettingsSection section) const
{
    return m_buttons[std::size_t(section)];
}

void SettingsView::select(SettingsSection section)
{
    QWidget* pane = paneFor(section);
    if (!pane)
        return;
    m_selected = section;
    m_panes->setCurrentWidget(pane);
    // Clearing every entry first leaves a single marked one, and so a single Tab stop, whichever
    // was marked before.
    for (SidebarButton* button : m_buttons) {
        if (button)
            button->setSelected(false);
    }
    if (SidebarButton* button = sidebarButton(section))
        button->setSelected(true);
    Q_EMIT selectedSectionChanged(section);
}

void SettingsView::setBigPreview(bool big)
{
    if (big == m_bigPreview)
        return;
    // Stored before the signal and the replay, since replay() reads the amount from here.
    m_bigPreview = big;
    Q_EMIT bigPreviewChanged(big);
    replay();
}

void SettingsView::replay()
{
    m_preview->replayPreview(m_bigPreview);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window manager restoring a window is no new showing.
    if (event->spontaneous())
        return;
    // Gaining the focus makes the entry emit focused(), so select() runs again for the section
    // already shown.
    if (SidebarButton* button = sidebarButton(m_selected))
        button->setFocus(Qt::OtherFocusReason);
    replay();
}

} // namespace trelbo
