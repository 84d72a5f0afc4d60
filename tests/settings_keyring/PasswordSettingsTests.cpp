// The passwords pane over a real gnome-keyring (scripts/with-keyring.sh)
// under Xvfb: the list of a profile's own logins, the search, the owner
// check before a password shows (the real dialog, checked by PAM with
// service files from a folder of the test's own), the trash, the generator
// and the keyring manager's button. Each test uses a profile marker of its
// own.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "library/PasswordStore.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"
#include "settings/BigStat.h"
#include "settings/PasswordSettings.h"
#include "storage/ZelthProfile.h"
#include "web/OwnerAuthentication.h"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/scrolledwindow.h>

#include <libsecret/secret.h>

#include <unistd.h>

namespace vantrel {
namespace {

// The items of the keyring that carry `marker`, as `secret-tool search`
// would list them.
size_t itemsMarked(const std::string& marker)
{
    // The table has no destroy functions: it borrows both strings, so the casts are harmless and
    // `marker` must outlive the search.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>(PasswordStore::markerAttribute), const_cast<char*>(marker.c_str()));
    // Without SECRET_SEARCH_ALL only one match would come back. A failed search gives a null list,
    // which counts as 0.
    GList* found = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    size_t count = g_list_length(found);
    g_list_free_full(found, g_object_unref);
    g_hash_table_unref(attributes);
    return count;
}

// Joins a pane in a real window to a real store under a random marker, and to an owner check whose
// PAM rules come from a temporary folder. Tests save logins first, then call show(), then look
// rows up by widget name.
class PasswordSettingsTest : public ::testing::Test {
protected:
    PasswordSettingsTest() { test::ensureToolkit(); }

    ~PasswordSettingsTest() override
    {
        // The window goes first: the pane's callbacks capture this fixture and its services use
        // the store. The check's folder is a process-wide setting and the keyring outlives the
        // process, so both are put back by hand.
        shown.reset();
        setOwnerCheckConfigurationFolder(std::nullopt);
        PasswordStore::removeAllItems(store.passwordsService());
    }

    // Builds a new pane over the same store and drops the window of any earlier one. Generated
    // passwords are numbered, \"pw-1\" then \"pw-2\", so a test can tell which one it sees. The
    // owner check is the real one, with its reason noted on the way.
    PasswordSettings& show(Glib::RefPtr<Gio::AppInfo> keyringManager = {})
    {
        PasswordSettings::Services services { store, [this] { return "pw-" + std::to_string(++generated); },
            [this](const std::string& reason, std::function<void(bool)> reply) {
                // Recorded before the dialog opens, so a test can count the questions asked as
                // well as read them.
                reasons.push_back(reason);
                askOwner(reason, OwnerCheckPurpose::reveal, std::move(reply));
            },
            keyringManager };
        pane = Gtk::make_managed<PasswordSettings>(world.settings, services);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<test::ShownWidget>(*scroller, 680, 900);
        return *pane;
    }

    // The owner check reads the "vantrel" service of this folder.
    void usePolicy(const std::optional<std::string>& policy)
    {
        if (policy)
            ASSERT_TRUE(writeAtomically(*policy, pam.file("vantrel")));
        else
            ::unlink(pam.file("vantrel").c_str());
        setOwnerCheckConfigurationFolder(pam.path());
    }

    // Rows are named host, bar, user: \"example.org|alice\", or \"banque.example|\" when there is
    // no user name. Gives null when the login is not listed. Look the row up again after a change
    // to the list rather than keep the pointer.
    Gtk::Widget* rowOf(const std::string& id)
    {
        for (auto* child = pane->list().get_first_child(); child; child = child->get_next_sibling()) {
            if (std::string(child->get_name()) == id)
                return child;
        }
        return nullptr;
    }

    Gtk::Button* buttonIn(Gtk::Widget& row, const std::string& label)
    {
        for (auto* button : test::descendants<Gtk::Button>(row)) {
            if (std::string(button->get_label()) == label)
                return button;
        }
        return nullptr;
    }

