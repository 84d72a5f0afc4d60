// The screens a newcomer meets first, at the size of a laptop's screen, as
// drawn: the new-tab page (ordinary and private) and the agents' panel
// over a page. Every text on them reads against what lies behind it.
// With VANTREL_PICTURES set, the drawings are kept there as PNG.
#include "WholeProgramTest.h"

#include "agents/views/AgentPanelView.h"
#include "library/DropzoneStore.h"
#include "shell/DropzoneDrawer.h"
#include "sidebar/FilToggle.h"
#include "sidebar/OrganizeButton.h"
#include "sidebar/AddressPill.h"
#include "sidebar/ClearTabsButton.h"
#include "sidebar/EssentialsGrid.h"
#include "sidebar/LibraryShortcuts.h"
#include "sidebar/SidebarView.h"
#include "sidebar/TabList.h"
#include "sidebar/TabRow.h"
#include "sidebar/WorkspaceHeader.h"
#include "pages/LibraryPanel.h"
#include "pages/NewTabGreeting.h"
#include "pages/NewTabPage.h"
#include "platform/FileSystem.h"
#include "shell/BrowserWindowView.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

std::string picturePath(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    return folder && !name.empty() ? joinPath(folder, name) : std::string();
}

std::string faultsOf(Gtk::Widget& root, const std::string& surface, const std::string& pictureName)
{
    test::measureTexts(root, picturePath(pictureName));
    return test::contrastFaultLines(root, surface);
}

// The faults of the texts inside `view` as its window is drawn now, the
// window's picture kept when asked. Waits for a drawing that holds a text of
// the view: one the renderer refused would pass for one without faults.
std::string viewFaults(Gtk::Widget& view, const std::string& surface, const std::string& pictureName)
{
    if (!runUntil([&] { return !test::measureTexts(view, picturePath(pictureName)).empty(); }, 5))
        return surface + ": nothing measured";
    return test::contrastFaultLines(view, surface);
}

class ScreenContrast : public WholeProgramTest {
protected:
    void SetUp() override
    {
        WholeProgramTest::SetUp();
        window().set_default_size(1440, 900);
        // The default size counts the frame and shadow the window draws
        // around itself (10 px here): the window itself grows to 1430.
        EXPECT_TRUE(runUntil([&] { return window().get_width() >= 1400; }, 10)) << "the window never took its width: " << window().get_width() << " × " << window().get_height();
        runFor(0.3);
    }

    // The "+" of a new space in the sidebar's footer, an icon alone: it reads
    // at 3:1 on the glass behind it. Empty when it does, else what it reads.
    std::string newSpaceFaults(const std::string& pictureName)
    {
        auto* plus = sidebarWidget([](Gtk::Widget& widget) { return widget.is_drawable() && std::string(widget.get_tooltip_text()) == "Nouvel espace"; });
        if (!plus)
            return "« Nouvel espace »: not shown";
        auto ratio = test::inkContrast(*plus, std::nullopt, picturePath(pictureName));
        if (!ratio)
            return "« Nouvel espace »: nothing measured";
        if (*ratio >= 3.0)
            return "";
        return "« Nouvel espace » " + std::to_string(*ratio) + ":1 < 3:1";
    }
};

