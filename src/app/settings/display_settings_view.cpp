/*
 * Keeps a display picker and its note in step with the display preferences. Picks are written to
 * the preferences, whose signals lead back to refresh(), which rebuilds the list and reselects by
 * id.
 */
#include "app/settings/display_settings_view.h"

#include "app/controls/section_title.h"
#include "app/controls/stacks.h"
#include "app/settings/form_parts.h"
#include "island/display_preferences.h"
#include "model/texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace trelbo {

DisplaySettingsView::DisplaySettingsView(DisplayPreferences& preferences, QWidget* parent)
    : QWidget(parent),
      m_preferences(preferences),
      m_picker(menuPicker(texts::displayPickerTitle.toString(), this)),
      m_note(wrappingLabel(QString(), DS::body(), DS::text2(), this))
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(new SectionTitle(texts::displayPickerTitle.toString(), this), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_picker, 0, Qt::AlignVCenter);

    QVBoxLayout* stack = column(this, 8);
    stack->addLayout(heading);
    stack->addWidget(m_note);

    // Picking the current entry again writes nothing. The id comes from the item data, so the
    // order and wording of entries can change freely.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        if (id != m_preferences.selectedID())
            m_preferences.setSelectedID(id);
    });
    connect(&m_preferences, &DisplayPreferences::displaysChanged, this, &DisplaySettingsView::refresh);
    connect(&m_preferences, &DisplayPreferences::selectedIDChanged, this, &DisplaySettingsView::refresh);
    refresh();
}

void DisplaySettingsView::refresh()
{
    const bool missing = m_preferences.missingSelection();
    {
        const QSignalBlocker quiet(m_picker);
        m_picker->clear();
        // The automatic entry carries a null id, and picking it stores that as the selection.
        m_picker->addItem(texts::displayAutomatic.toString(), QString());
        for (const IslandDisplay& display : m_preferences.displays())
            m_picker->addItem(display.isBuiltIn ? texts::displayBuiltIn.toString().arg(display.name) : display.name,
                              display.id);
        // This entry reuses the missing display's id, so the selection below has a match and
        // picking it again leaves the stored choice alone.
        if (missing)
            m_picker->addItem(texts::displayDisconnected.toString(), m_preferences.selectedID());
    }
    selectTag(*m_picker, m_preferences.selectedID());
    m_note->setText(missing ? texts::displayFallbackNote.toString() : texts::displayAutomaticNote.toString());
}

} // namespace trelbo
