#pragma once

#include "island/island_display.h"
#include "island/island_placement.h"
#include "platform/user_defaults.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace trelbo {

// The user's choice of display for the island and the displays last listed. The choice is kept in
// the user defaults under "islandDisplayID"; the empty text means automatic. A chosen display
// that is not connected stays chosen (it is used again when it returns) while the automatic choice
// stands in. Main thread only.
class DisplayPreferences final : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView selectionKey = u"islandDisplayID";

    // Reads the stored choice; anything but text reads as automatic. Nothing is written back.
    explicit DisplayPreferences(UserDefaults& defaults = UserDefaults::standard(), QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }
    const QString& selectedID() const { return m_selectedID; }
    const QList<IslandDisplay>& displays() const { return m_displays; }

    // Stores the choice, writes it to the user defaults and announces it, on every assignment
    // (also of the current value, and of the empty text).
    void setSelectedID(const QString& id);
    // Replaces the displays and announces them, also when equal.
    void refresh(const QList<IslandDisplay>& displays);

    // A display is chosen and none of the displays has its id.
    bool missingSelection() const;
    // The placement on the resolved display; none without displays.
    std::optional<IslandPlacement> placement() const;

Q_SIGNALS:
    void selectedIDChanged(const QString& id);
    void displaysChanged();

private:
    UserDefaults& m_defaults;
    QString m_selectedID;
    QList<IslandDisplay> m_displays;
};

} // namespace trelbo
