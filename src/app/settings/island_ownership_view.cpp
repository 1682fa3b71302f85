/*
 * Shows the state of one ownership object and, in the staging edition, lets the user change it.
 * The constructor builds the widgets, connects both change signals to refresh() and calls it once
 * for the first state. From then on refresh() alone turns the ownership's conflict and enabled
 * state into what is shown, so the view keeps no copy of either.
 */
#include "app/settings/island_ownership_view.h"

#include "app/controls/notice.h"
#include "app/controls/section_title.h"
#include "app/controls/stacks.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/form_parts.h"
#include "island/island_ownership.h"
#include "model/texts.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace trelbo {

IslandOwnershipView::IslandOwnershipView(IslandOwnership& ownership, bool staging, std::function<void()> onPreview,
                                         QWidget* parent)
    : QWidget(parent),
      m_ownership(ownership),
      m_onPreview(std::move(onPreview)),
      m_conflict(new Notice(Notice::Kind::warning, QString(), texts::notchConflictDetail.toString(), false, this)),
      m_note(wrappingLabel(QString(), DS::body(), DS::text2(), this)),
      m_preview(new TrelboButton(texts::notchOpenPreview.toString(), TrelboButton::Kind::secondary, this))
{
    QVBoxLayout* stack = column(this, 12);
    stack->addWidget(new SectionTitle(texts::notchTitle.toString(), this));
    stack->addWidget(m_conflict);
    stack->addWidget(m_note);
    if (staging) {
        m_switch = new QCheckBox(texts::notchStagingSwitch.toString(), this);
        // Styles draw the box's outline from the window colour, lost on the dark ground.
        QPalette colors = m_switch->palette();
        colors.setColor(QPalette::Window, DS::text2());
        m_switch->setPalette(colors);
        stack->addWidget(m_switch, 0, Qt::AlignLeft);
        // The ownership decides: a refused switch shows off again at once.
        connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
            m_ownership.setEnabled(on);
            // Called directly, so the box is set back even if a refusal changes nothing in the
            // ownership and no signal arrives.
            refresh();
        });
    }
    stack->addWidget(m_preview, 0, Qt::AlignLeft);

    connect(m_preview, &TrelboButton::clicked, this, [this] {
        // The callback is empty by default, and calling an empty std::function throws.
        if (m_onPreview)
            m_onPreview();
    });
    connect(&m_ownership, &IslandOwnership::conflictChanged, this, &IslandOwnershipView::refresh);
    connect(&m_ownership, &IslandOwnership::enabledChanged, this, &IslandOwnershipView::refresh);
    refresh();
}

void IslandOwnershipView::refresh()
{
    const std::optional<QString>& conflict = m_ownership.conflict();
    m_conflict->setVisible(conflict.has_value());
    if (conflict)
        m_conflict->setTitle(texts::notchConflict.toString().arg(*conflict));
    // Notice and note exclude each other; the note's text is still set while it is hidden.
    m_note->setVisible(!conflict);
    m_note->setText(m_ownership.enabled() ? texts::notchEnabled.toString() : texts::notchStagingOff.toString());
    if (m_switch) {
        // setChecked() would otherwise emit toggled() for a change the user did not make.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_ownership.enabled());
        m_switch->setEnabled(!conflict);
    }
}

} // namespace trelbo
