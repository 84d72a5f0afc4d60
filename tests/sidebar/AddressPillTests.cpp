/*
 * Checks the address pill: the symbol and text it draws from a tab, and the tools it shows beside
 * them. The table test calls the static functions on bare tabs. The SidebarTest cases change the
 * store, a setting or the tab, then call flush() so that the pill catches up before it is read.
 * Where the password key matters, FakeCredentials stands in for the keyring and records the hosts
 * it is asked for.
 */
#include "SidebarTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "sidebar/AddressPill.h"
#include "sidebar/PasswordFillButton.h"
#include "sidebar/ShieldButton.h"
#include "web/PagePasswords.h"

namespace vantrel::test {

namespace {

// One row of the table: the first three fields make the tab, the last two are what the pill should
// give. A text of nullopt means that there is no address to show, as on the new-tab page.
struct PillCase {
    std::optional<std::string> url;
    bool ghost;
    std::optional<InternalPage> internalPage;
    std::string symbol;
    std::optional<std::string> text;
};

std::shared_ptr<BrowserTab> makeTab(const PillCase& item)
{
    return BrowserTab::create({ .url = item.url ? Url::parse(*item.url) : std::nullopt, .title = "Page",
        .internalPage = item.internalPage, .isGhost = item.ghost });
}

// Replaces the keyring's look-up for one test.
class FakeCredentials {
public:
    // The old look-up is saved in the initialiser list, before the body puts the new one in its
    // place.
    explicit FakeCredentials(std::vector<SavedCredential> saved)
        : m_previous(PasswordAccess::current().credentialsForHost)
    {
        // The function keeps a pointer to this object for askedHosts, so it must not stay
        // installed after the object is gone; the destructor sees to that.
        PasswordAccess::current().credentialsForHost = [saved = std::move(saved), this](const std::optional<std::string>& host) {
            askedHosts.push_back(host.value_or("(none)"));
            std::vector<SavedCredential> found;
            for (const auto& credential : saved) {
                if (host && credential.host == *host)
                    found.push_back(credential);
            }
            return found;
        };
    }
    // PasswordAccess is shared by the whole process, so without this the next test would get the
    // fake answers.
    ~FakeCredentials() { PasswordAccess::current().credentialsForHost = m_previous; }

    std::vector<std::string> askedHosts;

private:
    std::function<std::vector<SavedCredential>(const std::optional<std::string>&)> m_previous;
};

}

TEST(AddressPillText, showsLockAndSiteByScheme)
{
    // Only the host is shown, in lower case and without its path. The lock is closed for https and
    // open for plain http, but a ghost tab's mask wins over both: the same http address gives
    // "lock.open" or "theatermasks.fill".
    const std::vector<PillCase> cases {
        { "https://www.example.com/login", false, std::nullopt, "lock.fill", "example.com" },
        { "http://example.com/", false, std::nullopt, "lock.open", "example.com" },
        { "http://WWW.Exemple.FR/", false, std::nullopt, "lock.open", "exemple.fr" },
        // Only one leading "www." goes: the site keeps the rest of its name.
        { "https://www.awww.example.com/", false, std::nullopt, "lock.fill", "awww.example.com" },
        { "file:///tmp/page.html", false, std::nullopt, "lock.open", "" },
        { "http://example.com/", true, std::nullopt, "theatermasks.fill", "example.com" },
        { std::nullopt, false, InternalPage::newTab, "magnifyingglass", std::nullopt },
    };
    for (const auto& item : cases) {
        auto tab = makeTab(item);
        EXPECT_EQ(AddressPill::leadingSymbol(tab.get()), item.symbol) << item.url.value_or("(new tab)");
        EXPECT_EQ(AddressPill::addressText(tab.get()), item.text) << item.url.value_or("(new tab)");
    }
    // No tab at all looks like the new-tab page, with the magnifying glass and no address.
    EXPECT_EQ(AddressPill::leadingSymbol(nullptr), "magnifyingglass");
    EXPECT_EQ(AddressPill::addressText(nullptr), std::nullopt);
}

TEST_F(SidebarTest, pillFollowsTheActiveTabAndShowsItsTools)
{
    auto* pill = Gtk::make_managed<AddressPill>(store, world.settings);
    show(*pill);
    EXPECT_EQ(pill->text(), "Rechercher ou saisir une adresse");
    EXPECT_EQ(pill->shieldButton(), nullptr);

    // addTab() does not select the tab, so the pill keeps its prompt until select() is called.
    auto page = addTab("Banque", "https://www.banque.example/");
    store.select(page);
    pill->flush();
    EXPECT_EQ(pill->symbolName(), "lock.fill");
    EXPECT_EQ(pill->text(), "banque.example");
    ASSERT_NE(pill->shieldButton(), nullptr);
    EXPECT_NE(pill->starButton(), nullptr);
    EXPECT_EQ(pill->passwordButton(), nullptr);

    // The setting removes the shield alone; the star has to stay.
    world.settings.showShieldInBar.set(false);
    pill->flush();
    EXPECT_EQ(pill->shieldButton(), nullptr);
    EXPECT_NE(pill->starButton(), nullptr);
}

TEST_F(SidebarTest, passwordKeyShowsOnlyWithAFieldAndASavedLoginForTheSite)
{
    // Two logins for one site, so the key has to list both, in the order in which the look-up
    // returns them.
    FakeCredentials keyring({ { "banque.example", "alice", false }, { "banque.example", "", false } });
    auto* pill = Gtk::make_managed<AddressPill>(store, world.settings);
    show(*pill);
    auto page = addTab("Banque", "https://www.banque.example/login");
    store.select(page);
    pill->flush();
    // The keyring has logins for this site, but the page has no password field yet, so there is no
    // key.
    EXPECT_EQ(pill->passwordButton(), nullptr);

    page->hasPasswordField.set(true);
    pill->flush();
    ASSERT_NE(pill->passwordButton(), nullptr);
    // Looked up under the site, never with its "www.".
    EXPECT_EQ(keyring.askedHosts.back(), "banque.example");
    ASSERT_EQ(pill->passwordButton()->listed().size(), 2u);
    EXPECT_EQ(PasswordFillButton::entryTitle(pill->passwordButton()->listed()[0]), "Remplir : alice");
    EXPECT_EQ(PasswordFillButton::entryTitle(pill->passwordButton()->listed()[1]), "Remplir : (sans identifiant)");
    // A tab without a web view ignores the choice.
    PasswordFillButton::fill(*page, pill->passwordButton()->listed()[0]);

    // The opposite case: a password field, but no login saved for this host.
    auto other = addTab("Ailleurs", "https://ailleurs.example/");
    other->hasPasswordField.set(true);
    store.select(other);
    pill->flush();
    EXPECT_EQ(pill->passwordButton(), nullptr);
}

TEST_F(SidebarTest, passwordKeyAndItsMenuOutliveTheStoreChangesThatRebuildThePill)
{
    FakeCredentials keyring({ { "banque.example", "alice", false } });
    auto* pill = Gtk::make_managed<AddressPill>(store, world.settings);
    show(*pill);
    auto page = addTab("Banque", "https://banque.example/login");
    page->hasPasswordField.set(true);
    store.select(page);
    pill->flush();
    // The key and its menu are compared by address further down. A rebuilt key would look the same
    // but would take an open menu away with it.
    auto* key = pill->passwordButton();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(key->get_tooltip_text()), "Remplir avec l'authentification du système");
    auto* menu = key->get_popover();
    ASSERT_NE(menu, nullptr);

