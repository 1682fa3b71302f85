/*
 * Keeps the chosen display's id and the list of displays, and derives the island's placement from
 * both on request. A choice is stored in memory and in the user defaults before its signal goes
 * out, so a receiver reads the new value from either.
 */
#include "island/display_preferences.h"

namespace trelbo {

DisplayPreferences::DisplayPreferences(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_selectedID(defaults.string(selectionKey).value_or(QString()))
{
}

void DisplayPreferences::setSelectedID(const QString& id)
{
    m_selectedID = id;
    m_defaults.set(selectionKey.toString(), id);
    Q_EMIT selectedIDChanged(m_selectedID);
}

void DisplayPreferences::refresh(const QList<IslandDisplay>& displays)
{
    m_displays = displays;
    Q_EMIT displaysChanged();
}

bool DisplayPreferences::missingSelection() const
{
    // The automatic choice names no display, so it can't be missing.
    if (m_selectedID.isEmpty())
        return false;
    return std::none_of(m_displays.cbegin(), m_displays.cend(),
                        [&](const IslandDisplay& display) { return display.id == m_selectedID; });
}

std::optional<IslandPlacement> DisplayPreferences::placement() const
{
    const std::optional<IslandDisplay> display = IslandDisplay::resolve(m_displays, m_selectedID);
    if (!display)
        return std::nullopt;
    return IslandPlacement(*display);
}

} // namespace trelbo
