/*
 * Drives the banner that offers to add the Chrome Web Store extension of the current page, and
 * checks the sentences the permission question makes out of a requested access. The fixture ties
 * together a package server, an extension store and one tab. A test moves the tab's address or
 * sets the store's values, then reads the banner's text, button and visibility. The last banner
 * test goes the whole way from a click through a package request to the store's list, then again
 * with the package missing. The permission lines need no fixture, as they come straight from a
 * static function.
 */
#include "ViewsTestSupport.h"

#include "browser/BrowserTab.h"
#include "extensions/ChromeStoreBanner.h"
#include "extensions/PermissionPrompt.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

namespace vantrel {
namespace {

using namespace test;

class ChromeStoreBannerTest : public ::testing::Test {
protected:
    // The package address is set before open(), so whatever the store takes from it while opening
    // already points at the test's own server.
    ChromeStoreBannerTest()
    {
        ensureExtensionViews();
        extensions.webStore.packageBase = packages.base();
        extensions.open();
        tab = BrowserTab::create({});
    }

    // The banner over a page, as a pane lays it out.
    ChromeStoreBanner& show()
    {
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        auto* page = Gtk::make_managed<Gtk::Box>();
        // An overlay takes its size from its main child, not from what is laid over it, so this
        // request decides the area in which the banner is placed.
        page->set_size_request(700, 500);
        overlay->set_child(*page);
        // A managed widget belongs to the container that takes it: `banner` stays valid only as
        // long as `shown` keeps the overlay alive.
        banner = Gtk::make_managed<ChromeStoreBanner>(tab, *extensions.store);
        overlay->add_overlay(*banner);
        shown = std::make_unique<ShownWidget>(*overlay, 700, 500);
        return *banner;
    }

    // Sets the address on the very tab the banner was built with; nothing here asks for a page to
    // load, so a change is seen through the property alone.
    void go(const std::string& address)
    {
        tab->url.set(Url::parse(address));
    }

