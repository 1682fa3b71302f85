/*
 * Folds Qt's separate screen notices into the one changed() signal, which carries no detail, so a
 * listener calls displays() to read the current set afresh. Screens present at construction and
 * screens added later go through the same follow().
 */
#include "app/shell/shell_ports.h"

#include "platform/desktop/screen_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace trelbo {

QtScreenWatcher::QtScreenWatcher(QObject* parent) : ScreenWatcher(parent)
{
    auto* app = qGuiApp;
    if (app == nullptr)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // Followed before changed() goes out, so the new screen's own later changes are announced
        // too.
        follow(screen);
        Q_EMIT changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenWatcher::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenWatcher::changed);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        follow(screen);
}

QList<IslandDisplay> QtScreenWatcher::displays() const
{
    return IslandDisplay::connected(QtScreenSource());
}

void QtScreenWatcher::follow(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenWatcher::changed);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenWatcher::changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenWatcher::changed);
}

} // namespace trelbo
