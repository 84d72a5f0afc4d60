// The whole program against what people meet outside it: a site that speaks
// only plain HTTP opened in a tab that already shows a page, and the
// profiles folder a current Firefox release makes, recorded from Firefox ESR.
#include "WholeProgramTest.h"
#include "SettingsTestSupport.h"
#include "TestWaits.h"
#include "web/TestServer.h"

#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "platform/FileSystem.h"
#include "settings/ImportBrowserRow.h"
#include "settings/ImportSettings.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsView.h"
#include "sidebar/AddressPill.h"
#include "web/WebTabController.h"

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include <filesystem>

namespace vantrel {
namespace {

using test::runUntil;

// The web view of the active tab, where a person clicks in the page.
Gtk::Widget* outsideWorldPageInFront(BrowserStore& store)
{
    auto tab = store.activeTab();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    return controller ? Glib::wrap(GTK_WIDGET(controller->webView().webView())) : nullptr;
}

TEST_F(WholeProgramTest, aPlainHttpSiteOpensInATabThatShowsAPageAndItsAddressSaysHttp)
{
    // A site that answers only plain HTTP, by an address the upgrade tries
    // over TLS first (and which, typed without a scheme, reads as an
    // address); the page the tab shows before it is on 127.0.0.1, which the
    // upgrade leaves alone, and is one link that covers the page.
    test::TestServer plain(test::TestServer::Address::ipv4Mapped);
    plain.page("/clair", "<title>En clair</title><p>Bonjour</p>");
    test::TestServer first;
    first.page("/avant", "<title>Avant</title><a id=go href='" + plain.url("/clair")
            + "' style='position:fixed;inset:0;display:block;background:#dde'>vers le site en clair</a>");
    const std::string typedWithoutScheme = "[::ffff:127.0.0.1]:" + std::to_string(plain.port()) + "/clair";

    struct Road {
        const char* name;
        std::function<bool()> open;
    } roads[] = {
        { "typed without a scheme", [&] { return typeInCommandBar(typedWithoutScheme); } },
        { "typed with http://", [&] { return typeInCommandBar(plain.url("/clair")); } },
        { "clicked", [&] {
             backToWindow();
             Gtk::Widget* page = outsideWorldPageInFront(browser());
             return page && input().waitUntilResting(*page) && input().clickCentre(*page);
         } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(openPage(first.url("/avant")));
        auto tab = browser().activeTab();
        ASSERT_TRUE(tab);
        ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Avant"; }, 30));
        size_t asked = plain.requestsFor("/clair").size();
        ASSERT_TRUE(road.open());
        bool loaded = runUntil([&] { return tab->title.get() == "En clair" && !tab->isLoading.get(); }, 60);
        ASSERT_TRUE(loaded) << "the tab shows " << (tab->url.get() ? tab->url.get()->absoluteString() : "nothing") << " titled " << tab->title.get();
        EXPECT_EQ(browser().activeTab(), tab) << "in the same tab";
        EXPECT_EQ(plain.requestsFor("/clair").size(), asked + 1);
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString(), plain.url("/clair")) << "the address says what was loaded";
        EXPECT_EQ(AddressPill::leadingSymbol(tab.get()), "lock.open");
    }
}

TEST_F(WholeProgramTest, aFirefoxProfileUnderTheConfigurationFolderIsFoundAndImported)
{
    // What Firefox ESR 153 made on Debian 12 in a fresh home, where this
    // program's configuration folder is ($XDG_CONFIG_HOME).
    const std::string profiles = joinPath(g_get_user_config_dir(), "mozilla/firefox");
    std::filesystem::create_directories(profiles);
    std::filesystem::copy(std::string(VANTREL_TEST_FIXTURES) + "/import/firefox-esr-xdg", profiles, std::filesystem::copy_options::recursive);
    auto& bookmarks = BookmarkStore::shared();
    auto& history = HistoryStore::shared();
    size_t favoritesBefore = browser().favorites.get().size();

    backToWindow();
    openSettingsWindow();
    auto* settings = SettingsWindow::current();
    ASSERT_NE(settings, nullptr);
    SettingsView& view = settings->view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    test::RealInput pointer(*settings);
    ASSERT_TRUE(pointer.focus());
    ASSERT_TRUE(pointer.clickCentre(view.rowOf(SettingsPane::importer)));
    ImportSettings* pane = nullptr;
    ASSERT_TRUE(runUntil([&] { return (pane = dynamic_cast<ImportSettings*>(view.paneBody())) != nullptr; }, 10));
    ImportBrowserRow* row = pane->browserRow(SourceBrowser::firefox);
    ASSERT_NE(row, nullptr) << "Firefox is offered";
    EXPECT_EQ(std::string(row->statusLabel().get_text()), "Prêt à importer");
    ASSERT_TRUE(pointer.waitUntilResting(row->importButton()));
    ASSERT_TRUE(pointer.clickCentre(row->importButton()));
    EXPECT_TRUE(runUntil([&] { return std::string(row->statusLabel().get_text()) == "Importé : 5 signets · 1 page d'historique · 1 Essentiel"; }, 30))
        << std::string(row->statusLabel().get_text());
    bool bookmarked = false;
    for (const auto& bookmark : bookmarks.items.get())
        bookmarked = bookmarked || (bookmark.url.absoluteString() == "http://127.0.0.1:18765/index.html" && bookmark.source == "Firefox");
    EXPECT_TRUE(bookmarked);

    // What the road added goes again, for the roads after it.
    settings->close();
    bookmarks.clearImported();
    history.removeURL(*Url::parse("http://127.0.0.1:18765/index.html"));
    auto favorites = browser().favorites.get();
    for (size_t index = favoritesBefore; index < favorites.size(); ++index)
        browser().removeFavorite(favorites[index].id);
    removeRecursively(joinPath(g_get_user_config_dir(), "mozilla"));
}

}
}
