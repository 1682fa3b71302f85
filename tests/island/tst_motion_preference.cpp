/*
 * Runs MotionPreference against a settings portal that the test itself plays over a real session
 * bus. FakePortal answers Read from a table keyed "group/key" and emits SettingChanged on its own
 * connection, while the preference listens on another, so replies and signals arrive only while
 * the event loop runs. A test therefore registers the portal first, then builds the preference,
 * waits in answered() and only then judges reduced() or sends changes.
 */
#include "island/motion_preference.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QSignalSpy>
#include <QDBusVariant>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QString gnome = u"org.gnome.desktop.interface"_s;
const QString kde = u"org.kde.kdeglobals.KDE"_s;

// The desktop portal's settings as a desktop serves them on the session bus, from its own
// connection: Read answers a value wrapped twice, an unknown setting is an error. It owns the
// portal's name, taking it from any other owner and queueing behind none (registered says so), so
// the preference never reads another portal's settings.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QHash<QString, QVariant> values)
        : values(std::move(values)), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"portal"_s))
    {
        // Exported before the name is claimed, so a caller that reaches the portal by name finds
        // Read there.
        bus.registerObject(u"/org/freedesktop/portal/desktop"_s, this,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
            u"org.freedesktop.portal.Desktop"_s, QDBusConnectionInterface::ReplaceExistingService,
            QDBusConnectionInterface::DontAllowReplacement);
        registered = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    ~FakePortal() override
    {
        bus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
        bus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
        // connectToBus hands back the open connection of a name already in use; dropping the name
        // here gives the next FakePortal a new one.
        QDBusConnection::disconnectFromBus(u"portal"_s);
    }

    void change(const QString& group, const QString& key, const QVariant& value)
    {
        // Only the signal goes out: values keeps its old entry, which Read would still answer.
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

    QHash<QString, QVariant> values;
    QDBusConnection bus;
    bool registered = false;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        const auto it = values.constFind(group + u'/' + key);
        if (it == values.cend()) {
            // The error takes the place of the normal reply, so the empty value returned next is
            // not sent.
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"Requested setting not found"_s);
            return {};
        }
        // fromValue stores the inner QDBusVariant as a value; QDBusVariant(QDBusVariant(*it))
        // would be a plain copy, wrapped once.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

Q_SIGNALS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// Waits until the preference has its answers.
bool answered(const MotionPreference& preference)
{
    // Counts on pending calls being watched by children of the preference. qWaitFor runs the event
    // loop, which the portal in this same thread needs to reply, and returns false on timeout.
    return QTest::qWaitFor([&] { return preference.findChildren<QDBusPendingCallWatcher*>().isEmpty(); });
}

} // namespace

// Reduced motion from the desktop portal on a private session bus (tests/support/session-bus),
// which starts no portal of the machine's.
class MotionPreferenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromThePortal_data()
    {
        QTest::addColumn<QVariant>("animations");  // GNOME's enable-animations, if served
        QTest::addColumn<QVariant>("factor");      // KDE's AnimationDurationFactor, if served
        QTest::addColumn<bool>("reduced");
        QTest::newRow("GNOME without animations") << QVariant(false) << QVariant() << true;
        QTest::newRow("GNOME with animations") << QVariant(true) << QVariant() << false;
        QTest::newRow("KDE at factor 0") << QVariant() << QVariant(0.0) << true;
        QTest::newRow("KDE at factor 1") << QVariant() << QVariant(1.0) << false;
        QTest::newRow("neither served") << QVariant() << QVariant() << false;
        // The text "false" converts to the bool false, so reading it without checking its type
        // would reduce motion.
        QTest::newRow("a setting of another type") << QVariant(u"false"_s) << QVariant() << false;
    }

    void fromThePortal()
    {
        QFETCH(QVariant, animations);
        QFETCH(QVariant, factor);
        QHash<QString, QVariant> values;
        if (animations.isValid())
            values.insert(gnome + u"/enable-animations"_s, animations);
        if (factor.isValid())
            values.insert(kde + u"/AnimationDurationFactor"_s, factor);
        FakePortal portal(values);
        QVERIFY(portal.registered);
        MotionPreference preference(QDBusConnection::sessionBus());
        // No event loop has run since construction, so even the rows expecting true start out
        // unreduced.
        QVERIFY(!preference.reduced());
        QVERIFY(answered(preference));
        QTEST(preference.reduced(), "reduced");
    }

    void followsChanges()
    {
        FakePortal portal({{gnome + u"/enable-animations"_s, true}});
        QVERIFY(portal.registered);
        MotionPreference preference(QDBusConnection::sessionBus());
        QVERIFY(answered(preference));
        QSignalSpy changed(&preference, &MotionPreference::changed);
        portal.change(gnome, u"enable-animations"_s, false);
        QTRY_VERIFY(preference.reduced());
        QCOMPARE(changed.size(), 1);
        // Signals from one connection arrive in order: once the next change shows, this unrelated
        // one has been handled, and a count of 2 proves it emitted nothing.
        portal.change(u"org.gnome.desktop.a11y"_s, u"always-show-text-caret"_s, true);
        portal.change(gnome, u"enable-animations"_s, true);
        QTRY_VERIFY(!preference.reduced());
        QCOMPARE(changed.size(), 2);
        // Factor 0 is enough on its own, though GNOME's animations are on and KDE's setting was
        // not served at the start.
        portal.change(kde, u"AnimationDurationFactor"_s, 0.0);
        QTRY_VERIFY(preference.reduced());
    }

    void withoutAPortal()
    {
        MotionPreference preference(QDBusConnection::sessionBus());
        QVERIFY(answered(preference));
        QVERIFY(!preference.reduced());
        MotionPreference fixed(true);
        QVERIFY(fixed.reduced());
    }
};

QTEST_GUILESS_MAIN(MotionPreferenceTest)
#include "tst_motion_preference.moc"
