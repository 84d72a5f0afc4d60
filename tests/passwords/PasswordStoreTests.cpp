// Saved passwords against a real gnome-keyring in a private D-Bus session
// (scripts/with-keyring.sh). Each test uses profile markers of its own, so
// the tests do not see each other's items.
#include "TestSupport.h"

#include "KeyringTestSupport.h"

#include "library/PasswordStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/ZelthProfile.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

namespace vantrel {
namespace {

// A program other than ours, saving network passwords the usual way.
const SecretSchema& otherProgramSchema()
{
    // With SECRET_SCHEMA_NONE libsecret stores the schema name with the item and matches on it, so
    // these items can be told from the store's own and cleared by schema alone. The entry with a
    // null name ends the attribute list.
    static const SecretSchema schema = {
        "org.example.OtherBrowser.Password",
        SECRET_SCHEMA_NONE,
        {
            { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

// What the keyring holds, read without the store.
struct StoredItem {
    std::string label;
    std::map<std::string, std::string> attributes;
    std::string objectPath;
};

// Searches through libsecret with no schema, so items of any program match if they carry all the
// attributes in the query. Tests use it to check the keyring itself, since the store's list could
// be right while the keyring is wrong. The secrets are not loaded.
std::vector<StoredItem> itemsWithAttributes(const std::map<std::string, std::string>& query)
{
    // The table has no free functions and only borrows the strings of the query, which therefore
    // has to outlive the search; casting away const is harmless because nothing writes to them.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : query)
        g_hash_table_insert(attributes, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    // Without SECRET_SEARCH_ALL the search would return one match at most, and the tests that
    // count items would be meaningless.
    GList* found = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    std::vector<StoredItem> items;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        StoredItem stored;
        char* label = secret_item_get_label(item);
        stored.label = label;
        g_free(label);
        GHashTable* itemAttributes = secret_item_get_attributes(item);
        GHashTableIter iterator;
        gpointer name;
        gpointer value;
        g_hash_table_iter_init(&iterator, itemAttributes);
        while (g_hash_table_iter_next(&iterator, &name, &value))
            stored.attributes[static_cast<char*>(name)] = static_cast<char*>(value);
        g_hash_table_unref(itemAttributes);
        // The object path names the item inside the keyring daemon, so two searches can tell an
        // updated item from one that was deleted and made again.
        stored.objectPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        items.push_back(std::move(stored));
    }
    g_list_free_full(found, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return items;
}

// The server name doubles as the item's label. ASSERT_EQ leaves only this helper when it fails, so
// the calling test is marked as failed but goes on running. The message is read only on failure,
// when error is set.
void saveAsOtherProgram(const std::string& server, const std::string& user, const std::string& password)
{
    GError* error = nullptr;
    secret_password_store_sync(&otherProgramSchema(), SECRET_COLLECTION_DEFAULT, server.c_str(), password.c_str(), nullptr, &error,
        "server", server.c_str(), "user", user.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
}

// Tests get their stores from makeStore, or build one around marker(), and both paths note the
// marker so that TearDown can remove its items. Items saved under a marker that did not come from
// marker() would stay in the keyring.
class PasswordStoreTest : public testing::Test {
protected:
    // Leaves the keyring as the test found it.
    void TearDown() override
    {
        // A marker whose items are already gone must still count as all gone, as happens after a
        // test that deletes its profile. The keyring has to be unlocked by now, which is why tests
        // keep their lock in an inner scope.
        for (const auto& marker : m_markers)
            EXPECT_TRUE(PasswordStore::removeAllItems(marker).allGone());
        // No attributes are given, so the schema name alone selects the items: whatever
        // saveAsOtherProgram left is cleared, for any server.
        secret_password_clear_sync(&otherProgramSchema(), nullptr, nullptr, nullptr);
    }

    // A store for a profile of its own.
    std::unique_ptr<PasswordStore> makeStore(bool offersOtherItems = false)
    {
        // The setting is handed over as a function, and the flag is captured by value because that
        // function outlives this call.
        return std::make_unique<PasswordStore>(PasswordStore::Dependencies { marker(Uuid::random()), [offersOtherItems] { return offersOtherItems; } });
    }

    std::string marker(const Uuid& profile)
    {
        // The marker is derived from the profile's id, the other fields being left empty, so the
        // same id leads to the same items. It is noted before anything is saved, which lets
        // TearDown clean up even when the test stops early.
        m_markers.push_back(ZelthProfile::passwordsServiceFor({ profile, {}, {}, {} }));
        return m_markers.back();
    }

    // Puts a list into one line, in the order given: ids separated by spaces, with a star after
    // each item that came from elsewhere in the keyring. An own item of alice and a foreign one of
    // bob read "a.test|alice b.test|bob*", and an empty list reads "".
    static std::string describe(const std::vector<SavedCredential>& credentials)
    {
        std::string text;
        for (const auto& credential : credentials) {
            if (!text.empty())
                text += ' ';
            text += credential.id();
            if (credential.fromSystemKeyring)
                text += '*';
        }
        return text;
    }

private:
    std::vector<std::string> m_markers;
};

TEST_F(PasswordStoreTest, aSavedPasswordIsListedWithoutItsSecretAndReadBackOnDemand)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("site.test", "alice", "s3cret-é"));

    EXPECT_EQ(describe(store->credentials.get()), "site.test|alice");
    EXPECT_EQ(store->password(store->credentials.get()[0]), "s3cret-é");

    // The marker is kept in the item's description attribute, so searching for it finds exactly
    // what this store saved.
    auto items = itemsWithAttributes({ { "description", store->passwordsService() } });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "site.test (alice)");
    EXPECT_EQ(items[0].attributes["server"], "site.test");
    EXPECT_EQ(items[0].attributes["user"], "alice");
    EXPECT_EQ(items[0].attributes["protocol"], "https");
    EXPECT_EQ(items[0].attributes["comment"], "Enregistré par Vantrel");
    EXPECT_EQ(items[0].attributes["xdg:schema"], PasswordStore::schemaName);
}

TEST_F(PasswordStoreTest, savingAgainReplacesThePasswordOfTheSameItem)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("site.test", "alice", "first"));
    auto before = itemsWithAttributes({ { "description", store->passwordsService() } });
    ASSERT_TRUE(store->save("site.test", "alice", "second"));
    auto after = itemsWithAttributes({ { "description", store->passwordsService() } });

    ASSERT_EQ(after.size(), 1u);
    // The same object path shows that the item was updated in place; a delete followed by a new
    // save could lose the password if the second step failed.
    EXPECT_EQ(after[0].objectPath, before[0].objectPath);
    EXPECT_EQ(describe(store->credentials.get()), "site.test|alice");
    EXPECT_EQ(store->password(store->credentials.get()[0]), "second");
}

TEST_F(PasswordStoreTest, aSaveTheKeyringRefusesKeepsTheOldPassword)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("locked.test", "alice", "old"));
    {
        test::LockedKeyring locked;
        // Two refusals are tried: replacing the password of a known account and adding a new
        // account. Neither may change the list, so alice stays and bob does not appear.
        EXPECT_FALSE(store->save("locked.test", "alice", "new"));
        EXPECT_FALSE(store->save("locked.test", "bob", "other"));
        EXPECT_EQ(describe(store->credentials.get()), "locked.test|alice");
    }
    // Read only after the lock has ended, because the secret cannot be read from a locked keyring.
    // The item count that follows shows that the refused save for bob left nothing behind.
    EXPECT_EQ(store->password({ "locked.test", "alice", false }), "old");
    EXPECT_EQ(itemsWithAttributes({ { "description", store->passwordsService() } }).size(), 1u);
}

TEST_F(PasswordStoreTest, anEmptyUserNameLabelsTheItemWithTheHostAlone)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("site.test", "", "pin"));
    auto items = itemsWithAttributes({ { "description", store->passwordsService() } });
    ASSERT_EQ(items.size(), 1u);
    // With a user name the label would be "site.test (alice)"; without one there are no empty
    // brackets. The empty name is still a valid account and can be read back.
    EXPECT_EQ(items[0].label, "site.test");
    ASSERT_EQ(store->credentials.get().size(), 1u);
    EXPECT_EQ(store->credentials.get()[0].username, "");
    EXPECT_EQ(store->password(store->credentials.get()[0]), "pin");
}

