/*
 * Copies what QGuiApplication says of its screens into plain ScreenInfo values, so callers keep no
 * QScreen pointer that could outlive its output.
 */
#include "platform/desktop/screen_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace trelbo {

namespace {
ScreenInfo infoOf(const QScreen& screen)
{
    ScreenInfo info;
    info.connector = screen.name();
    info.manufacturer = screen.manufacturer();
    info.model = screen.model();
    info.serial = screen.serialNumber();
    info.geometry = QRectF(screen.geometry());
    info.available = QRectF(screen.availableGeometry());
    info.dpr = screen.devicePixelRatio();
    return info;
}
} // namespace

QList<ScreenInfo> QtScreenSource::screens() const
{
    QList<ScreenInfo> result;
    // Null while no screen exists; the result is then empty.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        result.append(infoOf(*primary));
    const QList<QScreen*> all = QGuiApplication::screens();
    for (const QScreen* screen : all) {
        // screens() holds the primary as well, which would otherwise be listed twice.
        if (screen != primary)
            result.append(infoOf(*screen));
    }
    return result;
}

} // namespace trelbo