TEST_F(ScreenContrast, theNewTabPageReads)
{
    backToWindow();
    // A new-tab page in front, as a new window or a new empty tab shows it.
    auto tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
    tab->store = browser().weakHandle();
    browser().perform(std::nullopt, [&] { browser().insertTab(nullptr, tab); });
    browser().select(tab);
    NewTabPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] { return (page = shown<NewTabPage>()) != nullptr && !shown<CommandBarView>(); }, 20));
    ASSERT_TRUE(test::waitUntilResting(*page)) << "the new-tab page never came to rest";
    runFor(0.5);
    EXPECT_EQ(faultsOf(window(), "Nouvel onglet", "new-tab-page.png"), "");

    // The horizon at each phase of the day, the clock shown, in this window
    // and in a short one (the narrowest it takes), where the clock and the greeting rise over the
    // sky: a daytime sky is light.
    SettingsStore& settings = SettingsStore::shared();
    {
        struct Restore {
            SettingsStore& settings;
            BrowserWindow& window;
            std::string mountain { settings.mountain.get() };
            bool clock { settings.homeClock.get() };
            ~Restore()
            {
                settings.mountain.set(mountain);
                settings.homeClock.set(clock);
                window.set_default_size(1440, 900);
            }
        } restore { settings, window() };
        settings.homeClock.set(true);
        std::vector<std::pair<std::string, std::string>> greetings;
        for (int hour = 0; hour < 24; ++hour) {
            for (int weekday = 1; weekday <= 7; ++weekday) {
                std::pair words { NewTabGreeting::text(hour, ""), NewTabGreeting::subtitle(hour, weekday, false) };
                if (std::find(greetings.begin(), greetings.end(), words) == greetings.end())
                    greetings.push_back(words);
            }
        }
        greetings.emplace_back(NewTabGreeting::text(12, "Marie-Hélène"), NewTabGreeting::subtitle(12, 3, false));
        for (auto [width, height] : { std::pair { 1440, 900 }, std::pair { 860, 520 } }) {
            window().set_default_size(width, height);
            ASSERT_TRUE(runUntil([&] { return std::abs(window().get_width() - width) <= 20 && std::abs(window().get_height() - height) <= 20; }, 10)) << window().get_width() << " × " << window().get_height();
            for (const std::string phase : { "jour", "coucher", "nuit" }) {
                settings.mountain.set(phase);
                runFor(0.3);
                ASSERT_TRUE(test::waitUntilResting(*page)) << "the new-tab page never came to rest";
                // The words change with the hour, the weekday and the name:
                // each of them, so that the outcome never hangs on the hour
                // the test runs at.
                for (size_t index = 0; index < greetings.size(); ++index) {
                    const auto& [greeting, subtitle] = greetings[index];
                    SCOPED_TRACE(phase + " " + std::to_string(width) + " « " + greeting + " » « " + subtitle + " »");
                    page->greetingLabel()->set_text(greeting);
                    page->subtitleLabel()->set_text(subtitle);
                    runFor(0.1);
                    ASSERT_TRUE(test::waitUntilResting(*page)) << "the new-tab page never came to rest";
                    EXPECT_EQ(faultsOf(window(), "Nouvel onglet", "new-tab-page-" + phase + "-" + std::to_string(width) + "-" + std::to_string(index) + ".png"), "");
                }
            }
        }
        page->greetingLabel()->set_text(page->greetingText());
        page->subtitleLabel()->set_text(page->subtitleLine());
    }
    ASSERT_TRUE(runUntil([&] { return window().get_width() >= 1400; }, 10));

    // Ctrl+L there opens the bar empty over the page's night scene: its
    // prompt reads on the glass of either scheme.
    struct Restore {
        SettingsStore& settings;
        std::string appearance { settings.appearanceMode.get() };
        ~Restore() { settings.appearanceMode.set(appearance); }
    } restore { settings };
    for (const std::string scheme : { "light", "dark" }) {
        SCOPED_TRACE(scheme);
        settings.appearanceMode.set(scheme);
        backToWindow();
        ASSERT_TRUE(input().key("ctrl+l"));
        CommandBarView* bar = nullptr;
        ASSERT_TRUE(runUntil([&] { return (bar = shown<CommandBarView>()) != nullptr; }, 20));
        ASSERT_TRUE(test::waitUntilResting(*bar));
        runFor(0.5);
        EXPECT_EQ(viewFaults(*bar, "Barre de commande", "command-bar-new-tab-" + scheme + ".png"), "");
        ASSERT_TRUE(input().key("Escape"));
        ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() == nullptr; }, 20));
    }
}

// A tab whose page was set aside to free memory keeps its row, its title
// quieter than the others' and still read, in either scheme: such a tab is
// there to be chosen again.
TEST_F(ScreenContrast, aSuspendedTabsTitleReadsInBothSchemes)
{
    backToWindow();
    auto tab = BrowserTab::create({ .url = Url::parse("https://journal.test/"), .title = "Article mis en veille" });
    tab->store = browser().weakHandle();
    browser().perform(std::nullopt, [&] { browser().insertTab(nullptr, tab); });
    tab->isSuspended.set(true);
    SettingsStore& settings = SettingsStore::shared();
    struct Restore {
        SettingsStore& settings;
        std::shared_ptr<BrowserTab> tab;
        std::string appearance { settings.appearanceMode.get() };
        ~Restore()
        {
            settings.appearanceMode.set(appearance);
            tab->store.lock()->closeTab(tab);
        }
    } restore { settings, tab };
    for (const std::string scheme : { "light", "dark" }) {
        SCOPED_TRACE(scheme);
        settings.appearanceMode.set(scheme);
        TabRow* row = nullptr;
        ASSERT_TRUE(runUntil([&] {
            row = dynamic_cast<TabRow*>(sidebarWidget([&](Gtk::Widget& widget) {
                auto* found = dynamic_cast<TabRow*>(&widget);
                return found && found->tab() == tab;
            }));
            return row && row->is_drawable();
        }, 20));
        ASSERT_TRUE(test::waitUntilResting(*row));
        runFor(0.5);
        EXPECT_EQ(viewFaults(*row, "Onglet en veille", "suspended-tab-" + scheme + ".png"), "");
    }
}

