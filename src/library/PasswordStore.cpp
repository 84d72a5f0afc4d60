/*
 * Keeps saved logins in the user's Secret Service keyring through libsecret and finds them by
 * host, user name and port. The keyring holds the truth: `credentials` is a list without passwords
 * that reload() rebuilds after each save() or remove(), while password() fetches one secret when
 * it is asked for. An item is the store's own when it has the program's schema and the marker in
 * m_marker; other programs' items are only read. The keyring calls are synchronous, so the calling
 * thread waits for them.
 */
#include "library/PasswordStore.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/Url.h"
#include "storage/SettingsStore.h"
#include "storage/ZelthProfile.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

// libsecret checks attributes against the schema, so each name that baseQuery() and save() use has
// to be listed. The port is declared as a string and goes through text both ways. The null name
// ends the table.
const SecretSchema& ownSchema()
{
    static const SecretSchema schema = {
        PasswordStore::schemaName,
        SECRET_SCHEMA_NONE,
        {
            { PasswordStore::serverAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
            { PasswordStore::userAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
            { PasswordStore::protocolAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
            { PasswordStore::markerAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "comment", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { PasswordStore::portAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The table frees its keys and values with g_free, hence the g_strdup copies: pointers into the
// map must not be put in directly.
Attributes makeAttributes(const std::map<std::string, std::string>& values)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [name, value] : values)
        g_hash_table_insert(table.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
    return table;
}

// Tells a missing attribute (none) from one that is present but empty.
std::optional<std::string> attribute(GHashTable* attributes, const char* name)
{
    auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// The port an item was saved on: none for the default (no attribute, or the
// "0" other programs write for none, or 443 itself); a value that is no
// port makes the item one that never fills.
struct ItemPort {
    bool valid { true };
    std::optional<int> port;
};

// "8443" gives port 8443 and "443" gives none, like a missing attribute. "80a" and "70000" give an
// invalid result, which callers skip rather than treat as the default port.
ItemPort itemPort(GHashTable* attributes)
{
    auto text = attribute(attributes, PasswordStore::portAttribute);
    if (!text || text->empty() || *text == "0")
        return {};
    int value = 0;
    for (char c : *text) {
        // The size is tested before each multiplication, so `value` never passes 655359 and a long
        // run of digits cannot overflow the int.
        if (c < '0' || c > '9' || value > 65535)
            return { false, std::nullopt };
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return { false, std::nullopt };
    if (value == SavedCredential::defaultPort)
        return {};
    return { true, value };
}

// None and 443 are the same port on either side, so an item without the attribute matches both. An
// item with an invalid port matches nothing.
bool hasPort(GHashTable* attributes, const std::optional<int>& port)
{
    auto found = itemPort(attributes);
    return found.valid && found.port.value_or(SavedCredential::defaultPort) == port.value_or(SavedCredential::defaultPort);
}

// The items a search found, released together.
class ItemList {
public:
    // Takes over the list and the reference held on each item.
    explicit ItemList(GList* items)
        : m_items(items)
    {
    }
    ~ItemList() { g_list_free_full(m_items, g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // The pointers are borrowed: they are valid only while this ItemList lives, so callers keep
    // the search result in a variable as long as they use them.
    std::vector<SecretItem*> items() const
    {
        std::vector<SecretItem*> result;
        for (GList* entry = m_items; entry; entry = entry->next)
            result.push_back(SECRET_ITEM(entry->data));
        return result;
    }

private:
    GList* m_items;
};

// The user's Secret Service, or none when it cannot be reached (no session
// bus, no keyring daemon). libsecret keeps the connection once made.
SecretService* service()
{
    GError* error = nullptr;
    // The caller owns one reference to the result and puts it in a ServiceHandle. A failure is
    // reported only as null.
    SecretService* connected = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    return connected;
}

struct ServiceDeleter {
    void operator()(SecretService* connected) const { g_object_unref(connected); }
};
using ServiceHandle = std::unique_ptr<SecretService, ServiceDeleter>;

// None means that the search failed; an empty list means that it worked and found nothing.
// removeAllItems() and save() depend on the difference. A null schema searches the items of all
// programs by attributes alone.
std::optional<ItemList> search(SecretService* connected, const SecretSchema* schema, const std::map<std::string, std::string>& values, int flags)
{
    auto attributes = makeAttributes(values);
    GError* error = nullptr;
    GList* found = secret_service_search_sync(connected, schema, attributes.get(), static_cast<SecretSearchFlags>(flags), nullptr, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    // ItemList can be neither copied nor moved, so it has to be built in place inside the
    // optional.
    return std::optional<ItemList>(std::in_place, found);
}

// Uses the secret already loaded with the item, or loads it now. None is returned when loading
// fails or when the secret is not valid UTF-8, so callers receive text or nothing.
std::optional<std::string> secretText(SecretItem* item)
{
    SecretValue* value = secret_item_get_secret(item);
    if (!value) {
        GError* error = nullptr;
        if (!secret_item_load_secret_sync(item, nullptr, &error)) {
            if (error)
                g_error_free(error);
            return std::nullopt;
        }
        value = secret_item_get_secret(item);
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> text;
    if (bytes && g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        text = std::string(bytes, length);
    secret_value_unref(value);
    return text;
}

// Deletes the program's items that carry these attributes; the number
// deleted, or -1 when the keyring could not be searched.
// Which items of a search to keep: those saved on one port (none for the
// default one).
struct ItemPortFilter {
    std::optional<int> port;
};

// The filter is needed because a query for the default port names no port and so also finds the
// item saved on 8443. Without it, deleting the first login would delete the second as well.
int deleteItems(SecretService* connected, const std::map<std::string, std::string>& query, std::optional<ItemPortFilter> filter = std::nullopt)
{
    auto found = search(connected, &ownSchema(), query, SECRET_SEARCH_ALL);
    if (!found)
        return -1;
    int deleted = 0;
    for (auto* item : found->items()) {
        if (filter) {
            Attributes attributes(secret_item_get_attributes(item));
            if (!hasPort(attributes.get(), filter->port))
                continue;
        }
        GError* error = nullptr;
        if (secret_item_delete_sync(item, nullptr, &error))
            ++deleted;
        if (error)
            g_error_free(error);
    }
    return deleted;
}

// For example "example.com (anna)". The label is for display in keyring programs; lookups here go
// by attributes.
std::string labelFor(const std::string& host, const std::string& username)
{
    return username.empty() ? host : host + " (" + username + ")";
}

}

PasswordStore& PasswordStore::shared()
{
    // The setting is read through a function at each use, so switching it takes effect without
    // remaking the store. The marker, by contrast, is fixed when the store is made.
    static PasswordStore* instance = [] {
        installProfileDeletionHook();
        return new PasswordStore(Dependencies { ZelthProfile::passwordsService(), [] { return SettingsStore::shared().useSystemKeyring.get(); } });
    }();
    return *instance;
}

// Loads the list at once, so credentialsForHost() can answer from memory straight after
// construction.
PasswordStore::PasswordStore(Dependencies dependencies)
    : m_marker(std::move(dependencies.passwordsService))
    , m_offersOtherItems(std::move(dependencies.offersOtherItems))
{
    reload();
}

// The attributes that identify one login of this profile. Both the search and the newly stored
// item use them, so a change here would stop existing items from being found.
std::map<std::string, std::string> PasswordStore::baseQuery(const std::string& host, const std::string& username, std::optional<int> port) const
{
    std::map<std::string, std::string> query {
        { serverAttribute, host },
        { userAttribute, username },
        { protocolAttribute, "https" },
        { markerAttribute, m_marker },
    };
    // The default port is left out, so a login saved with 443 and one saved with none are the same
    // item. For 8443 the text "8443" is added.
    if (port && *port != SavedCredential::defaultPort)
        query[portAttribute] = std::to_string(*port);
    return query;
}

// The result points into the same search as `found` and must not outlive it.
std::vector<SecretItem*> PasswordStore::ownItems(const std::vector<SecretItem*>& found, std::optional<int> port)
{
    // A search without the port attribute also finds the items saved on
    // other ports: only those of this port are the credential's.
    int wanted = port.value_or(SavedCredential::defaultPort);
    std::vector<SecretItem*> items;
    for (auto* item : found) {
        Attributes attributes(secret_item_get_attributes(item));
        auto saved = itemPort(attributes.get());
        if (saved.valid && saved.port.value_or(SavedCredential::defaultPort) == wanted)
            items.push_back(item);
    }
    return items;
}

// Neither unlocks the keyring nor loads any password. When the service cannot be reached or
// searched, the list becomes empty instead of keeping old entries.
void PasswordStore::reload()
{
    std::vector<SavedCredential> list;
    if (ServiceHandle connected { service() }) {
        if (auto found = search(connected.get(), &ownSchema(), { { markerAttribute, m_marker } }, SECRET_SEARCH_ALL)) {
            for (auto* item : found->items()) {
                Attributes attributes(secret_item_get_attributes(item));
                auto host = attribute(attributes.get(), serverAttribute);
                auto port = itemPort(attributes.get());
                // Without a host there is no site to offer the item on, and a port that cannot be
                // read must not pass for 443.
                if (!host || !port.valid)
                    continue;
                list.push_back({ *host, attribute(attributes.get(), userAttribute).value_or(""), false, port.port });
            }
        }
    }
    // The order comes from the fields and not from the order in which the keyring answers. For one
    // host and user name, the login on 443 comes before the one on 8443.
    std::sort(list.begin(), list.end(), [](const SavedCredential& a, const SavedCredential& b) {
        if (a.host != b.host)
            return a.host < b.host;
        if (a.username != b.username)
            return a.username < b.username;
        return a.effectivePort() < b.effectivePort();
    });
    credentials.set(std::move(list));
}

// Updates the item for this host, user name and port, or stores a new one when there is none. True
// means that the keyring accepted the password; false covers an unreachable service, a failed
// search and a refused write.
bool PasswordStore::save(const std::string& host, const std::string& username, const std::string& password, std::optional<int> port)
{
    ServiceHandle connected { service() };
    if (!connected)
        return false;
    auto query = baseQuery(host, username, port);
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(secret_value_new(password.c_str(), static_cast<gssize>(password.size()), "text/plain"), secret_value_unref);
    std::string label = labelFor(host, username);
    bool stored = false;

    // Asks for unlocking, since the secret of a locked item cannot be changed.
    auto found = search(connected.get(), &ownSchema(), query, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    // A failed search must not be taken for "no such item": storing now could add a second copy
    // beside the existing one.
    if (!found) {
        reload();
        return false;
    }
    auto items = ownItems(found->items(), port);
    if (!items.empty()) {
        // The item keeps its place and only its password changes: were the
        // change refused, the old password would still be there. Deleting
        // first and adding after would lose it on a failed add.
        GError* error = nullptr;
        stored = secret_item_set_secret_sync(items.front(), value.get(), nullptr, &error);
        if (error)
            g_error_free(error);
        if (stored) {
            // The new password is already stored at this point, so a failure to renew the label or
            // delete a copy is ignored and does not change the result.
            secret_item_set_label_sync(items.front(), label.c_str(), nullptr, nullptr);
            // Copies left by an older program or a manual edit would offer
            // the stale password too.
            for (size_t index = 1; index < items.size(); ++index)
                secret_item_delete_sync(items[index], nullptr, nullptr);
        }
    } else {
        // Added only after the search: as part of the query it would leave out items whose comment
        // differs, for instance one written in another language.
        query["comment"] = L("Enregistré par Vantrel");
        auto attributes = makeAttributes(query);
        GError* error = nullptr;
        stored = secret_service_store_sync(connected.get(), &ownSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &error);
        if (error)
            g_error_free(error);
    }
    // Runs after a refused write too, so the list shows what the keyring really holds.
    reload();
    return stored;
}

// The profile's own logins come first, from memory. Only when the site has none, and the setting
// allows it, are the items of other programs searched for in the keyring.
std::vector<SavedCredential> PasswordStore::credentialsForHost(const std::optional<std::string>& host) const
{
    if (!host)
        return {};
    // The page's site exactly: "www." is removed only at the front, so a
    // look-alike such as "bawww.nk.example" never becomes "bank.example".
    std::string site = siteHostOfHost(*host);
    std::vector<SavedCredential> own;
    for (const auto& credential : credentials.get()) {
        if (credential.host == site)
            own.push_back(credential);
    }
    if (!own.empty())
        return own;
    // The function may have been left unset in the dependencies; calling an empty std::function
    // would throw.
    if (m_offersOtherItems && m_offersOtherItems())
        return systemKeyringCredentials(site);
    return {};
}

std::vector<SavedCredential> PasswordStore::systemKeyringCredentials(const std::string& host) const
{
    std::vector<SavedCredential> result;
    std::string site = siteHostOfHost(host);
    if (site.empty())
        return result;
    ServiceHandle connected { service() };
    if (!connected)
        return result;
    for (const auto& server : { site, "www." + site }) {
        auto found = search(connected.get(), nullptr, { { serverAttribute, server } }, SECRET_SEARCH_ALL);
        if (!found)
            continue;
        for (auto* item : found->items()) {
            Attributes attributes(secret_item_get_attributes(item));
            // Items with this profile's marker are already listed in `credentials`.
            if (attribute(attributes.get(), markerAttribute) == m_marker)
                continue;
            auto port = itemPort(attributes.get());
            if (!port.valid)
                continue;
            result.push_back({ server, attribute(attributes.get(), userAttribute).value_or(""), true, port.port });
        }
    }
    return result;
}

// The flag on the credential chooses the path: own items are searched with schema and marker,
// others by server name alone and then compared by user name and port. The search may unlock the
// keyring, which can prompt the user.
std::optional<std::string> PasswordStore::password(const SavedCredential& credential) const
{
    ServiceHandle connected { service() };
    if (!connected)
        return std::nullopt;
    if (!credential.fromSystemKeyring) {
        auto found = search(connected.get(), &ownSchema(), baseQuery(credential.host, credential.username, credential.port), SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        if (!found)
            return std::nullopt;
        auto items = ownItems(found->items(), credential.port);
        if (items.empty())
            return std::nullopt;
        return secretText(items.front());
    }
    // Another program's item: exactly its server, and an item without an
    // account for a credential without a user name.
    auto found = search(connected.get(), nullptr, { { serverAttribute, credential.host } }, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!found)
        return std::nullopt;
    // The first item that matches decides the result, even when its secret cannot be read.
    for (auto* item : found->items()) {
        Attributes attributes(secret_item_get_attributes(item));
        if (attribute(attributes.get(), userAttribute).value_or("") == credential.username && hasPort(attributes.get(), credential.port))
            return secretText(item);
    }
    return std::nullopt;
}

// The query carries the program's schema and this profile's marker, so an item of another program
// is not deleted even when its credential is passed in. False covers both "nothing deleted" and
// "search failed".
bool PasswordStore::remove(const SavedCredential& credential)
{
    bool removed = false;
    if (ServiceHandle connected { service() })
        removed = deleteItems(connected.get(), baseQuery(credential.host, credential.username, credential.port), ItemPortFilter { credential.port }) > 0;
    reload();
    return removed;
}

// Deletes every login stored under one profile's marker. It takes the marker as an argument and
// uses no instance, so it also works for a profile other than the current one.
PasswordStore::Removal PasswordStore::removeAllItems(const std::string& passwordsService)
{
    Removal removal;
    ServiceHandle connected { service() };
    // An empty marker names no profile, so nothing is searched or deleted.
    if (!connected || passwordsService.empty())
        return removal;
    std::map<std::string, std::string> query { { markerAttribute, passwordsService } };
    // A locked item cannot be deleted: the search unlocks what it finds
    // first (the keyring may ask for its password). When the unlock is
    // refused, the items are still searched for, so none is counted as gone.
    auto deleteFound = [&](const ItemList& found) {
        for (auto* item : found.items()) {
            GError* error = nullptr;
            if (secret_item_delete_sync(item, nullptr, &error))
                ++removal.deleted;
            if (error)
                g_error_free(error);
        }
    };
    if (auto unlocked = search(connected.get(), &ownSchema(), query, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK))
        deleteFound(*unlocked);
    else if (auto found = search(connected.get(), &ownSchema(), query, SECRET_SEARCH_ALL))
        deleteFound(*found);
    else
        return removal;
    // What is left is counted by a new search, not worked out from the deletions, so refused
    // deletions show up. With five items and two refusals, `deleted` is 3 and `left` is 2.
    auto remaining = search(connected.get(), &ownSchema(), query, SECRET_SEARCH_ALL);
    if (!remaining)
        return removal;
    // Set only once the final search has answered: until then `left` says nothing about the
    // keyring.
    removal.reached = true;
    removal.left = remaining->items().size();
    return removal;
}

bool PasswordStore::mayFill(const SavedCredential& credential, const std::optional<Url>& page)
{
    if (!page || page->scheme() != "https")
        return false;
    auto site = siteHost(*page);
    // Both sides as sites: an item of other origin may carry "www.". The
    // port too (the URL gives https's 443 when it shows none): another port
    // of the host may be another server.
    return site && !site->empty() && *site == siteHostOfHost(credential.host) && isForPort(credential, page->port());
}

// A missing port counts as 443 on both sides.
bool PasswordStore::isForPort(const SavedCredential& credential, std::optional<int> pagePort)
{
    return credential.effectivePort() == pagePort.value_or(SavedCredential::defaultPort);
}

namespace {

// Created at first use, so it can be set or read whatever the order in which other static objects
// are built. All stores in the process share it.
PasswordStore::OwnerAuthenticator& ownerAuthenticator()
{
    static PasswordStore::OwnerAuthenticator authenticator;
    return authenticator;
}

}

void PasswordStore::setOwnerAuthenticator(OwnerAuthenticator authenticator)
{
    ownerAuthenticator() = std::move(authenticator);
}

// The answer goes through the main queue, whichever thread the authenticator answers on. The
// continuation therefore does not run inside this call, not even when the refusal is immediate.
void PasswordStore::authenticateOwner(const std::string& reason, std::function<void(bool granted)> continuation)
{
    auto forward = [continuation = std::move(continuation)](bool granted) {
        MainQueue::post([continuation, granted] { continuation(granted); });
    };
    // With no authenticator installed the answer is a refusal, so a caller waiting for the
    // continuation still gets one.
    if (!ownerAuthenticator()) {
        forward(false);
        return;
    }
    ownerAuthenticator()(reason, std::move(forward));
}

// The hook needs no store to exist, so deleting a profile removes its logins even in a run that
// has not opened the password list. The counts returned by removeAllItems() are not used here.
void PasswordStore::installProfileDeletionHook()
{
    ZelthProfile::setDeletionHook([](const ZelthProfile& profile) { removeAllItems(ZelthProfile::passwordsServiceFor(profile)); });
}

}
