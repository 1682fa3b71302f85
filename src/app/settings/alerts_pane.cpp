/*
 * Builds the pane with the order preview, the style and icon pickers, the sound block and the test
 * order, and holds no settings itself. Controls write to the settings view, its store or the
 * store's preferences, and the three sync methods copy that state back into the widgets, once at
 * construction and again on each owner's change signal. The preview amount lives in the view and
 * is shared: the chips set it, and both the replay button and the test order read it when clicked.
 */
#include "app/settings/alerts_pane.h"

#include "app/controls/eyebrow.h"
#include "app/controls/section_title.h"
#include "app/controls/settings_divider.h"
#include "app/controls/stacks.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/form_parts.h"
#include "app/settings/preview_stage.h"
#include "app/settings/settings_view.h"
#include "app/settings/sound_settings_view.h"
#include "model/texts.h"
#include "store/store.h"
#include "visual/brand_mark.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr double iconPointSize = 13;
// Extra margin under the preview block, in addition to the gap between sections.
constexpr int previewBelow = 8;

} // namespace

// Keeps a reference to the view and uses it in the click handlers, so the view must outlive the
// pane.
AlertsPane::AlertsPane(SettingsView& view, QWidget* parent)
    : SettingsPane(texts::settingsAlerts.toString(), texts::alertsDetail.toString(), nullptr, parent), m_view(view)
{
    auto* content = new QWidget;
    QVBoxLayout* stack = column(content, int(DS::sectionGap));
    stack->addWidget(makePreviewBlock(content));
    stack->addWidget(makeStyleBlock(content));
    stack->addWidget(makeIconBlock(content));
    stack->addWidget(new SettingsDivider(content));
    // The main store's controller: previews play through this computer's order sound settings.
    m_sound = new SoundSettingsView(view.store().sounds(), content);
    stack->addWidget(m_sound);
    stack->addWidget(new SettingsDivider(content));
    stack->addWidget(makeTestBlock(content));
    setContent(content);

    connect(&view.store().preferences(), &Preferences::changed, this, &AlertsPane::syncPickers);
    connect(&view, &SettingsView::bigPreviewChanged, this, &AlertsPane::syncChips);
    connect(&view.store(), &Store::changed, this, &AlertsPane::syncTest);
    // The signals report later changes only, so each part is filled once here. The blocks must be
    // built first, since the sync methods use their widgets unchecked.
    syncPickers();
    syncChips();
    syncTest();
}

// Both chips start unselected; syncChips() marks the chosen one after the whole pane is built.
QWidget* AlertsPane::makePreviewBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    QVBoxLayout* stack = column(block, 10);
    stack->setContentsMargins(0, 0, 0, previewBelow);

    m_chips = new QWidget(block);
    m_chips->setAccessibleName(texts::previewAmountGroup.toString());
    QHBoxLayout* chips = row(m_chips, 6);
    // The namespace is spelled out because the member chip(bool), which returns a button, would
    // otherwise hide the function that gives a button kind.
    m_small = new TrelboButton(texts::previewSmallAmount.toString(), trelbo::chip(false), m_chips);
    m_big = new TrelboButton(texts::previewBigAmount.toString(), trelbo::chip(false), m_chips);
    for (TrelboButton* button : {m_small, m_big}) {
        // Checked marks the chosen amount for assistive technologies; the view decides it.
        button->setCheckable(true);
        chips->addWidget(button);
        // Copied into the handler, so each button keeps its own amount after the loop has moved
        // on.
        const bool big = button == m_big;
        connect(button, &TrelboButton::clicked, this, [this, big] {
            m_view.setBigPreview(big);
            // A click toggles a checkable button by itself, so clicking the chosen chip unchecks
            // it. The amount has not changed then and no signal need follow; this direct call puts
            // the check back.
            syncChips();
        });
    }

    m_replay = new TrelboButton(TrelboButton::Kind::secondary, QStringLiteral("arrow.clockwise"), block);
    m_replay->setToolTip(texts::previewReplay.toString());
    m_replay->setAccessibleName(texts::previewReplay.toString());
    connect(m_replay, &TrelboButton::clicked, this, [this] { m_view.preview().replayPreview(m_view.bigPreview()); });

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new Eyebrow(texts::previewEyebrow.toString(), block), 0, Qt::AlignVCenter);
    header->addWidget(plainLabel(texts::previewCaption.toString(), DS::caption(), DS::text3(), block), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_chips, 0, Qt::AlignVCenter);
    header->addWidget(m_replay, 0, Qt::AlignVCenter);

    m_stage = new PreviewStage(m_view.preview(), block);
    stack->addLayout(header);
    stack->addWidget(m_stage);
    return block;
}

