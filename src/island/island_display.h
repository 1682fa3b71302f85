#pragma once

#include "platform/desktop/screen_source.h"
#include "visual/island_geometry.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

namespace trelbo {

// Qt's QRectF == allows a small difference; displays and placements compare their doubles exactly.
bool exactlyEqual(const QRectF& a, const QRectF& b);

// One active display as the island sees it. Frames are in logical pixels, y downwards.
struct IslandDisplay {
    // Stable across runs and ports when the EDID has a serial number: a name-based UUID of the
    // manufacturer, model and serial (36 upper-case characters); else "session-" and the connector.
    QString id;
    QString name;          // the EDID's model name, else the connector; " (connector)" added to equal names
    QRectF frame;          // the whole screen
    QRectF visibleFrame;   // without panels and docks
    double backingScale = 1;
    bool isPrimary = false; // first in the source's list
    bool isBuiltIn = false; // a laptop panel (eDP, LVDS or DSI connector)
    NotchGeometry notch = NotchGeometry::pill();

    bool operator==(const IslandDisplay& other) const;

    // The namespace of the name-based display ids.
    static constexpr QUuid idNamespace{0xa2a2af40, 0xe1e6, 0x4dba, 0x91, 0x24, 0x00, 0xb9, 0xc8, 0x71, 0x22, 0xd1};

    // The source's screens with a geometry (an empty one is Qt's placeholder), in its order. Two
    // displays that come out with one id both take their session ids.
    static QList<IslandDisplay> connected(const ScreenSource& source);

    // The display to use: the one with `preferredID`; else the first built-in display with a
    // notch; else the primary display; else the first. None for an empty list.
    static std::optional<IslandDisplay> resolve(const QList<IslandDisplay>& displays, QStringView preferredID);
};

} // namespace trelbo