    PackageServer packages;
    ExtensionStoreWorld extensions;
    std::shared_ptr<BrowserTab> tab;
    ChromeStoreBanner* banner { nullptr };
    // Declared last and so destroyed first: the banner goes away while the tab and the store it
    // was built on still exist.
    std::unique_ptr<ShownWidget> shown;
};

TEST_F(ChromeStoreBannerTest, showsOnlyOnAStorePageThatNamesAnExtension)
{
    ChromeStoreBanner& shownBanner = show();
    const std::string id = helloExtensionID;
    const std::string other = otherSignerID;
    // No `id` means that the banner must be hidden; the same field answers for the ID, the
    // visibility and the slide.
    struct Case {
        std::string address;
        std::optional<std::string> id;
    };
    // The address must be https on exactly this host, and the ID is the first part after /detail/
    // that has the form of one: with two IDs in a row, `other` wins over `id`. An ID is 32 letters
    // from a to p, so one letter more, one letter less, a "q" or capitals are refused. The rows
    // share one banner, so each also tests the change from the row before.
    const Case cases[] = {
        { "https://chromewebstore.google.com/detail/bonjour/" + id, id },
        { "https://chromewebstore.google.com/detail/bonjour/" + id + "?hl=fr", id },
        { "https://chromewebstore.google.com/detail/" + other + "/" + id, other },
        { "http://chromewebstore.google.com/detail/bonjour/" + id, std::nullopt },
        { "https://example.com/detail/bonjour/" + id, std::nullopt },
        { "https://www.chromewebstore.google.com/detail/bonjour/" + id, std::nullopt },
        { "https://chromewebstore.google.com/category/extensions", std::nullopt },
        { "https://chromewebstore.google.com/detail/bonjour/" + id + "a", std::nullopt },
        { "https://chromewebstore.google.com/detail/bonjour/" + id.substr(1), std::nullopt },
        { "https://chromewebstore.google.com/detail/bonjour/qgbfmmmgabgdbikgdlhjhohnhfhgaell", std::nullopt },
        { "https://chromewebstore.google.com/detail/bonjour/BGBFMMMGABGDBIKGDLHJHOHNHFHGAELL", std::nullopt },
    };
    for (const auto& example : cases) {
        go(example.address);
        // Read without running the main loop: the ID has to follow the address at once, while the
        // visibility below may wait for the slide.
        EXPECT_EQ(shownBanner.extensionID(), example.id) << example.address;
        // It slides away before it takes no more space.
        EXPECT_TRUE(runUntil([&] { return shownBanner.get_visible() == example.id.has_value(); }, 3)) << example.address;
        // This is the state the slide is heading for, whereas get_visible() turns false only once
        // the banner is closed.
        EXPECT_EQ(shownBanner.get_reveal_child(), example.id.has_value()) << example.address;
    }
    // A tab can also have no address at all, which must leave the banner hidden just as a foreign
    // page does.
    tab->url.set(std::nullopt);
    EXPECT_TRUE(runUntil([&] { return !shownBanner.get_visible(); }, 3));
}

TEST_F(ChromeStoreBannerTest, followsTheStoresListAndDownload)
{
    ChromeStoreBanner& shownBanner = show();
    go(std::string("https://chromewebstore.google.com/detail/bonjour/") + helloExtensionID);
    ExtensionStore& store = *extensions.store;
    // `busy` holds the ID being installed. The label depends on whether it is this page's
    // extension, but the button is disabled for either: another ID keeps "Ajouter à Vantrel" and
    // still can't be clicked.
    struct Case {
        const char* what;
        std::optional<std::string> busy;
        bool installed;
        bool installedDisabled;
        bool available;
        std::string text;
        bool button;
        std::string label;
        bool enabled;
    };
    const Case cases[] = {
        { "idle", std::nullopt, false, false, true, "Cette extension marche dans Vantrel", true, "Ajouter à Vantrel", true },
        { "installing it", std::string(helloExtensionID), false, false, true, "Cette extension marche dans Vantrel", true, "Installation…", false },
        { "installing another", std::string(otherSignerID), false, false, true, "Cette extension marche dans Vantrel", true, "Ajouter à Vantrel", false },
        { "without extension support", std::nullopt, false, false, false, "Cette extension marche dans Vantrel", true, "Ajouter à Vantrel", false },
        { "installed", std::nullopt, true, false, true, "Déjà dans Vantrel", false, "", false },
        { "installed and switched off", std::nullopt, true, true, true, "Déjà dans Vantrel", false, "", false },
    };
    for (const auto& example : cases) {
        // A plain flag, set before the list and `busy`, so that the updates those two cause
        // already read the new value.
        extensions.available = example.available;
        // Another extension is in the list in each row, so "installed" has to come from finding
        // the page's ID and not from a list that isn't empty.
        std::vector<InstalledExtension> list { { otherSignerID, "Autre", true, "/o" } };
        if (example.installed)
            list.push_back({ helloExtensionID, "Bonjour", !example.installedDisabled, "/h" });
        store.items.set(list);
        store.busy.set(example.busy);
        EXPECT_TRUE(shownBanner.get_visible()) << example.what;
        EXPECT_EQ(std::string(shownBanner.textLabel().get_text()), example.text) << example.what;
        EXPECT_EQ(shownBanner.addButton().get_visible(), example.button) << example.what;
        // With the button hidden, the row's empty label and `false` are mere fillers and are not
        // compared.
        if (example.button) {
            EXPECT_EQ(buttonText(shownBanner.addButton()), example.label) << example.what;
            EXPECT_EQ(shownBanner.addButton().get_sensitive(), example.enabled) << example.what;
            EXPECT_TRUE(hasAccessibleName(shownBanner.addButton(), example.label)) << example.what;
        }
    }
}

TEST_F(ChromeStoreBannerTest, theButtonInstallsTheExtensionOfThePage)
{
    std::string address = std::string("https://chromewebstore.google.com/detail/bonjour/") + helloExtensionID + "?hl=fr";
    // The address is set before the banner exists, so the banner must read it when built and not
    // just follow later changes.
    go(address);
    ChromeStoreBanner& shownBanner = show();
    ASSERT_TRUE(waitUntilDrawn(shownBanner.addButton()));
    // The banner sits at the bottom centre and leaves the rest of the page
    // to the page.
    EXPECT_LT(shownBanner.get_width(), 700);
    ASSERT_TRUE(input::click(shownBanner.addButton()));
    ASSERT_TRUE(runUntil([&] { return shownBanner.isInstalled(); }, 20));
    EXPECT_EQ(std::string(shownBanner.textLabel().get_text()), "Déjà dans Vantrel");
    EXPECT_FALSE(shownBanner.addButton().get_visible());
    EXPECT_EQ(extensions.store->items.get()[0].id, helloExtensionID);
    EXPECT_EQ(packages.requests, 1);

    // A failed install goes back to the offer; its text is not the
    // banner's to show.
    extensions.store->remove(extensions.store->items.get()[0]);
    // The removal gets to finish before the same extension is asked for again.
    extensions.settle();
    packages.missing = true;
    ASSERT_TRUE(runUntil([&] { return shownBanner.addButton().get_mapped(); }, 5));
    ASSERT_TRUE(input::click(shownBanner.addButton()));
    // Both conditions are needed: `busy` is also empty before an install begins, and the second
    // request shows that this one got as far as the server.
    ASSERT_TRUE(runUntil([&] { return packages.requests == 2 && !extensions.store->busy.get(); }, 20));
    EXPECT_EQ(extensions.store->lastError.get(), "Extension introuvable sur le Chrome Web Store.");
    EXPECT_EQ(std::string(shownBanner.textLabel().get_text()), "Cette extension marche dans Vantrel");
    EXPECT_EQ(buttonText(shownBanner.addButton()), "Ajouter à Vantrel");
    EXPECT_TRUE(shownBanner.addButton().get_sensitive());
}

TEST(PermissionPromptLines, sayWhatTheExtensionWillBeAbleToDo)
{
    struct Case {
        RequestedAccess access;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { {}, { "Elle ne demande aucun accès particulier." } },
        { { { "storage" }, {} }, { "Stocker des données" } },
        { { { "menus", "contextMenus", "unknownThing" }, {} }, { "Ajouter des éléments au menu contextuel des pages", "Utiliser la fonction « unknownThing » de Chrome" } },
        { { {}, { "https://a.example/*", "*://b.example/*" } }, { "Lire et modifier vos données sur ces sites : https://a.example/*, *://b.example/*" } },
        { { { "tabs", "history" }, { "https://a.example/*", "<all_urls>" } }, { "Lire et modifier vos données sur tous les sites", "Voir vos onglets et l'adresse de leurs pages", "Lire et modifier votre historique" } },
        { { {}, { "*://*/*" } }, { "Lire et modifier vos données sur tous les sites" } },
    };
    for (const auto& example : cases)
        EXPECT_EQ(PermissionPrompt::accessLines(example.access), example.lines);
}

}
}