    // Names in display order. Labels placed directly in the list are skipped, so that a note is
    // not taken for a login.
    std::vector<std::string> listedIDs()
    {
        std::vector<std::string> ids;
        for (auto* child = pane->list().get_first_child(); child; child = child->get_next_sibling()) {
            if (!dynamic_cast<Gtk::Label*>(child))
                ids.push_back(child->get_name());
        }
        return ids;
    }

    // Found by its title among the visible toplevels, since the dialog is opened by the owner
    // check and no test holds a pointer to it. Null means that no dialog is up.
    static Gtk::Window* ownerDialog()
    {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_visible() && std::string(window->get_title()) == "Confirmer votre identité")
                return window;
        }
        return nullptr;
    }

    test::SettingsWorld world;
    test::TemporaryFolder pam;
    PasswordStore store { { ZelthProfile::passwordsServiceFor({ Uuid::random(), {}, {}, {} }) } };
    int generated { 0 };
    std::vector<std::string> reasons;
    // Owned by the widget tree inside `shown`; it dangles once `shown` is reset.
    PasswordSettings* pane { nullptr };
    std::unique_ptr<test::ShownWidget> shown;
};

TEST_F(PasswordSettingsTest, withoutLoginsTheCounterReadsZeroAndTheNoteStaysWhateverTheSearch)
{
    auto& passwords = show();
    EXPECT_EQ(passwords.countStat().value(), "0");
    ASSERT_NE(passwords.emptyNote(), nullptr);
    ASSERT_TRUE(test::input::click(passwords.searchField()));
    ASSERT_TRUE(test::input::type(passwords.searchField(), "zzz"));
    // Typed keys arrive through the event loop, so the text is awaited before the note is checked
    // again.
    ASSERT_TRUE(test::runUntil([&] { return std::string(passwords.searchField().get_text()) == "zzz"; }, 5));
    EXPECT_NE(passwords.emptyNote(), nullptr);
    EXPECT_EQ(passwords.keyringManagerButton(), nullptr) << "no keyring manager, no button";
}

TEST_F(PasswordSettingsTest, savedLoginsAreListedAndTheSearchKeepsThoseItMatches)
{
    ASSERT_TRUE(store.save("example.org", "alice", "a"));
    ASSERT_TRUE(store.save("banque.example", "", "b"));
    ASSERT_TRUE(store.save("mail.test", "EXAMPLE-bob", "c"));
    auto& passwords = show();
    EXPECT_EQ(passwords.countStat().value(), "3");
    EXPECT_EQ(passwords.emptyNote(), nullptr);
    // Saved in another order: the list sorts by host.
    EXPECT_EQ(listedIDs(), (std::vector<std::string> { "banque.example|", "example.org|alice", "mail.test|EXAMPLE-bob" }));
    EXPECT_NE(test::findLabel(*rowOf("banque.example|"), "—"), nullptr) << "a login without a user name";

    // Typed with the real keyboard: capitals find lower case, a user name
    // alone finds its login.
    ASSERT_TRUE(test::input::click(passwords.searchField()));
    ASSERT_TRUE(test::input::type(passwords.searchField(), "EXAMPLE"));
    // All three logins match, one of them by its user name, so the count is 3 even before the
    // first key. The text condition is what makes this wait for the typing to end.
    ASSERT_TRUE(test::runUntil([&] { return listedIDs().size() == 3 && std::string(passwords.searchField().get_text()) == "EXAMPLE"; }, 5));
    passwords.searchField().set_text("bob");
    // Checked without running the event loop: the list must be filtered by the time set_text
    // returns.
    EXPECT_EQ(listedIDs(), (std::vector<std::string> { "mail.test|EXAMPLE-bob" }));
    passwords.searchField().set_text("rien");
    EXPECT_TRUE(listedIDs().empty());
    EXPECT_EQ(passwords.emptyNote(), nullptr) << "a search without a match shows no note";
}