// A first private session, as a person opens one with Ctrl+Maj+N. Entering
// private mode again brings back the private tabs left from before, so the
// private tabs an earlier road left in this program are wiped first.
TEST_F(ScreenContrast, thePrivateNewTabPageReads)
{
    backToWindow();
    if (!browser().privateTabs.get().empty()) {
        browser().wipePrivateSession();
        auto toasts = browser().toasts.get();
        for (const auto& toast : toasts)
            browser().dismissToast(toast.id);
        ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty(); }, 10));
    }
    NewTabPage* page = nullptr;
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    ASSERT_TRUE(runUntil([&] { return browser().privateMode.get(); }, 20));
    ASSERT_TRUE(runUntil([&] { return (page = shown<NewTabPage>()) != nullptr; }, 20));
    // The private look comes in with a spring.
    runFor(1.0);
    ASSERT_TRUE(test::waitUntilResting(*page)) << "the private new-tab page never came to rest";
    EXPECT_EQ(faultsOf(window(), "Nouvel onglet privé", "new-tab-page-private.png"), "");
    EXPECT_EQ(newSpaceFaults("new-space-private.png"), "");
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    EXPECT_TRUE(runUntil([&] { return !browser().privateMode.get(); }, 20));
}

TEST_F(ScreenContrast, theAgentsPanelOverAPageIsItsOwnWidthAndReads)
{
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200,
        "<html><head><meta charset=\"utf-8\"><title>Article</title></head><body style=\"font:18px sans-serif;margin:24px\">"
        "<h1>Un article</h1><p>Du texte noir sur fond blanc, sur toute la largeur de la page, pour que rien ne passe à travers le panneau.</p></body></html>");
    server.route("/article.html", reply);
    ASSERT_TRUE(openPage(server.url("/article.html")));
    ASSERT_TRUE(input().key("ctrl+e"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = shown<AgentPanelView>()) != nullptr; }, 20));
    ASSERT_TRUE(test::waitUntilResting(*panel)) << "the agents' panel never came to rest";
    runFor(0.5);
    // The quick-action chips wrap inside the panel; they do not widen it
    // over the page.
    EXPECT_EQ(panel->get_width(), static_cast<int>(BrowserWindowView::sidePanelWidth));
    EXPECT_EQ(faultsOf(window(), "Narvés", "agents-panel.png"), "");
    ASSERT_TRUE(input().key("ctrl+e"));
    EXPECT_TRUE(runUntil([] { return !shown<AgentPanelView>(); }, 20));
}

