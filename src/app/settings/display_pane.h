#pragma once

#include "app/controls/settings_pane.h"

#include <functional>

namespace trelbo {

class DisplayPreferences;
class DisplaySettingsView;
class IslandOwnership;
class IslandOwnershipView;

// The Display section: the display picker, then a divider and the notch block. A block whose
// object is missing is left out, the notch block's divider with it.
class DisplayPane : public SettingsPane {
    Q_OBJECT
public:
    DisplayPane(DisplayPreferences* displays, IslandOwnership* ownership, bool staging,
                std::function<void()> onPreview, QWidget* parent = nullptr);

    DisplaySettingsView* displayBlock() const { return m_displays; }
    IslandOwnershipView* ownershipBlock() const { return m_ownership; }

private:
    DisplaySettingsView* m_displays = nullptr;
    IslandOwnershipView* m_ownership = nullptr;
};

} // namespace trelbo