    // A toast that comes and goes rebuilds the pill's tools.
    store.showToast(Toast { .title = "Un avis" });
    pill->flush();
    // The same objects as before the toast, not equal new ones.
    EXPECT_EQ(pill->passwordButton(), key);
    EXPECT_EQ(key->get_popover(), menu);
    EXPECT_NE(pill->shieldButton(), nullptr);
    EXPECT_NE(pill->starButton(), nullptr);
    // Shield, key, star, in that order.
    EXPECT_EQ(key->get_prev_sibling(), pill->shieldButton());
    EXPECT_EQ(key->get_next_sibling(), pill->starButton());

    // Another tab without a login: the key goes.
    auto other = addTab("Ailleurs", "https://ailleurs.example/");
    // This tab has neither a password field nor a saved login, so the kept key must not outlive
    // the change of tab.
    store.select(other);
    pill->flush();
    EXPECT_EQ(pill->passwordButton(), nullptr);
}

TEST_F(SidebarTest, tapOpensTheCommandBarUnlessTheShieldWasJustUsed)
{
    auto page = addTab("Exemple", "https://example.com/a");
    store.select(page);
    auto* pill = Gtk::make_managed<AddressPill>(store, world.settings);
    show(*pill);

    // Two things hold the tap back, and each is tried alone. First comes a shield tap of this very
    // moment, with the panel closed.
    store.lastShieldTap = store.currentTime();
    pill->tap();
    settle();
    EXPECT_FALSE(store.commandBar.get().has_value());

    // The default date clears the recent tap, so now only the open panel can stop the command bar.
    store.lastShieldTap = Date {};
    store.showShield.set(true);
    pill->tap();
    settle();
    EXPECT_FALSE(store.commandBar.get().has_value());

    // With neither reason left, the same tap opens the bar. This also shows that the two checks
    // above did not pass just because tap() does nothing.
    store.showShield.set(false);
    pill->tap();
    settle();
    EXPECT_TRUE(store.commandBar.get().has_value());
}

TEST_F(SidebarTest, switchingTabsClosesTheShieldPanel)
{
    auto first = addTab("Un", "https://un.example/");
    auto second = addTab("Deux", "https://deux.example/");
    store.select(first);
    auto* pill = Gtk::make_managed<AddressPill>(store, world.settings);
    show(*pill);
    // Opens the panel through the pill's own button, as a user would, so there is something for
    // the change of tab to close.
    click(*pill->shieldButton());
    EXPECT_TRUE(store.showShield.get());
    store.select(second);
    pill->flush();
    EXPECT_FALSE(store.showShield.get());
}

}