TEST_F(PasswordStoreTest, theListIsSortedByHostThenUserName)
{
    auto store = makeStore();
    for (auto [host, user] : { std::pair { "b.test", "zoé" }, { "a.test", "bob" }, { "b.test", "Anna" }, { "b.test", "anna" } })
        ASSERT_TRUE(store->save(host, user, "x"));
    // Saved in another order on purpose. Names that differ only in case are separate accounts, and
    // "Anna" comes before "anna".
    EXPECT_EQ(describe(store->credentials.get()), "a.test|bob b.test|Anna b.test|anna b.test|zoé");
}

TEST_F(PasswordStoreTest, eachProfileSeesOnlyItsOwnItems)
{
    auto first = makeStore(true);
    auto second = makeStore(false);
    ASSERT_TRUE(first->save("site.test", "alice", "one"));
    ASSERT_TRUE(second->save("other.test", "bob", "two"));
    // The keyring now holds the items of both profiles, so reading it again shows that the list is
    // filtered by marker and does not merely repeat what this store saved.
    second->reload();

    EXPECT_EQ(describe(first->credentials.get()), "site.test|alice");
    EXPECT_EQ(describe(second->credentials.get()), "other.test|bob");
    EXPECT_EQ(describe(second->credentialsForHost("site.test")), "");
    // With items of other origin allowed, another profile's item is offered
    // as one, never as the profile's own.
    EXPECT_EQ(describe(first->credentialsForHost("other.test")), "other.test|bob*");
    // The secret of a foreign item is read through the credential that the host lookup returned,
    // the same way as for an own one.
    EXPECT_EQ(first->password(first->credentialsForHost("other.test")[0]), "two");
}