// The thread buttons on the sidebar's glass and the Dropzone card over a
// page of black text on white, in both schemes: thread mode turned on with
// a click on "Fil" brings "Ranger" under it, and Ctrl+Maj+U opens the card
// with a note on its shelf; then the top of the sidebar on the default glass,
// thread mode off again. Then the side panels over the same page, dark.
TEST_F(ScreenContrast, theThreadButtonsAndTheDropzoneCardReadInBothSchemes)
{
    SettingsStore& settings = SettingsStore::shared();
    // The program is shared with the other roads: what this one changes is
    // put back however it ends.
    struct Restore {
        SettingsStore& settings;
        std::string appearance { settings.appearanceMode.get() };
        ~Restore()
        {
            settings.appearanceMode.set(appearance);
            settings.threadMode.set(false);
            DropzoneStore::shared().clear();
        }
    } restore { settings };
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200,
        "<html><head><meta charset=\"utf-8\"><title>Notes</title></head><body style=\"font:18px sans-serif;margin:24px;color:#000;background:#fff\">"
        "<h1>Des notes</h1><p>Du texte noir sur fond blanc, sur toute la largeur de la page, sous la carte de la Dropzone.</p></body></html>");
    server.route("/notes.html", reply);
    ASSERT_TRUE(openPage(server.url("/notes.html")));
    auto* drawer = dynamic_cast<DropzoneDrawer*>(findWidget(window(), [](Gtk::Widget& widget) { return dynamic_cast<DropzoneDrawer*>(&widget) != nullptr; }));
    ASSERT_TRUE(drawer);
    drawer->dropText("Une note à garder pour plus tard");

    for (const std::string scheme : { "light", "dark" }) {
        SCOPED_TRACE(scheme);
        settings.appearanceMode.set(scheme);
        backToWindow();
        auto* fil = dynamic_cast<FilToggle*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<FilToggle*>(&widget) != nullptr; }));
        ASSERT_TRUE(fil);
        ASSERT_TRUE(test::waitUntilResting(*fil));
        ASSERT_FALSE(settings.threadMode.get());
        ASSERT_TRUE(input().clickCentre(*fil));
        ASSERT_TRUE(runUntil([&] { return settings.threadMode.get(); }, 10));
        OrganizeButton* organize = nullptr;
        ASSERT_TRUE(runUntil([&] { return (organize = shown<OrganizeButton>()) != nullptr; }, 10));
        ASSERT_TRUE(test::waitUntilResting(*organize));
        // The scheme's glass comes in with an animation.
        runFor(1.0);
        EXPECT_EQ(viewFaults(*fil, "Fil", "fil-ranger-" + scheme + ".png"), "");
        EXPECT_EQ(viewFaults(*organize, "Ranger", {}), "");

        ASSERT_TRUE(input().key("ctrl+shift+u"));
        ASSERT_TRUE(runUntil([&] { return drawer->isOpen() && drawer->card().get_mapped(); }, 10));
        ASSERT_TRUE(test::waitUntilResting(drawer->card()));
        runFor(0.5);
        EXPECT_EQ(viewFaults(drawer->card(), "Dropzone", "dropzone-" + scheme + ".png"), "");
        ASSERT_TRUE(input().key("ctrl+shift+u"));
        ASSERT_TRUE(runUntil([&] { return !drawer->isOpen(); }, 10));

        ASSERT_TRUE(input().clickCentre(*fil));
        ASSERT_TRUE(runUntil([&] { return !settings.threadMode.get(); }, 10));

        // The top of the sidebar on the default glass, where the glass is
        // lightest, as a newcomer's first window shows it: the address pill
        // over the page, the empty favourites' drop box, the space header,
        // the library chips, the tools row and the tab rows.
        auto* sidebar = sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarView*>(&widget) != nullptr; });
        ASSERT_TRUE(sidebar);
        ASSERT_TRUE(runUntil([] { return shown<OrganizeButton>() == nullptr; }, 10));
        ASSERT_TRUE(test::waitUntilResting(*sidebar));
        runFor(0.5);
        ASSERT_FALSE(test::measureTexts(*sidebar, picturePath("sidebar-" + scheme + ".png")).empty());
        const std::pair<const char*, std::function<bool(Gtk::Widget&)>> sections[] {
            { "Adresse", [](Gtk::Widget& widget) { return dynamic_cast<AddressPill*>(&widget) != nullptr; } },
            { "Favoris", [](Gtk::Widget& widget) { return dynamic_cast<EssentialsGrid*>(&widget) != nullptr; } },
            { "Espace", [](Gtk::Widget& widget) { return dynamic_cast<WorkspaceHeader*>(&widget) != nullptr; } },
            { "Bibliothèque", [](Gtk::Widget& widget) { return dynamic_cast<LibraryShortcuts*>(&widget) != nullptr; } },
            { "Effacer", [](Gtk::Widget& widget) { return dynamic_cast<ClearTabsButton*>(&widget) != nullptr; } },
            { "Onglets", [](Gtk::Widget& widget) { return dynamic_cast<TabList*>(&widget) != nullptr; } },
        };
        for (const auto& [name, match] : sections) {
            auto* section = findWidget(*sidebar, [&](Gtk::Widget& widget) { return widget.is_drawable() && match(widget); });
            // "Effacer" shows only beside several tabs.
            EXPECT_TRUE(section || std::string(name) == "Effacer") << name;
            if (section) {
                EXPECT_EQ(test::contrastFaultLines(*section, name), "");
            }
        }
        EXPECT_EQ(newSpaceFaults("new-space-" + scheme + ".png"), "");
    }

    // Still dark: the side panels beside the same white page.
    struct Panel {
        const char* name;
        const char* keys;
        std::function<Gtk::Widget*()> view;
    };
    const Panel panels[] {
        { "Narvés", "ctrl+e", [] { return shown<AgentPanelView>(); } },
        { "Bibliothèque", "ctrl+j", [] { return shown<LibraryPanel>(); } },
    };
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.name);
        backToWindow();
        ASSERT_TRUE(input().key(panel.keys));
        Gtk::Widget* view = nullptr;
        ASSERT_TRUE(runUntil([&] { return (view = panel.view()) != nullptr; }, 20));
        ASSERT_TRUE(test::waitUntilResting(*view));
        runFor(0.5);
        EXPECT_EQ(viewFaults(*view, panel.name, std::string("panel-dark-") + panel.keys + ".png"), "");
        ASSERT_TRUE(input().key(panel.keys));
        ASSERT_TRUE(runUntil([&] { return panel.view() == nullptr; }, 20));
    }
}

}
}
