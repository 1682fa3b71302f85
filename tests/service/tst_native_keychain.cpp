/*
 * Exercises NativeKeychain against a live Secret Service and checks its work through a second
 * route, plain libsecret calls. Tests save, load and remove through the vault, while rawItems
 * reads what is really stored and plant stores documents of the test's choosing. Both routes meet
 * at one item, found by the service name and the digest of the origin. That item and the default
 * collection are shared by the tests, so init clears the item first. Clearing needs an unlocked
 * keyring, which is why no test can follow lockedKeyring.
 */
#include "service/keyring_status.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/native_keychain.h"

#include <QTest>

#include <libsecret/secret.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Runs against a keyring daemon of its own (tests/support/keyring-run). The cases that lock the
// keyring come last.
namespace {

// The vaults and the raw helpers share this name; if they differed, rawItems would find nothing
// and the checks for an empty keyring would pass without proving anything.
const QString service = u"dev.trelbo.mac.session.test"_s;
const QString origin = u"https://api.example.com/"_s;

// Builds a session without the optional fields. Only the token varies, so tests can tell saves
// apart by it, and the expiry ends in 123 ms so that a store keeping whole seconds would be
// noticed.
NativeSession session(const QString& token)
{
    NativeSession s;
    s.origin = origin;
    s.token = token;
    s.userId = u"user-1"_s;
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    return s;
}

// The keyring seen directly through libsecret, without a schema, independently of the vault.
struct Raw {
    // Empty when the item gave out no secret, as for a locked item; this differs from a secret of
    // zero length.
    std::optional<QByteArray> secret;
    QHash<QString, QString> attributes;
    QString label;
    bool locked = false;
};

// Returns a reference that the caller must release with g_object_unref. The flags open the session
// needed to transfer secrets and load the collections up front.
SecretService* secretService()
{
    SecretService* s = secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr, nullptr);
    if (!s)
        qFatal("no Secret Service: run this test through keyring-run");
    return s;
}

// The lookup attributes of the test item, used both to search and to plant. The keys are literals
// and are not freed; the values are copies that the table frees. The caller releases the table.
GHashTable* itemAttributes()
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(table, const_cast<char*>("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table, const_cast<char*>("account"), g_strdup(nativeDigest(origin).toUtf8().constData()));
    return table;
}

// Copies out the items that match the test attributes. SECRET_SEARCH_ALL is needed to notice
// duplicates, since without it the search stops at one match. No unlock flag is given, so a locked
// item is still listed, without a prompt and without its secret.
QList<Raw> rawItems()
{
    SecretService* s = secretService();
    GHashTable* query = itemAttributes();
    GList* items = secret_service_search_sync(
        s, nullptr, query, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, nullptr);
    QList<Raw> result;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        Raw raw;
        raw.locked = secret_item_get_locked(item);
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // The secret is copied by length, so zero bytes survive, and before the value that
            // owns the buffer is released.
            raw.secret = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
        }
        GHashTable* attributes = secret_item_get_attributes(item);
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, attributes);
        while (g_hash_table_iter_next(&it, &key, &value))
            raw.attributes.insert(QString::fromUtf8(static_cast<char*>(key)), QString::fromUtf8(static_cast<char*>(value)));
        g_hash_table_unref(attributes);
        gchar* label = secret_item_get_label(item);
        raw.label = QString::fromUtf8(label);
        g_free(label);
        result.append(raw);
    }
    // Frees the list nodes and drops the reference held on each item; the result holds only copies
    // and is unaffected.
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(query);
    g_object_unref(s);
    return result;
}

// Stores the given bytes as they are under the attributes the vault searches by, so that load
// meets content that save did not write. The replace flag overwrites an item with the same
// attributes instead of adding a second one.
void plant(const QByteArray& document)
{
    SecretService* s = secretService();
    SecretCollection* collection =
        secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    GHashTable* attributes = itemAttributes();
    SecretValue* value = secret_value_new(document.constData(), document.size(), "application/json");
    SecretItem* item = secret_item_create_sync(collection, nullptr, attributes, "planted", value,
                                               SECRET_ITEM_CREATE_REPLACE, nullptr, nullptr);
    if (!item)
        qFatal("could not plant an item");
    g_object_unref(item);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    g_object_unref(s);
}