TEST_F(PasswordStoreTest, aPageIsOfferedOnlyThePasswordsOfExactlyItsSite)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("bank.test", "alice", "x"));
    ASSERT_TRUE(store->save("www.saved.test", "bob", "y"));
    struct Case {
        std::optional<std::string> host;
        const char* offered;
    };
    const Case cases[] = {
        { "bank.test", "bank.test|alice" },
        { "www.bank.test", "bank.test|alice" },
        { "WWW.Bank.TEST", "bank.test|alice" },
        // Look-alikes: "www." inside the name is part of the name.
        { "bawww.nk.test", "" },
        { "bank.www.test", "" },
        { "bankwww.test", "" },
        { "www.www.bank.test", "" },
        // Neither substrings nor neighbours.
        { "login.bank.test", "" },
        { "evilbank.test", "" },
        { "bank.test.evil", "" },
        { "ank.test", "" },
        // A saved host is compared as saved.
        { "www.saved.test", "" },
        { "saved.test", "" },
        { std::nullopt, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host.value_or("(none)"));
        EXPECT_EQ(describe(store->credentialsForHost(test.host)), test.offered);
    }
}

TEST_F(PasswordStoreTest, otherProgramsItemsAreOfferedOnlyWithoutOwnItemsAndWhenAllowed)
{
    saveAsOtherProgram("elsewhere.test", "bob", "theirs");
    saveAsOtherProgram("www.elsewhere.test", "carol", "theirs too");
    saveAsOtherProgram("evilelsewhere.test", "mallory", "no");
    saveAsOtherProgram("elsewhere.test.evil", "mallory", "no");
    auto allowing = makeStore(true);
    auto refusing = makeStore(false);

    auto offered = allowing->credentialsForHost("www.elsewhere.test");
    EXPECT_EQ(describe(offered), "elsewhere.test|bob* www.elsewhere.test|carol*");
    EXPECT_EQ(allowing->password(offered[0]), "theirs");
    EXPECT_EQ(allowing->password(offered[1]), "theirs too");
    EXPECT_EQ(describe(refusing->credentialsForHost("elsewhere.test")), "");
    EXPECT_EQ(describe(allowing->credentialsForHost("bawww.elsewhere.test")), "");

    // Own items and items of other origin are never mixed.
    ASSERT_TRUE(allowing->save("elsewhere.test", "me", "mine"));
    // A single own item is enough to hide the foreign ones: bob and carol were offered before this
    // save and no longer are.
    EXPECT_EQ(describe(allowing->credentialsForHost("elsewhere.test")), "elsewhere.test|me");
}

