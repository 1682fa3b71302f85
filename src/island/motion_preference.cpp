#include "island/motion_preference.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

const QString service = u"org.freedesktop.portal.Desktop"_s;
const QString path = u"/org/freedesktop/portal/desktop"_s;
const QString interface = u"org.freedesktop.portal.Settings"_s;
const QString gnomeGroup = u"org.gnome.desktop.interface"_s;
const QString gnomeKey = u"enable-animations"_s;
const QString kdeGroup = u"org.kde.kdeglobals.KDE"_s;
const QString kdeKey = u"AnimationDurationFactor"_s;

// The portal wraps a setting's value in one variant, or (its older Read) in two.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

MotionPreference::MotionPreference(bool reduced, QObject* parent)
    : QObject(parent), m_bus(QString()), m_reduced(reduced)
{
}

MotionPreference::MotionPreference(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, interface, u"SettingChanged"_s, this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    ask(gnomeGroup, gnomeKey);
    ask(kdeGroup, kdeKey);
}

MotionPreference& MotionPreference::system()
{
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

void MotionPreference::ask(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, u"Read"_s);
    call << group << key;
    const QDBusPendingCall pending = m_bus.asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        w->deleteLater();
        // No portal, or a setting it does not hold: that desktop asks for nothing.
        if (!reply.isError())
            take(group, key, reply.value().variant());
    });
}

void MotionPreference::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    take(group, key, value.variant());
}

void MotionPreference::take(const QString& group, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrapped(wrapped);
    if (group == gnomeGroup && key == gnomeKey) {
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
    setReduced(m_gnomeAnimations == false || m_kdeFactor == 0.0);
}

} // namespace trelbo
