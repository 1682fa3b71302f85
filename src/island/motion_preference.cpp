/*
 * Keeps one reduced-motion flag, either given at construction or derived from the GNOME and KDE
 * settings read through the portal. Each setting reaches take(), which remembers it and works out
 * the flag from both; setReduced() then signals real changes only.
 */
#include "island/motion_preference.h"

#include "platform/desktop/portal_settings.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

const QString gnomeGroup = u"org.gnome.desktop.interface"_s;
const QString gnomeKey = u"enable-animations"_s;
const QString kdeGroup = u"org.kde.kdeglobals.KDE"_s;
const QString kdeKey = u"AnimationDurationFactor"_s;

} // namespace

MotionPreference::MotionPreference(bool reduced, QObject* parent) : QObject(parent), m_reduced(reduced) {}

MotionPreference::MotionPreference(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    // Connected before reading, so that no answer is missed.
    auto* portal = new PortalSettings(bus, true, this);
    connect(portal, &PortalSettings::setting, this, &MotionPreference::take);
    portal->read(gnomeGroup, gnomeKey);
    portal->read(kdeGroup, kdeKey);
}

MotionPreference& MotionPreference::system()
{
    // Made on the first call as a child of qApp, so the application object must exist by then.
    static MotionPreference* preference = new MotionPreference(QDBusConnection::sessionBus(), qApp);
    return *preference;
}

void MotionPreference::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed(reduced);
}

void MotionPreference::take(const QString& group, const QString& key, const QVariant& value)
{
    if (group == gnomeGroup && key == gnomeKey) {
        // A value of another type is ignored and the earlier one stays.
        if (value.typeId() == QMetaType::Bool)
            m_gnomeAnimations = value.toBool();
    } else if (group == kdeGroup && key == kdeKey) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        if (ok)
            m_kdeFactor = factor;
    } else {
        return;
    }
    // Either desktop's setting is enough; a KDE factor of 0.5 does not reduce motion.
    setReduced(m_gnomeAnimations == false || m_kdeFactor == 0.0);
}

} // namespace trelbo
