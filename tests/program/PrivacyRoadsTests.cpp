// Private downloads and saved logins in the whole program, driven with real
// keys and pointer as a new user drives them: a file downloaded in private
// mode is listed in the downloads panel and leaves no record behind; a login
// sent with Return gets one offer to save it, which the bell's notices
// still save once its toast has gone; the key in the address pill
// fills a saved login with a click, after the session password, and the
// window answers keys and clicks afterwards, on a display without a window
// manager and under a real one (Openbox).
#include "TestWaits.h"
#include "WholeProgramTest.h"
#include "web/TestCertificate.h"

#include "library/DownloadStore.h"
#include "library/PasswordStore.h"
#include "pagetools/DownloadRow.h"
#include "pagetools/DownloadsButton.h"
#include "pagetools/DownloadsPanel.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "sidebar/AddressPill.h"
#include "sidebar/NoticeBell.h"
#include "sidebar/QuietNotice.h"
#include "sidebar/PasswordFillButton.h"
#include "web/OwnerAuthentication.h"
#include "web/ProfileWebsiteData.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <gio/gio.h>
#include <gtkmm/popover.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Last: it brings Xlib, whose macros would change the names of the headers
// above.
#include "RealWindowManager.h"

namespace vantrel {
namespace {

using test::runFor;
using test::runPast;
using test::runUntil;

size_t noticesTitled(const std::string& title)
{
    const auto& notices = BrowserStore::shared().notices.get();
    return static_cast<size_t>(std::count_if(notices.begin(), notices.end(), [&](const NoticeItem& item) { return item.toast.title == title; }));
}

class PrivacyRoadsTest : public WholeProgramTest {
protected:
    // An HTTPS server on 127.0.0.1 whose certificate the profile's pages
    // accept.
    static std::unique_ptr<test::HttpTestServer> secureServer()
    {
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(test::testCertificatePEM, -1, nullptr);
        auto server = std::make_unique<test::HttpTestServer>(certificate);
        webkit_network_session_allow_tls_certificate_for_host(profileNetworkSession(), certificate, "127.0.0.1");
        g_object_unref(certificate);
        return server;
    }

    static test::HttpTestServer::Reply page(const std::string& html)
    {
        auto reply = test::HttpTestServer::Reply::text(200, html);
        reply.headers = { { "Content-Type", "text/html; charset=utf-8" } };
        return reply;
    }

    // Clicks the page's element at `selector` with the pointer.
    bool clickInPage(BrowserTab& tab, const std::string& selector)
    {
        auto box = evaluateInPage(tab, "(() => { const r = document.querySelector('" + selector + "').getBoundingClientRect(); return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()");
        auto* controller = dynamic_cast<WebTabController*>(tab.controller.get());
        if (!box || !controller)
            return false;
        auto point = nlohmann::json::parse(*box, nullptr, false);
        if (!point.is_array() || point.size() != 2)
            return false;
        auto* view = Glib::wrap(GTK_WIDGET(controller->webView().webView()));
        return input().click(*view, point[0].get<double>(), point[1].get<double>());
    }