// Reads the lock state of the collection itself, which the tests check alongside the state of the
// item.
bool defaultCollectionLocked()
{
    SecretService* s = secretService();
    SecretCollection* collection =
        secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    g_object_unref(s);
    return locked;
}

// The failure a call threw: its kind, and its status for keychain failures; "none" when it did
// not throw.
template <typename Call>
QString failureOf(Call call)
{
    try {
        call();
        return u"none"_s;
    } catch (const NativeFailure& failure) {
        // A result reads like "keychain -25308" or "kind 3", so a failed comparison prints what
        // was thrown. Exceptions of other types pass through to the caller.
        if (failure.kind() == NativeFailure::keychain)
            return u"keychain %1"_s.arg(failure.status());
        return u"kind %1"_s.arg(int(failure.kind()));
    }
}

// Must produce the same text as the keychain branch of failureOf, because the two are compared as
// strings.
QString keychain(qint32 status)
{
    return u"keychain %1"_s.arg(status);
}

} // namespace

class NativeKeychainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test function and again before each data row, so a
        // planted document does not reach the next row. The removal must also work when the stored
        // document cannot be decoded.
        NativeKeychain(service).remove(origin);
        // Asks libsecret instead of the vault, so a removal that only claimed to succeed is
        // caught. A failure here skips the test function.
        QVERIFY(rawItems().isEmpty());
    }

    void nothingSaved()
    {
        NativeKeychain vault(service);
        // A missing item is an empty optional, not an exception.
        QVERIFY(!vault.load(origin));
        vault.remove(origin); // nothing there: success
    }

    void savingTwiceKeepsOneItem()
    {
        NativeKeychain vault(service);
        vault.save(session(u"first"_s));
        // The flag is set on this save only, so both forms of the call must end up at the same
        // item.
        vault.save(session(u"second"_s), true);
        QCOMPARE(rawItems().size(), 1);
        const std::optional<NativeSession> loaded = vault.load(origin);
        QVERIFY(loaded);
        QCOMPARE(loaded->token, u"second"_s);
        // The expiry does not depend on the token, so a session built with another token gives the
        // expected value, milliseconds included.
        QCOMPARE(loaded->expiresAt, session(u"x"_s).expiresAt);
        vault.remove(origin, true);
        QVERIFY(rawItems().isEmpty());
    }

    void itemNamesNothingButServiceAndAccount()
    {
        NativeKeychain vault(service);
        // The optional fields are filled in so that any of them leaking into the attributes or the
        // label would show.
        NativeSession full = session(u"secret-token-123"_s);
        full.scope = NativeScope{u"ws_1"_s, u"conn-1"_s};
        full.shopDomain = u"shop.myshopify.com"_s;
        full.email = u"me@example.com"_s;
        vault.save(full);

        const QList<Raw> items = rawItems();
        QCOMPARE(items.size(), 1);
        QHash<QString, QString> attributes = items.first().attributes;
        // gnome-keyring itself shows the generic item type as "xdg:schema" once it has reread the
        // keyring file; the vault never writes that attribute.
        if (attributes.value(u"xdg:schema"_s) == u"org.freedesktop.Secret.Generic")
            attributes.remove(u"xdg:schema"_s);
        QHash<QString, QString> expected{{u"service"_s, service}, {u"account"_s, nativeDigest(origin)}};
        // The whole map is compared, so one extra attribute fails the test. Attributes serve for
        // lookup and are not protected like the secret, so they must not carry session data.
        QCOMPARE(attributes, expected);
        QCOMPARE(items.first().label, u"Trelbo session"_s);
        QVERIFY(!items.first().label.contains(u"secret-token-123"));

        const std::optional<NativeSession> loaded = vault.load(origin);
        QCOMPARE(loaded->scope, full.scope);
        QCOMPARE(loaded->shopDomain, full.shopDomain);
        QCOMPARE(loaded->email, full.email);
    }

    void minimalSessionLeavesTheOptionalKeysOut()
    {
        NativeKeychain vault(service);
        vault.save(session(u"t"_s));
        // The stored bytes are parsed directly, because a loaded session would look the same
        // whether a key was left out or written as null.
        const QJsonObject document = QJsonDocument::fromJson(*rawItems().first().secret).object();
        QVERIFY(!document.contains(u"scope"));
        QVERIFY(!document.contains(u"shopDomain"));
        QVERIFY(!document.contains(u"email"));
        const std::optional<NativeSession> loaded = vault.load(origin);
        QVERIFY(!loaded->scope && !loaded->shopDomain && !loaded->email);
    }

    void plantedDocumentsAreRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("document");
        // The JSON rows start from a valid document and change one key, so a refusal can only come
        // from that key.
        const QByteArray good = NativeSessionStorage::encode(session(u"t"_s));
        auto with = [&good](const QString& key, const QJsonValue& value) {
            QJsonObject object = QJsonDocument::fromJson(good).object();
            // Insert replaces a key that exists and adds one that does not; scope is added, as the
            // minimal session has none.
            object.insert(key, value);
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("empty token") << with(u"token"_s, u""_s);
        QTest::newRow("empty user id") << with(u"userId"_s, u""_s);
        // The item is still filed under the expected account, so only the origin inside the
        // document can give it away.
        QTest::newRow("foreign origin") << with(u"origin"_s, u"https://other.example.com/"_s);
        // The dot is what makes this id bad; ws_1 is accepted in an earlier test.
        QTest::newRow("bad workspace_id") << with(u"scope"_s, QJsonObject{{u"workspace_id"_s, u"ws.1"_s}, {u"connection_id"_s, u"c"_s}});
        QTest::newRow("token of the wrong type") << with(u"token"_s, 5);
        QTest::newRow("not JSON") << QByteArray("token=abc");
    }

    void plantedDocumentsAreRefusedAndKept()
    {
        QFETCH(QByteArray, document);
        plant(document);
        NativeKeychain vault(service);
        QCOMPARE(failureOf([&] { vault.load(origin); }), u"kind %1"_s.arg(int(NativeFailure::invalidResponse)));
        QCOMPARE(rawItems().size(), 1);
        // A refused document must stay byte for byte as it was: load may neither delete nor
        // rewrite it.
        QCOMPARE(*rawItems().first().secret, document);
    }

    // ---- Locked keyring: last, the keyring stays locked -----------------------------------------------

    void lockedKeyring()
    {
        NativeKeychain vault(service);
        // Saved while the keyring is still open, so that there is an item to load and remove once
        // it is locked.
        vault.save(session(u"t"_s));
        SecretService* s = secretService();
        SecretCollection* collection =
            secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        GList* objects = g_list_append(nullptr, collection);
        // The call returns how many objects it locked, and one was passed.
        QVERIFY(secret_service_lock_sync(s, objects, nullptr, nullptr, nullptr) == 1);
        // Frees the list nodes only; the collection has its own reference, released next.
        g_list_free(objects);
        g_object_unref(collection);
        g_object_unref(s);

        // Without the user's action each call must report the locked state and not raise a prompt.
        QCOMPARE(failureOf([&] { vault.load(origin); }), keychain(keyringStatus::locked));
        QCOMPARE(failureOf([&] { vault.save(session(u"u"_s), false); }), keychain(keyringStatus::locked));
        QCOMPARE(failureOf([&] { vault.remove(origin, false); }), keychain(keyringStatus::locked));
        // On an empty list value(0) gives a default Raw, whose locked is false, so this also
        // proves that the item is still there.
        QVERIFY(rawItems().value(0).locked);
        QVERIFY(defaultCollectionLocked());

        // With the user's action the keyring asks to be unlocked; without a display the prompt is
        // dismissed.
        QCOMPARE(failureOf([&] { vault.save(session(u"u"_s), true); }), keychain(keyringStatus::dismissed));
        // A dismissed prompt has its own status, which lets callers tell a refusal by the user
        // from a keyring that was merely locked.
        QCOMPARE(failureOf([&] { vault.remove(origin, true); }), keychain(keyringStatus::dismissed));
        // Neither the failed save nor the failed removal may have deleted or unlocked the item.
        QVERIFY(rawItems().value(0).locked);
    }
};

// Runs on QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(NativeKeychainTest)
#include "tst_native_keychain.moc"
