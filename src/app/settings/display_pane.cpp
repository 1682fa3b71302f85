/*
 * Stacks up to two settings blocks in one pane, each built only when its object is given, and
 * leaves their behaviour to the block's own view.
 */
#include "app/settings/display_pane.h"

#include "app/controls/settings_divider.h"
#include "app/controls/stacks.h"
#include "app/settings/display_settings_view.h"
#include "app/settings/island_ownership_view.h"
#include "model/texts.h"
#include "visual/design_tokens.h"

#include <QVBoxLayout>

namespace trelbo {

DisplayPane::DisplayPane(DisplayPreferences* displays, IslandOwnership* ownership, bool staging,
                         std::function<void()> onPreview, QWidget* parent)
    : SettingsPane(texts::settingsDisplay.toString(), texts::displayDetail.toString(), nullptr, parent)
{
    auto* content = new QWidget;
    QVBoxLayout* stack = column(content, int(DS::sectionGap));
    if (displays) {
        m_displays = new DisplaySettingsView(*displays, content);
        stack->addWidget(m_displays);
    }
    // The preview callback is moved into this block, its only user; without an ownership object it
    // is dropped. Both blocks receive references, not ownership.
    if (ownership) {
        stack->addWidget(new SettingsDivider(content));
        m_ownership = new IslandOwnershipView(*ownership, staging, std::move(onPreview), content);
        stack->addWidget(m_ownership);
    }
    setContent(content);
}

} // namespace trelbo