    // Who gives the keyboard to the owner's question and back to the
    // window: the pointer moved over it (a display without a window manager
    // gives the keyboard to the window under the pointer), or the window
    // manager by itself.
    enum class KeyboardGoes { withThePointer, byTheWindowManager };
    void fillWithTheKeysMenu(KeyboardGoes keyboard);
};

TEST_F(PrivacyRoadsTest, aPrivateDownloadIsListedForTheSessionAndLeavesNoRecord)
{
    test::HttpTestServer server;
    auto file = test::HttpTestServer::Reply::text(200, std::string(2048, 'p'));
    file.headers = { { "Content-Type", "application/octet-stream" }, { "Content-Disposition", "attachment; filename=\"fichierpriv.bin\"" } };
    server.route("/fichierpriv.bin", file);
    auto& downloads = DownloadStore::shared();

    // Private mode, then the file's address typed in the command bar.
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    ASSERT_TRUE(runUntil([&] { return browser().privateMode.get(); }, 20));
    runFor(0.5);
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() != nullptr; }, 20));
    runFor(0.3);
    ASSERT_TRUE(input().type(server.url("/fichierpriv.bin")));
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] {
        const auto& items = downloads.items.get();
        return !items.empty() && items.front().name == "fichierpriv.bin" && items.front().state == DownloadItem::State::Done;
    }, 30));
    EXPECT_TRUE(downloads.items.get().front().isPrivate);

    // Listed in the panel for the session.
    backToWindow();
    DownloadsButton* button = nullptr;
    ASSERT_TRUE(runUntil([&] { return (button = shown<DownloadsButton>()) != nullptr; }, 20));
    ASSERT_TRUE(input().waitUntilResting(*button));
    ASSERT_TRUE(input().clickCentre(*button));
    ASSERT_TRUE(runUntil([&] { return button->panel() && !button->panel()->rows().empty(); }, 10));
    EXPECT_EQ(button->panel()->rows().front()->nameLabel().get_text(), "fichierpriv.bin");
    // Its links and the file's details read on the popover.
    ASSERT_TRUE(test::waitUntilResting(*button->panel()));
    expectReadable(*button->panel(), "Téléchargements");
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return !button->panel(); }, 10));

    // Never written: neither the file nor its address.
    SerialQueue::disk().drain();
    std::string saved = readFile(downloads.filePath()).value_or("");
    EXPECT_EQ(saved.find("fichierpriv"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(std::to_string(server.port())), std::string::npos) << saved;
    // After a restart, the list the panel reads has no trace of it.
    char* folder = g_path_get_dirname(downloads.filePath().c_str());
    DownloadStore restarted(DownloadStore::Dependencies { folder });
    g_free(folder);
    DownloadsPanel panel(restarted);
    for (auto* row : panel.rows())
        EXPECT_NE(std::string(row->nameLabel().get_text()), "fichierpriv.bin");

    backToWindow();
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    EXPECT_TRUE(runUntil([&] { return !browser().privateMode.get(); }, 20));
}

TEST_F(PrivacyRoadsTest, aLoginSentWithReturnIsOfferedForSavingOnce)
{
    auto server = secureServer();
    server->route("/connexion", page("<title>Connexion</title><form action='/bienvenue'>"
                                     "<input type=email id=user value='bob@example.test' style='font-size:24px'>"
                                     "<input type=password id=pw style='font-size:24px'><button>Entrer</button></form>"));
    server->route("/bienvenue", page("<title>Bienvenue</title><p>Bonjour</p>"));
    ASSERT_TRUE(openPage(server->url("/connexion")));
    auto tab = browser().activeTab();
    ASSERT_TRUE(tab);
    size_t before = noticesTitled("Enregistrer dans le Trousseau ?");

    ASSERT_TRUE(clickInPage(*tab, "#pw"));
    ASSERT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.activeElement.id") == "pw"; }, 10));
    ASSERT_TRUE(input().type("motdepasse7"));
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return tab->url.get() && tab->url.get()->path() == "/bienvenue" && !tab->isLoading.get(); }, 30));
    ASSERT_TRUE(runUntil([&] { return noticesTitled("Enregistrer dans le Trousseau ?") > before; }, 10));
    // Both reports of the login (the button's click and the form's submit)
    // have long arrived once the next page has loaded; a second one would
    // come within a moment of the first.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(noticesTitled("Enregistrer dans le Trousseau ?"), before + 1);
}

