#include "service/native_keychain.h"

#include "model/texts.h"
#include "service/keyring_status.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"

// For secret_service_create_collection_dbus_path_sync(): the one call that tells a dismissed
// creation prompt (its path is "/") from a failure. secret_collection_create_sync() turns that
// path into an error about a missing collection.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace trelbo {

namespace {

// ---- Ownership of glib and libsecret values -----------------------------------------------------

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// A GList of items, each holding a reference.
struct ItemList {
    GList* list = nullptr;
    ItemList() = default;
    explicit ItemList(GList* items) : list(items) {}
    ItemList(ItemList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ItemList& operator=(ItemList&&) = delete;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
};

// ---- The item -------------------------------------------------------------------------------------

// Our own schema, used to search: its name is not matched (DONT_MATCH_NAME), so items that carry
// exactly the two attributes are found.
const SecretSchema* sessionSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "dev.trelbo.Session";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

Table attributes(const QString& service, const QString& origin)
{
    Table table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        g_strdup(nativeDigest(origin).toUtf8().constData()));
    return table;
}

// ---- Failures ---------------------------------------------------------------------------------------

[[noreturn]] void fail(qint32 status)
{
    throw NativeFailure(NativeFailure::keychain, status);
}

qint32 statusOf(const GError& error)
{
    if (error.domain == SECRET_ERROR && error.code == SECRET_ERROR_IS_LOCKED)
        return keyringStatus::locked;
    if (error.domain == G_IO_ERROR && error.code == G_IO_ERROR_CANCELLED)
        return keyringStatus::dismissed;
    if (error.domain == G_DBUS_ERROR
        && (error.code == G_DBUS_ERROR_SERVICE_UNKNOWN || error.code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || error.code == G_DBUS_ERROR_NO_SERVER || error.code == G_DBUS_ERROR_DISCONNECTED))
        return keyringStatus::noService;
    return keyringStatus::failed;
}

// Frees the error a libsecret call set, if any, and throws its failure.
void check(GError* error)
{
    if (!error)
        return;
    const qint32 status = statusOf(*error);
    g_error_free(error);
    fail(status);
}

struct ListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
using List = std::unique_ptr<GList, ListFree>; // the list only, not its elements

// ---- Calls ------------------------------------------------------------------------------------------

// The Secret Service with a session for secrets and its collections loaded. No bus or no service
// on it is "no service".
Object<SecretService> connectService()
{
    GError* error = nullptr;
    Object<SecretService> service(secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr, &error));
    if (error)
        g_error_free(error);
    if (!service)
        fail(keyringStatus::noService);
    return service;
}

// Every item of the origin, without unlocking anything (so without a prompt); with their secrets
// when `withSecrets` and the item is unlocked.
ItemList search(SecretService* service, const QString& serviceName, const QString& origin, bool withSecrets)
{
    const Table query = attributes(serviceName, origin);
    int flags = SECRET_SEARCH_ALL;
    if (withSecrets)
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    GError* error = nullptr;
    ItemList items(secret_service_search_sync(service, sessionSchema(), query.get(), SecretSearchFlags(flags),
                                              nullptr, &error));
    check(error);
    return items;
}

// Unlocks `objects` (items or collections) with the user's help: the keyring may show a prompt.
// Nothing unlocked means the prompt was dismissed.
void unlock(SecretService* service, GList* objects)
{
    GList* unlocked = nullptr;
    GError* error = nullptr;
    secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
    const ItemList unlockedObjects(unlocked);
    check(error);
    if (g_list_length(unlocked) < g_list_length(objects))
        fail(keyringStatus::dismissed);
}

// Asks the keyring to create the default collection; it prompts for the new keyring's password.
void createDefaultCollection(SecretService* service)
{
    const QByteArray label = texts::keyringCollectionLabel.toUtf8();
    const Table properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                 reinterpret_cast<GDestroyNotify>(g_variant_unref)));
    g_hash_table_insert(properties.get(), const_cast<char*>("org.freedesktop.Secret.Collection.Label"),
                        g_variant_ref_sink(g_variant_new_string(label.constData())));
    GError* error = nullptr;
    gchar* path = secret_service_create_collection_dbus_path_sync(
        service, properties.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
    const bool created = path && qstrcmp(path, "/") != 0;
    g_free(path);
    check(error);
    if (!created)
        fail(keyringStatus::dismissed);
}

// The default collection, unlocked. Without the user's action a locked or missing collection
// fails as locked; with it, the keyring may ask to unlock it or to create it with a password.
Object<SecretCollection> writableCollection(SecretService* service, bool userInitiated)
{
    GError* error = nullptr;
    Object<SecretCollection> collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    check(error);
    if (!collection) {
        if (!userInitiated)
            fail(keyringStatus::locked);
        createDefaultCollection(service);
        collection.reset(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                          nullptr, &error));
        check(error);
        if (!collection)
            fail(keyringStatus::failed);
    }
    if (secret_collection_get_locked(collection.get())) {
        if (!userInitiated)
            fail(keyringStatus::locked);
        const List objects(g_list_append(nullptr, collection.get()));
        unlock(service, objects.get());
    }
    return collection;
}

} // namespace

NativeKeychain::NativeKeychain(QString service) : m_service(std::move(service)) {}

std::optional<NativeSession> NativeKeychain::load(const QString& origin)
{
    const Object<SecretService> service = connectService();
    const ItemList items = search(service.get(), m_service, origin, true);
    // One item per origin; should another collection hold a copy, an unlocked one is preferred.
    SecretItem* found = nullptr;
    for (GList* node = items.list; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (!found || (secret_item_get_locked(found) && !secret_item_get_locked(item)))
            found = item;
    }
    if (!found)
        return std::nullopt;
    if (secret_item_get_locked(found))
        fail(keyringStatus::locked);
    const Value secret(secret_item_get_secret(found));
    if (!secret)
        fail(qint32(0));
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return decode(QByteArrayView(bytes, qsizetype(length)), origin);
}

void NativeKeychain::save(const NativeSession& session, bool userInitiated)
{
    const QByteArray document = encode(session);
    const Object<SecretService> service = connectService();
    const Object<SecretCollection> collection = writableCollection(service.get(), userInitiated);
    const Table itemAttributes = attributes(m_service, session.origin);
    const Value value(secret_value_new(document.constData(), document.size(), "application/json"));
    const QByteArray label = texts::keyringItemLabel.toString().arg(AppEnvironment::current().name()).toUtf8();
    GError* error = nullptr;
    // Without a schema here: libsecret would add an "xdg:schema" attribute even with DONT_MATCH_NAME.
    const Object<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, itemAttributes.get(),
                                                          label.constData(), value.get(),
                                                          SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    check(error);
    if (!item)
        fail(keyringStatus::failed);
}

void NativeKeychain::remove(const QString& origin, bool userInitiated)
{
    const Object<SecretService> service = connectService();
    const ItemList items = search(service.get(), m_service, origin, false);
    List locked;
    for (GList* node = items.list; node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(node->data)))
            locked.reset(g_list_prepend(locked.release(), node->data));
    }
    if (locked) {
        if (!userInitiated)
            fail(keyringStatus::locked);
        unlock(service.get(), locked.get());
    }
    for (GList* node = items.list; node; node = node->next) {
        GError* error = nullptr;
        secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &error);
        check(error);
    }
}

} // namespace trelbo
