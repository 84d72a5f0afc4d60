/*
 * Checks how a page's address is reduced to the host the shield is switched by, and how that
 * choice is stored and shown. Switching the shield off adds the host to shieldOffHosts, and
 * switching it on takes the host out. Button and panel both follow that one setting, so the tests
 * compare the list itself along with what the widgets show.
 */
#include "SidebarTestSupport.h"

#include "browser/BrowserTab.h"
#include "sidebar/ShieldButton.h"
#include "sidebar/ShieldPanel.h"

#include <gtkmm/switch.h>

namespace vantrel::test {

TEST(ShieldRules, theSiteIsTheOneSiteHost)
{
    EXPECT_EQ(shieldHost(Url::parse("https://www.Example.com/page")), "example.com");
    EXPECT_EQ(shieldHost(Url::parse("https://news.www.example.com/")), "news.www.example.com");
    EXPECT_EQ(shieldHost(Url::parse("file:///tmp/a.html")), std::nullopt);
    EXPECT_EQ(shieldHost(std::nullopt), std::nullopt);
    EXPECT_TRUE(shieldIsOff("example.com", { "a.example", "example.com" }));
    // A page without a host never counts as switched off.
    EXPECT_FALSE(shieldIsOff(std::nullopt, { "" }));
}

TEST(ShieldRules, sentenceSaysHowMuchWasBlocked)
{
    struct Case {
        int64_t count;
        bool off;
        std::string sentence;
    };
    // Zero has its own wording, one takes the singular, and larger numbers are written without a
    // separator. When the shield is off the count is left out, as the case with 7 shows.
    const std::vector<Case> cases {
        { 0, false, "Bouclier Vantrel : rien de bloqué" },
        { 1, false, "Bouclier Vantrel : 1 élément bloqué" },
        { 2, false, "Bouclier Vantrel : 2 éléments bloqués" },
        { 1234, false, "Bouclier Vantrel : 1234 éléments bloqués" },
        { 7, true, "Bouclier désactivé sur ce site" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(ShieldButton::sentence(item.count, item.off), item.sentence) << item.count;
}

TEST_F(SidebarTest, switchingTheShieldOffAndOnEditsShieldOffHosts)
{
    auto page = addTab("Exemple", "https://www.example.com/");
    world.settings.shieldOffHosts.set({ "autre.example" });
    ShieldPanel::switchShield(*page, world.settings, false);
    EXPECT_EQ(world.settings.shieldOffHosts.get(), (std::vector<std::string> { "autre.example", "example.com" }));
    // The same site without "www." is off too.
    auto bare = addTab("Exemple", "https://example.com/other");
    EXPECT_TRUE(shieldIsOff(shieldHost(bare->url.get()), world.settings.shieldOffHosts.get()));

    // Every copy goes when it is switched back on.
    world.settings.shieldOffHosts.set({ "example.com", "autre.example", "example.com" });
    ShieldPanel::switchShield(*page, world.settings, true);
    EXPECT_EQ(world.settings.shieldOffHosts.get(), (std::vector<std::string> { "autre.example" }));

    // The choice is stored in the user's defaults.
    world.defaults.synchronize();
    // A second Defaults reads the file again, so this checks what was saved and not what is still
    // in memory.
    Defaults reread { world.folder.file("preferences.json") };
    EXPECT_EQ(reread.stringArray("shieldOffHosts"), (std::vector<std::string> { "autre.example" }));
}

TEST_F(SidebarTest, aPageWithoutASiteKeepsItsShield)
{
    auto page = addTab("Fichier", "file:///tmp/page.html");
    // There is no host to put in the list, so the request leaves the setting empty.
    ShieldPanel::switchShield(*page, world.settings, false);
    EXPECT_TRUE(world.settings.shieldOffHosts.get().empty());
}

TEST_F(SidebarTest, panelSwitchAndButtonFollowTheSetting)
{
    auto page = addTab("Exemple", "https://www.example.com/");
    // The button shows the sum of both counters: 3 trackers and 2 ads give "5".
    page->trackersBlocked.set(3);
    page->adsBlocked.set(2);
    // More hosts than the panel lists: it stops at shownHostLimit and keeps the first ones in
    // order.
    page->blockedHosts.set({ "t1.example", "t2.example", "t3.example", "t4.example", "t5.example", "t6.example",
        "t7.example", "t8.example", "t9.example" });
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* button = Gtk::make_managed<ShieldButton>(page, world.settings, store);
    auto* panel = Gtk::make_managed<ShieldPanel>(page, world.settings, store);
    box->append(*button);
    box->append(*panel);
    show(*box, 360, 640);
    EXPECT_EQ(button->countText(), "5");
    EXPECT_EQ(button->symbolName(), "shield.lefthalf.filled");
    EXPECT_EQ(panel->listedHosts().size(), ShieldPanel::shownHostLimit);
    EXPECT_EQ(panel->listedHosts().front(), "t1.example");

    // The panel's switch writes the setting, and the button picks the change up from there at
    // once. Its symbol changes and its count goes away, although the page's counters are still 3
    // and 2.
    panel->siteSwitch().set_active(false);
    EXPECT_EQ(world.settings.shieldOffHosts.get(), (std::vector<std::string> { "example.com" }));
    EXPECT_EQ(button->symbolName(), "shield.slash");
    EXPECT_EQ(button->countText(), "");

    // The button still opens and closes the panel while the shield is off, otherwise it could not
    // be switched back on from there.
    click(*button);
    EXPECT_TRUE(store.showShield.get());
    click(*button);
    EXPECT_FALSE(store.showShield.get());
}

}
