/*
 * Builds the General section once, in its constructor: a column with the login block, a divider
 * and a text block about updates, handed to the base class as the pane's content.
 */
#include "app/settings/general_pane.h"

#include "app/controls/login_item_view.h"
#include "app/controls/section_title.h"
#include "app/controls/settings_divider.h"
#include "app/controls/stacks.h"
#include "app/settings/form_parts.h"
#include "model/texts.h"

#include <QVBoxLayout>

namespace trelbo {

GeneralPane::GeneralPane(LaunchAtLogin* login, QWidget* parent)
    : SettingsPane(texts::settingsGeneral.toString(), texts::generalDetail.toString(), nullptr, parent)
{
    auto* content = new QWidget;
    QVBoxLayout* stack = column(content, int(DS::sectionGap));
    // Without a login object m_login stays null, and so does loginBlock(); the divider is added
    // either way and is then the column's first item.
    if (login) {
        m_login = new LoginItemView(*login, false, content);
        stack->addWidget(m_login);
    }
    stack->addWidget(new SettingsDivider(content));

    auto* updates = new QWidget(content);
    QVBoxLayout* note = column(updates, 6);
    note->addWidget(new SectionTitle(texts::generalUpdatesTitle.toString(), updates));
    note->addWidget(wrappingLabel(texts::generalUpdatesNote.toString(), DS::body(), DS::text2(), updates));
    stack->addWidget(updates);
    setContent(content);
}

} // namespace trelbo
