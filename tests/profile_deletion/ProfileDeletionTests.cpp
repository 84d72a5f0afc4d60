// Deleting a profile from the "Profils" card, as a person does (the trash,
// then "Supprimer" in the alert), against a real gnome-keyring in a private
// D-Bus session: the profile's saved passwords go with it, another
// profile's stay.
#include "SettingsTestSupport.h"

#include "library/PasswordStore.h"
#include "platform/FileSystem.h"
#include "profiles/ProfileDirectory.h"
#include "settings/ProfilesCard.h"

#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>

#include <libsecret/secret.h>

namespace vantrel {
namespace {

// How many items of any program carry `marker`, read without the store.
int itemsMarked(const std::string& marker)
{
    // Made without free functions, the table only borrows its key and value, so `marker` must
    // outlive it.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>(PasswordStore::markerAttribute), const_cast<char*>(marker.c_str()));
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    // No schema is given, so items stored under any schema match. Without SECRET_SEARCH_ALL the
    // search would stop at the first match and the count could not reach 2.
    GList* found = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    int count = static_cast<int>(g_list_length(found));
    // The list and a reference to each item belong to the caller, so both are released here.
    g_list_free_full(found, g_object_unref);
    g_hash_table_unref(attributes);
    g_clear_object(&service);
    return count;
}

// Gives the first button under `root` whose label is exactly `text`, or null, which the caller
// must check before clicking.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& text)
{
    for (auto* button : test::descendants<Gtk::Button>(root)) {
        if (std::string(button->get_label()) == text)
            return button;
    }
    return nullptr;
}

}

TEST(ProfileDeletionTest, deletingAProfileFromTheCardErasesItsSavedPasswords)
{
    test::ensureToolkit();
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("preferences.json"));
    ZelthProfile work { *Uuid::parse("7A7A7A7A-0000-4000-8000-00000000007A"), "Travail", "#FF8A80", "letter" };
    ZelthProfile home { *Uuid::parse("8B8B8B8B-0000-4000-8000-00000000008B"), "Maison", "#7BD88F", "house.fill" };
    // The saved order sets the card's rows: the default profile is row 0, "Travail" row 1 and
    // "Maison" row 2.
    ZelthProfile::save(defaults, { ZelthProfile::defaultProfile, work, home });

    std::string workMarker = ZelthProfile::passwordsServiceFor(work);
    std::string homeMarker = ZelthProfile::passwordsServiceFor(home);
    {
        PasswordStore workStore({ workMarker });
        ASSERT_TRUE(workStore.save("intranet.example", "alice", "secret-1"));
        ASSERT_TRUE(workStore.save("mail.example", "alice", "secret-2"));
        PasswordStore homeStore({ homeMarker });
        ASSERT_TRUE(homeStore.save("banque.example", "alice", "secret-3"));
    }
    // Counted before the deletion, since finding 0 afterwards proves something only if 2 were
    // there.
    ASSERT_EQ(itemsMarked(workMarker), 2);
    ASSERT_EQ(itemsMarked(homeMarker), 1);

    // As the program does at start.
    PasswordStore::installProfileDeletionHook();
    int relaunches = 0;
    // The directory is given the default profile, and deleting another one must not call the
    // relaunch callback.
    ProfileDirectory directory(defaults, ZelthProfile::defaultProfile, { folder.file("app"), folder.file("cache") }, [&relaunches] { ++relaunches; });
    std::string workFolder = joinPath(joinPath(folder.file("app"), "Profiles"), work.id.text());
    // The profile's folder gets a folder inside it, so its removal has to take the content along.
    ensureDirectory(joinPath(workFolder, "WebsiteData"));

    auto* card = Gtk::make_managed<ProfilesCard>(directory);
    test::ShownWidget shown(*card, 600, 400);
    ASSERT_EQ(card->rows().size(), 3u);
    ASSERT_NE(card->rows()[1].remove, nullptr);
    ASSERT_TRUE(test::input::click(*card->rows()[1].remove));
    // The alert exists before it is on screen, and a pointer click needs it mapped.
    ASSERT_TRUE(test::runUntil([&] { return card->deleteAlert() && card->deleteAlert()->get_mapped(); }, 5));
    auto* confirm = buttonLabelled(*card->deleteAlert(), "Supprimer");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(test::input::click(*confirm));
    // The checks below wait for the row to go, two rows being left.
    ASSERT_TRUE(test::runUntil([&] { return card->rows().size() == 2; }, 10));

    EXPECT_EQ(itemsMarked(workMarker), 0);
    EXPECT_EQ(itemsMarked(homeMarker), 1);
    // A new store has to load its credentials from the keyring, which shows that the other
    // profile's password can still be read, not merely counted.
    PasswordStore homeStore({ homeMarker });
    ASSERT_EQ(homeStore.credentials.get().size(), 1u);
    EXPECT_EQ(homeStore.password(homeStore.credentials.get()[0]), "secret-3");
    EXPECT_FALSE(directoryExists(workFolder));
    // "Maison" has moved up from row 2 to row 1.
    EXPECT_EQ(card->rows()[1].profile, home);
    EXPECT_EQ(relaunches, 0);
    // The hook is set on the class, not on this directory, so it would outlast the test.
    ZelthProfile::setDeletionHook(nullptr);
}

}