TEST_F(PasswordStoreTest, eachPortOfAHostKeepsAPasswordOfItsOwn)
{
    // Three saves must leave two items, because the port is part of an item's identity and 443
    // counts as no port. The third save therefore replaces "main" with "main again" and leaves the
    // password for 8443 alone.
    auto store = makeStore();
    ASSERT_TRUE(store->save("bank.test", "alice", "main"));
    ASSERT_TRUE(store->save("bank.test", "alice", "admin", 8443));
    // 443 is the default port: the same item as the one saved without port.
    ASSERT_TRUE(store->save("bank.test", "alice", "main again", 443));
    EXPECT_EQ(describe(store->credentials.get()), "bank.test|alice bank.test:8443|alice");

    auto items = itemsWithAttributes({ { "description", store->passwordsService() } });
    ASSERT_EQ(items.size(), 2u);
    // The item for the default port carries no port attribute at all, so just one of the two has
    // it.
    size_t withPort = std::count_if(items.begin(), items.end(), [](auto& item) { return item.attributes.count("port"); });
    EXPECT_EQ(withPort, 1u);

    EXPECT_EQ(store->password({ "bank.test", "alice", false }), "main again");
    EXPECT_EQ(store->password({ "bank.test", "alice", false, 8443 }), "admin");
    // A port without a password of its own gets nothing; the lookup does not fall back to the item
    // saved without a port.
    EXPECT_EQ(store->password({ "bank.test", "alice", false, 9443 }), std::nullopt);

    // Deleting one port's password leaves the other's.
    EXPECT_TRUE(store->remove({ "bank.test", "alice", false }));
    EXPECT_EQ(describe(store->credentials.get()), "bank.test:8443|alice");
    EXPECT_EQ(store->password({ "bank.test", "alice", false, 8443 }), "admin");
}

TEST_F(PasswordStoreTest, anotherProgramsItemKeepsItsPort)
{
    // Has an integer port, which the other schema here lacks, so libsecret expects an int for it
    // in the argument lists below.
    const SecretSchema schema = {
        "org.example.NetworkPassword",
        SECRET_SCHEMA_NONE,
        {
            { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "port", SECRET_SCHEMA_ATTRIBUTE_INTEGER },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "port item", "on 8443", nullptr, nullptr,
        "server", "ported.test", "user", "dan", "port", 8443, nullptr));
    // A port of 0 stands for no port: the credential then has an empty port and is treated as one
    // for the default port.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "no port item", "on 443", nullptr, nullptr,
        "server", "ported.test", "user", "eve", "port", 0, nullptr));
    auto store = makeStore(true);
    auto offered = store->credentialsForHost("ported.test");
    ASSERT_EQ(offered.size(), 2u);
    for (const auto& credential : offered) {
        SCOPED_TRACE(credential.id());
        bool dan = credential.username == "dan";
        EXPECT_EQ(credential.port, dan ? std::optional<int>(8443) : std::nullopt);
        EXPECT_EQ(store->password(credential), dan ? "on 8443" : "on 443");
        // Each item may fill only its own port. Dan's fills the page on 8443 and not the one
        // without a port, and eve's does the reverse.
        EXPECT_EQ(PasswordStore::mayFill(credential, Url::parse("https://ported.test:8443/")), dan);
        EXPECT_EQ(PasswordStore::mayFill(credential, Url::parse("https://ported.test/")), !dan);
    }
}

TEST_F(PasswordStoreTest, aDeletedCredentialLeavesTheList)
{
    auto store = makeStore();
    ASSERT_TRUE(store->save("site.test", "alice", "x"));
    ASSERT_TRUE(store->save("site.test", "bob", "y"));
    // The first entry is alice because the list is sorted by host and then by user name, whatever
    // the order of the saves.
    EXPECT_TRUE(store->remove(store->credentials.get()[0]));
    EXPECT_EQ(describe(store->credentials.get()), "site.test|bob");
    EXPECT_EQ(store->password({ "site.test", "alice", false }), std::nullopt);
}