// The picker stays empty here; syncPickers() fills it, because the styles on offer come from the
// preferences and are listed anew on each change.
QWidget* AlertsPane::makeStyleBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    m_style = menuPicker(texts::alertsStyleTitle.toString(), block);
    m_styleDetail = wrappingLabel(QString(), DS::body(), DS::text2(), block);
    // QComboBox emits activated for the user's picks, not for changes made by code, so rebuilding
    // the list cannot write a preference. It also fires when the current entry is picked again,
    // which the comparison filters out.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        const auto style = OrderStyle(m_style->itemData(index).toInt());
        Preferences& preferences = m_view.store().preferences();
        if (style != preferences.orderStyle())
            preferences.setOrderStyle(style);
    });

    auto* heading = new QHBoxLayout;
    heading->addWidget(new SectionTitle(texts::alertsStyleTitle.toString(), block), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_style, 0, Qt::AlignVCenter);
    QVBoxLayout* stack = column(block, 8);
    stack->addLayout(heading);
    stack->addWidget(m_styleDetail);
    return block;
}

// Unlike the styles, the icons are a fixed list filled once; syncPickers() only moves the
// selection.
QWidget* AlertsPane::makeIconBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    m_icon = menuPicker(texts::alertsIconTitle.toString(), block);
    // Each entry carries its enum value as item data, and the handler below casts it back. An icon
    // left out of this list has no entry to select when the preferences name it.
    for (const OrderIcon icon : {OrderIcon::parcel, OrderIcon::box, OrderIcon::mark})
        m_icon->addItem(orderGlyphIcon(symbol(icon), iconPointSize, DS::text()), title(icon), int(icon));
    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        const auto icon = OrderIcon(m_icon->itemData(index).toInt());
        Preferences& preferences = m_view.store().preferences();
        if (icon != preferences.orderIcon())
            preferences.setOrderIcon(icon);
    });

    QHBoxLayout* heading = row(block, 6);
    heading->addWidget(new SectionTitle(texts::alertsIconTitle.toString(), block), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_icon, 0, Qt::AlignVCenter);
    return block;
}

QWidget* AlertsPane::makeTestBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* words = new QWidget(block);
    QVBoxLayout* text = column(words, 6);
    text->addWidget(new SectionTitle(texts::alertsTryTitle.toString(), words));
    text->addWidget(wrappingLabel(texts::alertsTryDetail.toString(), DS::body(), DS::text2(), words));

    m_test = new TrelboButton(texts::alertsTestOrder.toString(), TrelboButton::Kind::primary, block);
    connect(m_test, &TrelboButton::clicked, this, [this] {
        m_view.store().testAlert(m_view.bigPreview());
        // Shows the pending state at once instead of waiting for the store's change signal. The
        // disabled button then keeps a second click from starting another test.
        syncTest();
    });

    QHBoxLayout* stack = row(block, 20);
    stack->addWidget(words, 1);
    stack->addWidget(m_test, 0, Qt::AlignVCenter);
    return block;
}

// Rebuilds the style list and then reselects in both pickers from the preferences, so a change
// made elsewhere shows here too.
void AlertsPane::syncPickers()
{
    const Preferences& preferences = m_view.store().preferences();
    {
        // Clearing and refilling moves the current index, first to none and then to the first
        // entry; blocking keeps listeners from seeing those passing values.
        const QSignalBlocker quiet(m_style);
        m_style->clear();
        for (const OrderStyle style : preferences.availableStyles())
            m_style->addItem(title(style), int(style));
    }
    // Must follow the refill, because clear() drops the selection.
    selectTag(*m_style, int(preferences.orderStyle()));
    m_styleDetail->setText(detail(preferences.orderStyle()));
    selectTag(*m_icon, int(preferences.orderIcon()));
}

void AlertsPane::syncChips()
{
    const bool big = m_view.bigPreview();
    for (TrelboButton* button : {m_small, m_big}) {
        // True for exactly one button. With big = true, m_big gives true == true and m_small gives
        // false == true; with big = false, m_big gives true == false and m_small gives false ==
        // false.
        const bool selected = (button == m_big) == big;
        button->setKind(trelbo::chip(selected));
        // Keeps setChecked() from emitting toggled, so only a user's click is announced.
        const QSignalBlocker quiet(button);
        button->setChecked(selected);
    }
}

// The label and the enabled state come from the same flag, so the button reads as playing exactly
// while it cannot be clicked.
void AlertsPane::syncTest()
{
    const bool pending = m_view.store().hasPendingTest();
    m_test->setText(pending ? texts::alertsPlayingTest.toString() : texts::alertsTestOrder.toString());
    m_test->setEnabled(!pending);
}

} // namespace trelbo