// Calls the filter directly, without a window or a keyring.
TEST(PasswordSettingsFilter, theSearchIgnoresLetterCaseButNotAccents)
{
    const std::vector<SavedCredential> credentials {
        { "example.org", "alice" },
        { "café.example", "" },
        { "boutique.test", "Élodie" },
        { "local.test", "ana", false, 8443 },
    };
    struct Case {
        std::string query;
        std::vector<std::string> hosts;
    };
    // The empty query keeps everything, while a single space is searched for as it is and finds
    // nothing. \"élodie\" finds \"Élodie\", so case folding reaches beyond ASCII, yet \"elodie\"
    // and \"cafe\" find nothing because accents count. \":8443\" matches through the port, which
    // is not part of the host text.
    const Case cases[] = {
        { "", { "example.org", "café.example", "boutique.test", "local.test" } },
        { "EXAMPLE", { "example.org", "café.example" } },
        { "ALICE", { "example.org" } },
        { "é", { "café.example", "boutique.test" } },
        { "e", { "example.org", "café.example", "boutique.test", "local.test" } },
        { "cafe", {} },
        { "élodie", { "boutique.test" } },
        { "elodie", {} },
        { ":8443", { "local.test" } },
        { " ", {} },
    };
    for (const auto& test : cases) {
        std::vector<std::string> hosts;
        for (const auto& credential : PasswordSettings::filtered(credentials, test.query))
            hosts.push_back(credential.host);
        // Compares whole lists, so the filter must also keep the credentials in their given order.
        EXPECT_EQ(hosts, test.hosts) << "'" << test.query << "'";
    }
}