TEST_F(PasswordStoreTest, deletingAProfileDeletesItsPasswordsOnly)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("preferences.json"));
    auto doomed = ZelthProfile::create(defaults, "Travail", "#FF0000", "letter");
    auto kept = ZelthProfile::create(defaults, "Maison", "#00FF00", "letter");
    // Both stores are tied to real profiles through their ids, so deleting the profile and
    // searching by marker concern the same items.
    PasswordStore doomedStore({ marker(doomed.id) });
    PasswordStore keptStore({ marker(kept.id) });
    ASSERT_TRUE(doomedStore.save("site.test", "alice", "x"));
    ASSERT_TRUE(doomedStore.save("other.test", "", "y"));
    ASSERT_TRUE(keptStore.save("site.test", "alice", "z"));
    // The hook has to be in place before the profile is deleted, since it is what links the
    // deletion to the passwords; the stores themselves are not told.
    PasswordStore::installProfileDeletionHook();
    ZelthProfile::deleteProfile(defaults, doomed.id, ZelthProfile::defaultID, folder.file("app"), folder.file("cache"));
    // The items were removed directly in the keyring, so both stores read it again before their
    // lists are compared.
    doomedStore.reload();
    keptStore.reload();
    EXPECT_TRUE(doomedStore.credentials.get().empty());
    EXPECT_TRUE(itemsWithAttributes({ { "description", doomedStore.passwordsService() } }).empty());
    EXPECT_EQ(describe(keptStore.credentials.get()), "site.test|alice");
    EXPECT_EQ(keptStore.password(keptStore.credentials.get()[0]), "z");
    // The hook is set through a static call and would outlast this test, so it is taken out for
    // the tests that follow.
    ZelthProfile::setDeletionHook(nullptr);
    test::runFor(0.05);
}

TEST_F(PasswordStoreTest, theDefaultProfileAndTheCurrentOneAreNeverDeletedWithTheirPasswords)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("preferences.json"));
    auto current = ZelthProfile::create(defaults, "Actuel", "#FF0000", "letter");
    PasswordStore store({ marker(current.id) });
    ASSERT_TRUE(store.save("site.test", "alice", "x"));
    PasswordStore::installProfileDeletionHook();

    // The same id is given as the profile to delete and as the current one, so the deletion must
    // be refused and the hook must not touch the passwords.
    ZelthProfile::deleteProfile(defaults, current.id, current.id, folder.file("app"), folder.file("cache"));

    store.reload();
    EXPECT_EQ(describe(store.credentials.get()), "site.test|alice");
    ZelthProfile::setDeletionHook(nullptr);
    test::runFor(0.05);
}

}
}

namespace vantrel {
namespace {

// The account alice on a.test exists three times, for this store, its neighbour and another
// program, so a removal that went by host or user instead of by marker would show in the counts.
TEST_F(PasswordStoreTest, removingAllOfAMarkerTakesOnlyItsItemsAndNeverCallsLockedOnesGone)
{
    auto store = makeStore();
    auto neighbour = makeStore();
    ASSERT_TRUE(store->save("a.test", "alice", "1"));
    ASSERT_TRUE(store->save("b.test", "", "2"));
    ASSERT_TRUE(neighbour->save("a.test", "alice", "3"));
    saveAsOtherProgram("a.test", "alice", "4");

    {
        // Nobody can unlock here: the items stay, and the answer says so.
        test::LockedKeyring locked;
        auto removal = PasswordStore::removeAllItems(store->passwordsService());
        // The outcome has to be told by the counts: 0 deleted and 2 left is not all gone. A caller
        // that took this for success would leave passwords behind unnoticed.
        EXPECT_FALSE(removal.allGone());
        EXPECT_EQ(removal.deleted, 0u);
        EXPECT_EQ(removal.left, 2u);
    }
    // Counted after the keyring is unlocked again, to confirm that the two items reported as left
    // are really there.
    EXPECT_EQ(itemsWithAttributes({ { "description", store->passwordsService() } }).size(), 2u);

    auto removal = PasswordStore::removeAllItems(store->passwordsService());
    EXPECT_TRUE(removal.allGone());
    EXPECT_EQ(removal.deleted, 2u);
    EXPECT_TRUE(itemsWithAttributes({ { "description", store->passwordsService() } }).empty());
    EXPECT_EQ(itemsWithAttributes({ { "description", neighbour->passwordsService() } }).size(), 1u);
    // This search goes by server alone, across all markers, so it relies on other tests having
    // cleaned up after themselves. Three items matched a.test before the removal; the store's own
    // is gone and two remain.
    EXPECT_EQ(itemsWithAttributes({ { "server", "a.test" } }).size(), 2u) << "the neighbour's and the other program's";

    EXPECT_FALSE(PasswordStore::removeAllItems("").allGone()) << "no marker, nothing deleted";
}

}
}