// The notices keep the offer to save a login after its toast has gone: the
// bell's "Enregistrer" puts it in the keyring, and the notice then offers
// nothing more.
TEST_F(PrivacyRoadsTest, aLoginIsSavedFromTheNoticesAfterItsToastHasGone)
{
    auto server = secureServer();
    server->route("/entree", page("<title>Entrée</title><form action='/accueil'>"
                                  "<input type=email id=user value='carla@example.test' style='font-size:24px'>"
                                  "<input type=password id=pw style='font-size:24px'><button>Entrer</button></form>"));
    server->route("/accueil", page("<title>Accueil</title><p>Bonjour</p>"));
    SavedCredential carla { "127.0.0.1", "carla@example.test", false, server->port() };
    struct CleanUp {
        std::function<void()> run;
        ~CleanUp() { run(); }
    } cleanUp { [&] { PasswordStore::shared().remove(carla); } };
    ASSERT_TRUE(openPage(server->url("/entree")));
    auto tab = browser().activeTab();
    ASSERT_TRUE(tab);

    ASSERT_TRUE(clickInPage(*tab, "#pw"));
    ASSERT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.activeElement.id") == "pw"; }, 10));
    ASSERT_TRUE(input().type("motdepasse9"));
    ASSERT_TRUE(input().key("Return"));
    auto offer = [&]() -> const NoticeItem* {
        const auto& notices = browser().notices.get();
        auto found = std::find_if(notices.rbegin(), notices.rend(), [](const NoticeItem& item) {
            return item.toast.title == "Enregistrer dans le Trousseau ?" && item.toast.subtitle && item.toast.subtitle->starts_with("carla@example.test");
        });
        return found == notices.rend() ? nullptr : &*found;
    };
    ASSERT_TRUE(runUntil([&] { return offer() != nullptr; }, 30));
    Uuid offerID = offer()->id;
    // The toast ends by itself.
    ASSERT_TRUE(runUntil([&] {
        const auto& toasts = browser().toasts.get();
        return std::none_of(toasts.begin(), toasts.end(), [&](const Toast& toast) { return toast.id == offerID; });
    }, 30));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(PasswordStore::shared().password(carla), std::nullopt);

    // The bell's list, and the notice's button in it.
    backToWindow();
    NoticeBell* bell = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bell = shown<NoticeBell>()) != nullptr; }, 20));
    ASSERT_TRUE(input().waitUntilResting(*bell));
    ASSERT_TRUE(input().clickCentre(*bell));
    ASSERT_TRUE(runUntil([&] { return bell->isOpen() && bell->popover().get_mapped(); }, 10));
    auto noticeCard = [&]() -> QuietNotice* {
        return dynamic_cast<QuietNotice*>(findWidget(bell->content(), [&](Gtk::Widget& widget) {
            auto* card = dynamic_cast<QuietNotice*>(&widget);
            return card && card->toast().id == offerID;
        }));
    };
    QuietNotice* card = nullptr;
    ASSERT_TRUE(runUntil([&] { return (card = noticeCard()) && card->actionButton() && card->actionButton()->get_mapped(); }, 10));
    ASSERT_TRUE(input().waitUntilResting(*card->actionButton()));
    ASSERT_TRUE(input().clickCentre(*card->actionButton()));
    EXPECT_TRUE(runUntil([&] { return PasswordStore::shared().password(carla) == std::optional<std::string>("motdepasse9"); }, 20));
    // Saved once: the notice no longer offers the button.
    EXPECT_TRUE(runUntil([&] { return (card = noticeCard()) && !card->actionButton(); }, 10));
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return !bell->popover().get_mapped(); }, 10));
}

