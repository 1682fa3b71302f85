/*
 * Turns the screens a source reports into displays with an id, a name, frames and a notch, and
 * picks the one to use. The list is built in two passes: the first fills in each screen on its
 * own, the second changes ids and names that several displays share. Picking compares ids exactly,
 * so a preferred id works only as long as the same screen yields the same id.
 */
#include "island/island_display.h"

#include "model/texts.h"

#include <QHash>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

QString sessionID(const QString& connector)
{
    return u"session-"_s + connector;
}

bool builtInConnector(const QString& connector)
{
    // Matched as a prefix in any letter case: "eDP-1" counts as built in, "DP-1" does not.
    for (QStringView prefix : {u"eDP", u"LVDS", u"DSI"}) {
        if (connector.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

NotchGeometry notchOf(const ScreenInfo& info)
{
    // A notch needs a top inset and both side areas; its width is what they leave free, so 1500
    // wide with 650 on each side gives 200. Anything less falls back to the pill.
    if (info.safeTop > 0 && info.auxLeft && info.auxRight)
        return NotchGeometry{info.geometry.width() - *info.auxLeft - *info.auxRight, info.safeTop, false};
    return NotchGeometry::pill();
}

} // namespace

bool exactlyEqual(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool IslandDisplay::operator==(const IslandDisplay& other) const
{
    return id == other.id && name == other.name && exactlyEqual(frame, other.frame)
           && exactlyEqual(visibleFrame, other.visibleFrame) && backingScale == other.backingScale
           && isPrimary == other.isPrimary && isBuiltIn == other.isBuiltIn && notch == other.notch;
}

QList<IslandDisplay> IslandDisplay::connected(const ScreenSource& source)
{
    const QList<ScreenInfo> screens = source.screens();
    QList<IslandDisplay> displays;
    QStringList connectors;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const ScreenInfo& info = screens[i];
        if (info.geometry.isEmpty())
            continue;
        IslandDisplay display;
        // A version 5 UUID is a hash of its input, so the same screen gets the same id each time.
        // The line breaks keep the fields apart: "AB" with "C" differs from "A" with "BC".
        // Changing the order, separator or namespace changes every id made from a serial.
        display.id = info.serial.isEmpty()
                         ? sessionID(info.connector)
                         : QUuid::createUuidV5(idNamespace, info.manufacturer + u'\n' + info.model + u'\n' + info.serial)
                               .toString(QUuid::WithoutBraces)
                               .toUpper();
        display.name = info.model.isEmpty() ? info.connector : info.model;
        display.frame = info.geometry;
        display.visibleFrame = info.available;
        display.backingScale = info.dpr;
        // Uses the index in the source's list, so if the first screen is skipped for its empty
        // geometry, no display is primary.
        display.isPrimary = i == 0;
        display.isBuiltIn = builtInConnector(info.connector);
        display.notch = notchOf(info);
        displays.append(display);
        // Kept in step with displays: the second pass finds each connector by the display's index.
        connectors.append(info.connector);
    }

    // Two copies of one monitor model can report one serial (or none that differs).
    QHash<QString, int> ids;
    QHash<QString, int> names;
    // Counting finishes before anything is changed, so all displays sharing a value are altered,
    // not just the later ones.
    for (const IslandDisplay& display : std::as_const(displays)) {
        ++ids[display.id];
        ++names[display.name];
    }
    for (qsizetype i = 0; i < displays.size(); ++i) {
        if (ids.value(displays[i].id) > 1)
            displays[i].id = sessionID(connectors[i]);
        if (names.value(displays[i].name) > 1)
            displays[i].name = texts::displayNameWithConnector.toString().arg(displays[i].name, connectors[i]);
    }
    return displays;
}

std::optional<IslandDisplay> IslandDisplay::resolve(const QList<IslandDisplay>& displays, QStringView preferredID)
{
    const auto first = [&](auto&& accept) -> std::optional<IslandDisplay> {
        for (const IslandDisplay& display : displays) {
            if (accept(display))
                return display;
        }
        return std::nullopt;
    };
    if (displays.isEmpty())
        return std::nullopt;
    if (!preferredID.isEmpty()) {
        // A preferred display that is not connected falls through to the automatic choice.
        if (auto chosen = first([&](const IslandDisplay& d) { return d.id == preferredID; }))
            return chosen;
    }
    if (auto notched = first([](const IslandDisplay& d) { return d.isBuiltIn && !d.notch.isPill; }))
        return notched;
    if (auto primary = first([](const IslandDisplay& d) { return d.isPrimary; }))
        return primary;
    // Reached when no display is marked primary.
    return displays.first();
}

} // namespace trelbo