TEST_F(PasswordSettingsTest, aPasswordShowsOnlyWhenTheSessionPasswordIsAccepted)
{
    ASSERT_TRUE(store.save("example.org", "alice", "S3cret!"));
    struct Case {
        const char* name;
        std::optional<std::string> policy;
        bool shown;
        const char* message; // What the dialog says after the answer.
    };
    // pam_permit accepts whatever is typed and pam_deny refuses it, so the policy alone decides
    // the outcome and no real session password is needed. The third names a module that does not
    // exist, which makes PAM fail rather than refuse; the dialog must then say something else.
    const Case cases[] = {
        { "accepted", "auth required pam_permit.so\naccount required pam_permit.so\n", true, nullptr },
        { "refused", "auth required pam_deny.so\naccount required pam_permit.so\n", false, "Mot de passe incorrect." },
        { "impossible to check", "auth required pam_vantrel_no_such_module.so\naccount required pam_permit.so\n", false,
            "Le mot de passe de session ne peut pas être vérifié sur ce système : le mot de passe reste masqué." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        usePolicy(test.policy);
        reasons.clear();
        auto& passwords = show();
        Gtk::Widget* row = rowOf("example.org|alice");
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(test::input::click(*buttonIn(*row, "Afficher")));
        Gtk::Window* dialog = nullptr;
        // The condition also stores the window it finds, so `dialog` is set for the steps below
        // once the wait succeeds.
        ASSERT_TRUE(test::runUntil([&] { return (dialog = ownerDialog()) && dialog->get_mapped(); }, 10));
        EXPECT_EQ(reasons, (std::vector<std::string> { "afficher le mot de passe de example.org" }));
        EXPECT_NE(test::findLabel(*dialog, "Vantrel veut afficher le mot de passe de example.org."), nullptr);
        auto entries = test::descendants<Gtk::PasswordEntry>(*dialog);
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_TRUE(test::input::click(*entries[0]));
        ASSERT_TRUE(test::input::type(*entries[0], "mon mot de passe"));
        ASSERT_TRUE(test::input::key(*entries[0], "Return"));

        if (test.shown) {
            ASSERT_TRUE(test::runUntil([&] { return passwords.revealed().count("example.org|alice") == 1; }, 10));
            // Looked up again, because revealing may have rebuilt the list and left the old row
            // pointer dangling.
            row = rowOf("example.org|alice");
            ASSERT_NE(row, nullptr) << listedIDs().size();
            EXPECT_NE(test::findLabel(*row, "S3cret!"), nullptr);
            ASSERT_NE(buttonIn(*row, "Masquer"), nullptr);
            EXPECT_FALSE(ownerDialog());
            // Hiding asks nothing.
            ASSERT_TRUE(test::waitUntilDrawn(*buttonIn(*row, "Masquer")));
            ASSERT_TRUE(test::input::click(*buttonIn(*row, "Masquer")));
            ASSERT_TRUE(test::runUntil([&] { return passwords.revealed().empty(); }, 5));
            EXPECT_EQ(std::string(passwords.searchField().get_text()), "");
            ASSERT_NE(rowOf("example.org|alice"), nullptr);
            EXPECT_EQ(test::findLabel(*rowOf("example.org|alice"), "S3cret!"), nullptr);
            // Still the one question from the reveal.
            EXPECT_EQ(reasons.size(), 1u);

        } else {
            // The label must be mapped, not merely present: a dialog may hold its message hidden
            // before the answer.
            ASSERT_TRUE(test::runUntil([&] { return test::findLabel(*dialog, test.message) && test::findLabel(*dialog, test.message)->get_mapped(); }, 10));
            // However the person answers, nothing shows.
            Gtk::Button* close = nullptr;
            // Either label may be on the closing button, so both are accepted. Hidden buttons are
            // ignored, as they cannot be clicked.
            for (auto* button : test::descendants<Gtk::Button>(*dialog)) {
                std::string label = button->get_label();
                if (button->get_mapped() && (label == "Annuler" || label == "Fermer"))
                    close = button;
                EXPECT_FALSE(button->get_mapped() && label == "Confirmer") << "a confirmation never stands in for the password";
            }
            ASSERT_NE(close, nullptr);
            ASSERT_TRUE(test::input::click(*close));
            ASSERT_TRUE(test::runUntil([&] { return !ownerDialog(); }, 5));
            // Leaves time for a late reply to arrive; checking at once would miss a password that
            // shows after the dialog has gone.
            ASSERT_TRUE(test::runPast(0.3));
            EXPECT_TRUE(passwords.revealed().empty());
            EXPECT_EQ(test::findLabel(*rowOf("example.org|alice"), "S3cret!"), nullptr);
            EXPECT_NE(buttonIn(*rowOf("example.org|alice"), "Afficher"), nullptr);
        }
        // Closes this case's window, so the next one starts with a fresh pane and nothing
        // revealed.
        shown.reset();
    }
}

TEST_F(PasswordSettingsTest, escapeClosesTheOwnerCheckAndNothingShows)
{
    ASSERT_TRUE(store.save("example.org", "alice", "S3cret!"));
    // This policy would accept any password, so nothing but the Escape key can keep the login
    // hidden here.
    usePolicy("auth required pam_permit.so\naccount required pam_permit.so\n");
    auto& passwords = show();
    ASSERT_TRUE(test::input::click(*buttonIn(*rowOf("example.org|alice"), "Afficher")));
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (dialog = ownerDialog()) && dialog->get_mapped(); }, 10));
    auto entries = test::descendants<Gtk::PasswordEntry>(*dialog);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(test::input::click(*entries[0]));
    ASSERT_TRUE(test::input::key(*entries[0], "Escape"));
    ASSERT_TRUE(test::runUntil([&] { return !ownerDialog(); }, 5));
    EXPECT_TRUE(passwords.revealed().empty());
    EXPECT_NE(buttonIn(*rowOf("example.org|alice"), "Afficher"), nullptr);
}

TEST_F(PasswordSettingsTest, withoutAnOwnerCheckNothingEverShows)
{
    ASSERT_TRUE(store.save("example.org", "alice", "S3cret!"));
    // The third service, the owner check, is an empty function. The pane must treat that as a
    // refusal and must not call it.
    PasswordSettings::Services services { store, [] { return std::string("x"); }, {}, {} };
    auto* passwords = Gtk::make_managed<PasswordSettings>(world.settings, services);
    test::ShownWidget window(*passwords, 680, 900);
    // Calls the reveal directly rather than through a button, so the refusal has to come from the
    // method itself.
    passwords->toggleReveal(store.credentials.get().front());
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_TRUE(passwords->revealed().empty());
}

