#include "service/keyring_status.h"
#include "service/native_failure.h"
#include "service/native_keychain.h"

#include <QTest>

#include <gio/gio.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Runs against a keyring daemon without a login keyring, so without a default collection
// (tests/support/keyring-run --no-login-keyring), and without a display for its prompts.
namespace {

const QString origin = u"https://api.example.com/"_s;

NativeSession session()
{
    NativeSession s;
    s.origin = origin;
    s.token = u"token-1"_s;
    s.userId = u"user-1"_s;
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    return s;
}

// One call to the Secret Service over the session bus, past every cache of libsecret.
GVariant* callService(const char* interface, const char* method, GVariant* arguments)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        qFatal("no session bus: run this test through keyring-run");
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  interface, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  -1, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        qFatal("the Secret Service did not answer %s", method);
    return reply;
}

// The object paths of the daemon's collections.
QStringList collections()
{
    GVariant* reply = callService("org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"));
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    QStringList paths;
    GVariantIter it;
    g_variant_iter_init(&it, boxed);
    const char* path = nullptr;
    while (g_variant_iter_next(&it, "&o", &path))
        paths.append(QString::fromUtf8(path));
    g_variant_unref(boxed);
    g_variant_unref(reply);
    paths.sort();
    return paths;
}

// The collection behind the alias "default"; "/" when there is none.
QString defaultCollection()
{
    GVariant* reply = callService("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"));
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    const QString result = QString::fromUtf8(path);
    g_variant_unref(reply);
    return result;
}

// The status of the keychain failure that `save` threw; 0 when it threw nothing or something else.
qint32 saveStatus(bool userInitiated)
{
    NativeKeychain keychain(u"dev.trelbo.mac.session.test"_s);
    try {
        keychain.save(session(), userInitiated);
    } catch (const NativeFailure& failure) {
        return failure.kind() == NativeFailure::keychain ? failure.status() : 0;
    }
    return 0;
}

} // namespace

class KeychainNoDefault : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveIntoAMissingDefaultCollection()
    {
        QCOMPARE(defaultCollection(), u"/"_s);
        const QStringList before = collections();

        // Without the user: nothing may ask, so nothing is created.
        QCOMPARE(saveStatus(false), keyringStatus::locked);
        QCOMPARE(collections(), before);

        // The user's own save asks the daemon to create the keyring; its password prompt cannot
        // show without a display.
        QCOMPARE(saveStatus(true), keyringStatus::dismissed);
        QCOMPARE(collections(), before);
        QCOMPARE(defaultCollection(), u"/"_s);
        NativeKeychain keychain(u"dev.trelbo.mac.session.test"_s);
        QVERIFY(!keychain.load(origin));
    }
};

QTEST_GUILESS_MAIN(KeychainNoDefault)
#include "tst_keychain_no_default.moc"