// The key's road, from the click that opens its menu to the filled form
// and a window that answers keys and clicks again.
void PrivacyRoadsTest::fillWithTheKeysMenu(KeyboardGoes keyboard)
{
    // The owner check reads a policy of the test's own that accepts any
    // password.
    test::TemporaryFolder pam;
    ASSERT_TRUE(writeAtomically("auth required pam_permit.so\naccount required pam_permit.so\n", pam.file("vantrel")));
    setOwnerCheckConfigurationFolder(pam.path());

    auto server = secureServer();
    server->route("/login", page("<title>Banque</title><form action='/compte'>"
                                 "<input type=email id=user style='font-size:24px'><input type=password id=pw style='font-size:24px'>"
                                 "<button>Entrer</button></form>"));
    ASSERT_TRUE(PasswordStore::shared().save("127.0.0.1", "alice@example.test", "s3cret-Alice", server->port()));
    // Whatever the road's end, the roads after it find no saved login, no
    // policy of this test's and no menu left open.
    Gtk::Popover* menu = nullptr;
    struct CleanUp {
        std::function<void()> run;
        ~CleanUp() { run(); }
    } cleanUp { [&, port = server->port()] {
        if (menu && menu->get_visible())
            menu->popdown();
        PasswordStore::shared().remove(SavedCredential { "127.0.0.1", "alice@example.test", false, port });
        setOwnerCheckConfigurationFolder(std::nullopt);
    } };
    ASSERT_TRUE(openPage(server->url("/login")));
    auto tab = browser().activeTab();
    ASSERT_TRUE(tab);

    // The key shows in the address pill; a click opens its menu.
    PasswordFillButton* key = nullptr;
    ASSERT_TRUE(runUntil([&] { return (key = shown<PasswordFillButton>()) != nullptr; }, 20));
    EXPECT_EQ(std::string(key->get_tooltip_text()), "Remplir avec l'authentification du système");
    ASSERT_TRUE(input().waitUntilResting(*key));
    ASSERT_TRUE(input().clickCentre(*key));
    ASSERT_TRUE(runUntil([&] { return (menu = key->get_popover()) && menu->get_mapped(); }, 10));
    test::KeepAlive heldMenu(*menu);
    runFor(0.3);
    if (const char* shot = std::getenv("VANTREL_FILL_MENU_PICTURE")) {
        std::string command = std::string("import -window root ") + shot;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // A toast that comes or goes rebuilds the pill: the menu stays.
    browser().showToast(Toast { .icon = "info.circle", .title = "Un avis", .duration = 1.0 });
    ASSERT_TRUE(runPast(0.3));
    ASSERT_TRUE(menu->get_mapped()) << "the pill's rebuild closed the menu";
    ASSERT_TRUE(choose(*menu, "Remplir : alice@example.test"));
    EXPECT_TRUE(runUntil([&] { return !menu->get_mapped(); }, 10)) << "the menu closes before the owner is asked";

    // The owner's question: the session password, then Return.
    Gtk::Window* question = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_mapped() && std::string(window->get_title()) == "Confirmer votre identité")
                question = window;
        }
        return question != nullptr;
    }, 20)) << "the click on the entry asks the owner";
    test::RealInput answer(*question);
    if (keyboard == KeyboardGoes::withThePointer) {
        ASSERT_TRUE(answer.focus());
    }
    ASSERT_TRUE(runUntil([&] { return question->is_active(); }, 10)) << "the question has the keyboard";
    ASSERT_TRUE(answer.type("session"));
    ASSERT_TRUE(answer.key("Return"));
    ASSERT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.getElementById('pw').value") == "s3cret-Alice"; }, 20));
    EXPECT_EQ(evaluateInPage(*tab, "document.getElementById('user').value"), "alice@example.test");
    EXPECT_FALSE(menu->get_mapped());

    // The window answers the keyboard and the pointer again.
    if (keyboard == KeyboardGoes::withThePointer)
        backToWindow();
    ASSERT_TRUE(runUntil([&] { return window().is_active(); }, 10)) << "the window has the keyboard back";
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() != nullptr; }, 20)) << "a key reaches the window";
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() == nullptr; }, 20));
    ASSERT_TRUE(clickInPage(*tab, "#user"));
    EXPECT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.activeElement.id") == "user"; }, 10)) << "a click reaches the page";
}

TEST_F(PrivacyRoadsTest, theFillMenuFillsWithAClickAfterTheSessionPasswordAndTheWindowAnswersAfterwards)
{
    fillWithTheKeysMenu(KeyboardGoes::withThePointer);
}

// The same road under a real window manager, which moves the keyboard
// between the window, the menu and the owner's question by its own rules.
class PrivacyRoadsUnderAWindowManagerTest : public PrivacyRoadsTest {
protected:
    void SetUp() override
    {
        m_manager = std::make_unique<test::RealWindowManager>();
        ASSERT_TRUE(test::RealWindowManager::running()) << "openbox did not take the display";
        PrivacyRoadsTest::SetUp();
        ASSERT_TRUE(test::runUntil([&] { return test::RealWindowManager::manages(window()); }, 10)) << "the window manager did not take the window";
    }

    void TearDown() override
    {
        PrivacyRoadsTest::TearDown();
        // Gone before the next test, which expects a display without one.
        m_manager.reset();
    }

private:
    std::unique_ptr<test::RealWindowManager> m_manager;
};

TEST_F(PrivacyRoadsUnderAWindowManagerTest, theFillMenuFillsWithAClickAfterTheSessionPasswordAndTheWindowAnswersAfterwards)
{
    fillWithTheKeysMenu(KeyboardGoes::byTheWindowManager);
}

}
}