TEST_F(PasswordSettingsTest, theTrashDeletesTheLoginFromTheKeyringAtOnce)
{
    ASSERT_TRUE(store.save("example.org", "alice", "a"));
    ASSERT_TRUE(store.save("example.org", "bob", "b"));
    auto& passwords = show();
    // Counted in the keyring itself, apart from the store's own list, so the later drop from 2 to
    // 1 proves a real deletion.
    ASSERT_EQ(itemsMarked(store.passwordsService()), 2u);
    Gtk::Widget* row = rowOf("example.org|alice");
    ASSERT_NE(row, nullptr);
    Gtk::Button* trash = nullptr;
    // The trash is found by its accessible name, as buttonIn compares visible labels only.
    for (auto* button : test::descendants<Gtk::Button>(*row)) {
        if (test::hasAccessibleName(*button, "Supprimer"))
            trash = button;
    }
    ASSERT_NE(trash, nullptr);
    ASSERT_TRUE(test::input::click(*trash));
    ASSERT_TRUE(test::runUntil([&] { return listedIDs() == std::vector<std::string> { "example.org|bob" }; }, 10));
    EXPECT_EQ(passwords.countStat().value(), "1");
    EXPECT_EQ(itemsMarked(store.passwordsService()), 1u);
    EXPECT_FALSE(store.password({ "example.org", "alice" }).has_value());
}

TEST_F(PasswordSettingsTest, copyPutsExactlyTheShownPasswordOnTheClipboard)
{
    auto& passwords = show();
    // Building the pane asks the generator once, hence \"pw-1\"; each press of the button asks it
    // again.
    EXPECT_EQ(std::string(passwords.generatedLabel().get_text()), "pw-1");
    ASSERT_TRUE(test::input::click(passwords.regenerateButton()));
    ASSERT_TRUE(test::runUntil([&] { return passwords.generated() == "pw-2"; }, 5));
    EXPECT_EQ(std::string(passwords.generatedLabel().get_text()), "pw-2");
    EXPECT_TRUE(test::hasAccessibleName(passwords.regenerateButton(), "Nouveau mot de passe"));

    ASSERT_TRUE(test::input::click(passwords.copyButton()));
    std::optional<std::string> copied;
    // The clipboard answers through the event loop. The callback writes to a local by reference,
    // so the wait below must follow before the test ends.
    passwords.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = passwords.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(test::runUntil([&] { return copied.has_value(); }, 5));
    EXPECT_EQ(*copied, "pw-2");
}

TEST_F(PasswordSettingsTest, theKeyringManagerOpensFromItsButton)
{
    // A desktop entry in this run's own applications folder.
    std::string applications = joinPath(g_get_user_data_dir(), "applications");
    ensureDirectory(applications);
    std::string marker = joinPath(pam.path(), "opened");
    // The entry takes the first ID the pane looks for as its file name. Its command only creates
    // the marker file, which shows that the button really launched it.
    ASSERT_TRUE(writeAtomically("[Desktop Entry]\nType=Application\nName=Mots de passe et clés\nExec=touch " + marker + "\n",
        joinPath(applications, PasswordSettings::keyringManagerIDs().front())));
    auto manager = PasswordSettings::findKeyringManager();
    ASSERT_TRUE(manager);
    auto& passwords = show(manager);
    ASSERT_NE(passwords.keyringManagerButton(), nullptr);
    EXPECT_EQ(std::string(passwords.keyringManagerButton()->get_label()), "Ouvrir le trousseau");
    ASSERT_TRUE(test::input::click(*passwords.keyringManagerButton()));
    EXPECT_TRUE(test::runUntil([&] { return fileExists(marker); }, 10));
}

}
}
