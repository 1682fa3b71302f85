#pragma once

#include "island/view/hot_region.h"

#include <QAccessible>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace trelbo {

struct IslandInputs;
struct IslandModel;

// One part of the island as assistive technologies read it: a text, a card or an order row read
// as one element that joins its texts, or a button that presses as a click on it does.
struct IslandElement {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QRectF rect;                      // canvas points, as the island rests
    std::optional<HotRegion> button;  // what pressing it does; none for a text

    bool operator==(const IslandElement&) const = default;
};

// The idle island's parts in reading order: the order count (and, hovered, its unit), the total as
// one element labelled with the text it shows, then the dashboard's: its texts, the settings
// button, today's sales as one element, each order row as one element. None during an alert: the
// idle island is hidden from assistive technologies then, and the arrival speaks for the island.
std::vector<IslandElement> islandElements(const IslandInputs& in, const IslandModel& model);

// Gives every IslandHost an accessible interface whose children are its island's elements
// followed by its child widgets (the arrival). Installed once, by the first host.
void installIslandAccessibility();

} // namespace trelbo
