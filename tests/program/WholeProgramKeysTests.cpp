// The keys and pointer buttons people bring from every other browser on
// this system, and the find bar's marks on the page, driven in the whole
// program with real key presses and pointer buttons.
#include "WholeProgramTest.h"
#include "AccessibleTree.h"
#include "TestWaits.h"
#include "CriticalWatch.h"
#include "WidgetDrawing.h"

#include "design/ChromeIconButton.h"
#include "settings/SettingsWindow.h"
#include "shell/FindBar.h"
#include "shell/KeyCombo.h"
#include "shell/RootView.h"
#include "shell/Shortcuts.h"
#include "sidebar/TabRow.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <giomm/file.h>
#include <gtkmm/editable.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::runPast;
using test::runUntil;

class WholeProgramKeysTest : public WholeProgramTest {
protected:
    void TearDown() override
    {
        Shortcuts::shared().resetAll();
        SettingsStore::shared().homeURL.set("");
        WholeProgramTest::TearDown();
    }

    static std::string activeAddress()
    {
        auto tab = BrowserStore::shared().activeTab();
        return tab && tab->url.get() ? tab->url.get()->absoluteString() : std::string();
    }

    bool showsAddress(const std::string& url)
    {
        return runUntil([&] {
            auto tab = browser().activeTab();
            return activeAddress() == url && tab && !tab->isLoading.get();
        }, 30);
    }

    static Gtk::Widget* pageInFront()
    {
        auto tab = BrowserStore::shared().activeTab();
        auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
        return controller ? Glib::wrap(GTK_WIDGET(controller->webView().webView())) : nullptr;
    }

    // The page in front has the keyboard, as after a person's click on it.
    bool keyboardOnPage()
    {
        Gtk::Widget* page = pageInFront();
        if (!page)
            return false;
        page->grab_focus();
        return runUntil([&] { return window().get_focus() == page; }, 10);
    }

    // Opens `url` in a new tab, typed in the command bar Ctrl+T opens, and
    // waits for the bar to be gone: as it goes, it hands the keyboard to
    // the page, over whatever took it meanwhile.
    [[nodiscard]] bool openInNewTab(const std::string& url)
    {
        CommandBarView* bar = nullptr;
        return input().key("ctrl+t") && runUntil([&] { return (bar = shown<CommandBarView>()) && bar->field().has_focus(); }, 20) && input().type(url)
            && runUntil([&] { return shown<CommandBarView>() == bar && std::string(bar->field().get_text()) == url; }, 10) && input().key("Return")
            && showsAddress(url) && runUntil([&] { return shown<CommandBarView>() == nullptr; }, 20);
    }

    TabRow* rowOfTab(const std::shared_ptr<BrowserTab>& tab)
    {
        return dynamic_cast<TabRow*>(sidebarWidget([&](Gtk::Widget& widget) {
            auto* row = dynamic_cast<TabRow*>(&widget);
            return row && row->tab() == tab;
        }));
    }

    // The menu the row shows now, if any.
    static Gtk::Popover* openMenuOfRow(TabRow& row)
    {
        for (auto* child = row.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* popover = dynamic_cast<Gtk::Popover*>(child); popover && popover->get_mapped())
                return popover;
        }
        return nullptr;
    }

    // The widget that has the keyboard is drawn: it and every ancestor
    // shown, none of them fully transparent.
    static bool drawnWithKeyboard(Gtk::Widget& focus)
    {
        for (Gtk::Widget* widget = &focus; widget; widget = widget->get_parent()) {
            if (!widget->is_drawable() || widget->get_opacity() <= 0.01)
                return false;
        }
        return true;
    }
};

// A page that says its title, `title`.
test::HttpTestServer::Reply titledPage(const std::string& title)
{
    return test::HttpTestServer::Reply::html(200, "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>");
}

// A page of one autofocused field, titled `title`.
test::HttpTestServer::Reply fieldPage(const std::string& title)
{
    return test::HttpTestServer::Reply::html(200, "<html><head><title>" + title + "</title></head><body><input id=\"champ\" autofocus></body></html>");
}

// Pixels of the find marks (yellow to orange) in what the page in front
// shows now; the page itself is black text on white.
int markPixels(Gtk::Widget& page)
{
    GdkTexture* texture = test::drawWidget(page.gobj());
    if (!texture)
        return -1;
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<size_t>(width) * 4);
    g_object_unref(texture);
    int count = 0;
    for (size_t index = 0; index + 3 < pixels.size(); index += 4) {
        // Memory order B, G, R, A (Cairo's ARGB32 on little-endian).
        int blue = pixels[index], green = pixels[index + 1], red = pixels[index + 2];
        if (red > 200 && green > 100 && blue < 120)
            ++count;
    }
    return count;
}

TEST_F(WholeProgramKeysTest, altArrowsPointerButtonsF5F6AndAltHomeDoWhatTheirCommandsDo)
{
    test::HttpTestServer server;
    server.route("/premiere.html", titledPage("Première"));
    server.route("/seconde.html", titledPage("Seconde"));
    server.route("/accueil.html", titledPage("Accueil"));
    std::string first = server.url("/premiere.html");
    std::string second = server.url("/seconde.html");
    ASSERT_TRUE(openPage(first));
    ASSERT_TRUE(openPage(second));

    // Alt+Left and Alt+Right, with the keyboard on the page.
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("alt+Left"));
    EXPECT_TRUE(showsAddress(first)) << "Alt+Left left the tab on " << activeAddress();
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("alt+Right"));
    EXPECT_TRUE(showsAddress(second)) << "Alt+Right left the tab on " << activeAddress();

    // The pointer's back and forward buttons over the page, then over the
    // window beside it (the sidebar).
    Gtk::Widget* view = pageInFront();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(input().clickCentre(*view, 8));
    EXPECT_TRUE(showsAddress(first)) << "button 8 over the page left the tab on " << activeAddress();
    view = pageInFront();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(input().clickCentre(*view, 9));
    EXPECT_TRUE(showsAddress(second)) << "button 9 over the page left the tab on " << activeAddress();
    auto* list = sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-tab-list"); });
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(input().click(*list, 20, list->get_height() - 10.0, 8));
    EXPECT_TRUE(showsAddress(first)) << "button 8 over the sidebar left the tab on " << activeAddress();
    ASSERT_TRUE(input().click(*list, 20, list->get_height() - 10.0, 9));
    EXPECT_TRUE(showsAddress(second)) << "button 9 over the sidebar left the tab on " << activeAddress();

    // F5 reloads: the page is asked for again.
    size_t asked = server.requestsTo("/seconde.html").size();
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("F5"));
    EXPECT_TRUE(runUntil([&] { return server.requestsTo("/seconde.html").size() > asked; }, 30)) << "F5 did not reload";
    EXPECT_TRUE(showsAddress(second));

    // F6 puts the keyboard in the address field.
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("F6"));
    CommandBarView* bar = nullptr;
    EXPECT_TRUE(runUntil([&] { return (bar = shown<CommandBarView>()) && bar->field().has_focus(); }, 20)) << "F6 did not open the address field";
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([&] { return !shown<CommandBarView>(); }, 20));

    // Alt+Home opens the home page.
    SettingsStore::shared().homeURL.set(server.url("/accueil.html"));
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("alt+Home"));
    EXPECT_TRUE(showsAddress(server.url("/accueil.html"))) << "Alt+Home left the tab on " << activeAddress();
    EXPECT_TRUE(windowOpen());
}

// A person who gave Alt+Left to another command gets that command; the
// table's own shortcut for going back still goes back.
TEST_F(WholeProgramKeysTest, aPersonsOwnShortcutOnAStandardKeyWinsOverIt)
{
    test::HttpTestServer server;
    server.route("/un.html", test::HttpTestServer::Reply::html(200, "<html><head><title>Un</title></head><body><p>Un</p></body></html>"));
    server.route("/deux.html", test::HttpTestServer::Reply::html(200, "<html><head><title>Deux</title></head><body><p>Deux</p></body></html>"));
    ASSERT_TRUE(openPage(server.url("/un.html")));
    ASSERT_TRUE(openPage(server.url("/deux.html")));
    auto accels = [&](const std::string& action) {
        std::vector<std::string> names;
        for (const auto& name : application()->get_accels_for_action(action))
            names.push_back(name);
        return names;
    };
    EXPECT_EQ(accels("app.back"), (std::vector<std::string> { "<Control>bracketleft", "<Alt>Left" }));

    Shortcuts::shared().set(KeyCombo { .key = "left", .option = true }, "find");
    EXPECT_EQ(accels("app.back"), (std::vector<std::string> { "<Control>bracketleft" }));
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("alt+Left"));
    EXPECT_TRUE(runUntil([] { return shown<FindBar>() != nullptr; }, 20)) << "the person's Alt+Left did not open the find bar";
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(activeAddress(), server.url("/deux.html")) << "Alt+Left went back as well";
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([] { return !shown<FindBar>(); }, 20));
    ASSERT_TRUE(keyboardOnPage());
    ASSERT_TRUE(input().key("ctrl+bracketleft"));
    EXPECT_TRUE(showsAddress(server.url("/un.html")));

    // Back to the defaults, Alt+Left goes back again.
    Shortcuts::shared().resetAll();
    EXPECT_EQ(accels("app.back"), (std::vector<std::string> { "<Control>bracketleft", "<Alt>Left" }));
}

// Closing the find bar, whichever way, takes its marks off the page.
TEST_F(WholeProgramKeysTest, theFindBarTakesItsMarksWithItHoweverItCloses)
{
    test::HttpTestServer server;
    std::string words;
    for (int index = 0; index < 40; ++index)
        words += "inflate ";
    std::string body = "<html><head><title>Marques</title><style>body{background:#fff;color:#000;font:32px sans-serif}</style></head><body><p>"
        + words + "</p></body></html>";
    server.route("/marques.html", test::HttpTestServer::Reply::html(200, body));
    server.route("/autre.html", test::HttpTestServer::Reply::html(200, "<html><head><title>Autre</title></head><body><p>Autre</p></body></html>"));

    struct Way {
        std::string name;
        std::function<bool()> close;
    };
    std::shared_ptr<BrowserTab> marked;
    std::shared_ptr<BrowserTab> other;
    std::vector<Way> ways {
        { "Escape", [&] { return input().key("Escape"); } },
        { "the bar's close button", [&] {
             auto* bar = shown<FindBar>();
             return bar && input().clickCentre(bar->closeButton());
         } },
        { "another tab shown", [&] {
             auto* row = dynamic_cast<TabRow*>(sidebarWidget([&](Gtk::Widget& widget) {
                 auto* tabRow = dynamic_cast<TabRow*>(&widget);
                 return tabRow && tabRow->tab() == other;
             }));
             return row && input().clickCentre(*row) && runUntil([&] { return browser().activeTab() == other; }, 20);
         } },
    };

    ASSERT_TRUE(openPage(server.url("/autre.html")));
    other = browser().activeTab();
    // The marked page in a tab of its own.
    ASSERT_TRUE(input().key("ctrl+t"));
    CommandBarView* bar = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bar = shown<CommandBarView>()) && bar->field().has_focus(); }, 20));
    ASSERT_TRUE(input().type(server.url("/marques.html")));
    ASSERT_TRUE(runUntil([&] { return shown<CommandBarView>() == bar && std::string(bar->field().get_text()) == server.url("/marques.html"); }, 10));
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(showsAddress(server.url("/marques.html")));
    marked = browser().activeTab();
    ASSERT_NE(marked, other);
    // The tab names its address as soon as the load is asked, and says it
    // loads only once the view has taken the request: the page's own title
    // is what shows its words are there to be found (a sandboxed web
    // process can take seconds to start).
    ASSERT_TRUE(runUntil([&] { return marked->title.get() == "Marques" && !marked->isLoading.get(); }, 30))
        << "the page never arrived (title \"" << marked->title.get() << "\")";
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (browser().activeTab() != marked) {
            browser().select(marked);
            ASSERT_TRUE(runUntil([&] { return browser().activeTab() == marked && pageInFront(); }, 20));
        }
        Gtk::Widget* page = pageInFront();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::waitForFrames(*page));
        ASSERT_EQ(markPixels(*page), 0) << "marks on the page before any search";
        ASSERT_TRUE(keyboardOnPage());
        ASSERT_TRUE(input().key("ctrl+f"));
        FindBar* findBar = nullptr;
        ASSERT_TRUE(runUntil([&] { return (findBar = shown<FindBar>()) && findBar->field().has_focus(); }, 20));
        ASSERT_TRUE(input().type("inflate"));
        ASSERT_TRUE(runUntil([&] { return (findBar = shown<FindBar>()) && findBar->found() == true; }, 20));
        EXPECT_TRUE(runUntil([&] { return markPixels(*page) > 200; }, 20)) << "no marks drawn on the page (" << markPixels(*page) << " pixels)";

        ASSERT_TRUE(way.close());
        ASSERT_TRUE(runUntil([&] { return browser().activeTab() != marked || !shown<FindBar>(); }, 20));
        if (browser().activeTab() != marked) {
            browser().select(marked);
            ASSERT_TRUE(runUntil([&] { return browser().activeTab() == marked && pageInFront() == page; }, 20));
        }
        EXPECT_TRUE(runUntil([&] { return test::waitForFrames(*page) && markPixels(*page) == 0; }, 20))
            << markPixels(*page) << " pixels of marks stayed on the page";
        if (auto* left = shown<FindBar>())
            left->close();
        ASSERT_TRUE(runUntil([] { return !shown<FindBar>(); }, 20));
    }
}

// A private session ended with "Terminer", a ghost tab and a bookmark of it,
// as a person goes, without the toolkit complaining on the way.
TEST_F(WholeProgramKeysTest, endingAPrivateSessionThenBookmarkingAGhostTabRaisesNoCritical)
{
    test::CriticalWatch criticals;
    test::HttpTestServer server;
    server.route("/fantome.html", test::HttpTestServer::Reply::html(200, "<html><head><title>Fantôme</title></head><body><p>Fantôme</p></body></html>"));
    ASSERT_TRUE(openPage(server.url("/fantome.html")));
    auto page = browser().activeTab();

    // Read as a screen reader reads the window at each step, relations and
    // parents too: what it has read stays known to it. A relation's target
    // that is out of the window becomes known on the bus all the same, and
    // the toolkit complains when such a widget is put back in a window.
    auto read = [&] { ASSERT_TRUE(test::readAccessibleWindow(window().get_title(), test::Reading::withRelations).has_value()) << "the window is not on the accessibility bus"; };
    read();
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    ASSERT_TRUE(runUntil([&] { return browser().privateMode.get(); }, 20));
    ASSERT_TRUE(openPage(server.url("/fantome.html")));
    read();
    Gtk::Widget* end = nullptr;
    ASSERT_TRUE(runUntil([&] { return (end = sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-private-end"); })) != nullptr; }, 20));
    ASSERT_TRUE(input().waitUntilResting(*end));
    ASSERT_TRUE(input().clickCentre(*end));
    ASSERT_TRUE(runUntil([&] { return !browser().privateMode.get() && browser().activeTab() == page; }, 20));
    read();

    backToWindow();
    ASSERT_TRUE(input().key("ctrl+shift+g"));
    ASSERT_TRUE(runUntil([&] {
        auto tab = browser().activeTab();
        return tab && tab->isGhost && tab != page;
    }, 20));
    ASSERT_TRUE(runPast(1));
    read();
    ASSERT_TRUE(input().key("ctrl+shift+d"));
    ASSERT_TRUE(runPast(2));
    read();

    // The same by the tabs' menus: a ghost copy of the page, then a bookmark
    // of the ghost tab.
    auto rowOf = [&](const std::shared_ptr<BrowserTab>& tab) {
        return dynamic_cast<TabRow*>(sidebarWidget([&](Gtk::Widget& widget) {
            auto* row = dynamic_cast<TabRow*>(&widget);
            return row && row->tab() == tab;
        }));
    };
    auto chooseInMenuOf = [&](const std::shared_ptr<BrowserTab>& tab, const std::string& label) {
        TabRow* row = nullptr;
        if (!runUntil([&] { return (row = rowOf(tab)) != nullptr; }, 20) || !input().waitUntilResting(*row) || !input().clickCentre(*row, 3))
            return false;
        Gtk::Popover* menu = nullptr;
        if (!runUntil([&] {
                for (auto* child = row->get_first_child(); child; child = child->get_next_sibling()) {
                    if (auto* popover = dynamic_cast<Gtk::Popover*>(child); popover && popover->get_mapped())
                        menu = popover;
                }
                return menu != nullptr;
            }, 10))
            return false;
        return choose(*menu, label);
    };
    ASSERT_TRUE(chooseInMenuOf(page, "Dupliquer en session isolée (fantôme)"));
    std::shared_ptr<BrowserTab> ghost;
    ASSERT_TRUE(runUntil([&] {
        ghost = browser().activeTab();
        return ghost && ghost->isGhost && ghost != page && ghost->url.get();
    }, 20));
    ASSERT_TRUE(runPast(1));
    read();
    ASSERT_TRUE(chooseInMenuOf(ghost, "Ajouter aux signets"));
    // The page was bookmarked by Ctrl+Maj+D already.
    EXPECT_TRUE(runUntil([&] {
        const auto& toasts = browser().toasts.get();
        return std::any_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Déjà dans vos signets"; });
    }, 20)) << "the menu's bookmark said nothing";
    ASSERT_TRUE(runPast(2));
    read();
    EXPECT_EQ(criticals.lines(), "");
}

// The page that comes to the front has the keyboard: an address handed over
// from outside opens on a page whose autofocused field takes what is typed at
// once, and a tab shown with a click takes the keys that follow.
TEST_F(WholeProgramKeysTest, thePageThatComesToTheFrontTakesTheFirstKeysTyped)
{
    test::HttpTestServer server;
    server.route("/champ.html", fieldPage("Champ"));
    server.route("/autre.html", fieldPage("Autre"));
    std::string address = server.url("/champ.html");

    // The keyboard where the toolkit puts it as a window shows, on its first
    // control; then the address is handed over as the desktop hands it to
    // the running program.
    auto keyboardOnFirstControl = [&] {
        window().unset_focus();
        window().child_focus(Gtk::DirectionType::TAB_FORWARD);
        Gtk::Widget* focus = window().get_focus();
        return focus && !dynamic_cast<Gtk::Editable*>(focus) && focus != pageInFront();
    };
    ASSERT_TRUE(keyboardOnFirstControl());
    application()->open(Gio::File::create_for_uri(address));
    std::shared_ptr<BrowserTab> tab;
    ASSERT_TRUE(runUntil([&] {
        tab = browser().activeTab();
        return tab && activeAddress() == address && tab->title.get() == "Champ" && !tab->isLoading.get();
    }, 60)) << "the page handed over never showed";
    ASSERT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.activeElement.id") == "champ"; }, 20)) << "the field never took the page's focus";
    ASSERT_TRUE(input().focus());
    ASSERT_TRUE(input().type("abc"));
    EXPECT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.getElementById('champ').value") == "abc"; }, 20))
        << "the field holds \"" << evaluateInPage(*tab, "document.getElementById('champ').value").value_or("?") << "\"";

    // Another tab, then this one shown again with a click on its row.
    ASSERT_TRUE(openInNewTab(server.url("/autre.html")));
    ASSERT_NE(browser().activeTab(), tab);
    TabRow* row = nullptr;
    ASSERT_TRUE(runUntil([&] { return (row = rowOfTab(tab)) != nullptr; }, 20));
    ASSERT_TRUE(input().waitUntilResting(*row));
    ASSERT_TRUE(keyboardOnFirstControl());
    ASSERT_TRUE(input().clickCentre(*row));
    // The page takes the keyboard on the turn after it shows, before a
    // person's next key; a busy machine may bring typed keys sooner.
    ASSERT_TRUE(runUntil([&] { return browser().activeTab() == tab && pageInFront() && pageInFront()->get_mapped() && window().get_focus() == pageInFront(); }, 20))
        << "the page shown never took the keyboard";
    ASSERT_TRUE(input().type("de"));
    EXPECT_TRUE(runUntil([&] { return evaluateInPage(*tab, "document.getElementById('champ').value") == "abcde"; }, 20))
        << "the field holds \"" << evaluateInPage(*tab, "document.getElementById('champ').value").value_or("?") << "\"";
    EXPECT_TRUE(windowOpen());
}

// A tab row with the keyboard: Return and Space show its tab and keep the
// keyboard on it, Shift+F10 and the Menu key open its menu, Delete closes it
// and leaves the keyboard on the page; Tab never reaches its undrawn close
// button.
TEST_F(WholeProgramKeysTest, aTabRowAnswersReturnSpaceDeleteShiftF10AndTheMenuKey)
{
    test::HttpTestServer server;
    server.route("/un.html", titledPage("Un"));
    server.route("/deux.html", titledPage("Deux"));
    ASSERT_TRUE(openPage(server.url("/un.html")));
    auto first = browser().activeTab();
    ASSERT_TRUE(openInNewTab(server.url("/deux.html")));
    auto second = browser().activeTab();
    ASSERT_NE(first, second);

    // The keyboard on a row, as Tab brings it there.
    auto keyboardOn = [&](const std::shared_ptr<BrowserTab>& tab) -> TabRow* {
        TabRow* row = nullptr;
        if (!runUntil([&] { return (row = rowOfTab(tab)) != nullptr; }, 20))
            return nullptr;
        row->grab_focus();
        return runUntil([&] { return window().get_focus() == row; }, 10) ? row : nullptr;
    };
    struct Choice {
        std::string key;
        std::shared_ptr<BrowserTab> tab;
    };
    for (const auto& choice : { Choice { "Return", first }, Choice { "space", second }, Choice { "KP_Enter", first } }) {
        SCOPED_TRACE(choice.key);
        TabRow* row = keyboardOn(choice.tab);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(input().key(choice.key));
        EXPECT_TRUE(runUntil([&] { return browser().activeTab() == choice.tab; }, 20)) << "the tab was not shown";
        ASSERT_TRUE(runPast(0.5));
        EXPECT_EQ(window().get_focus(), row) << "the keyboard left the row for "
                                               << (window().get_focus() ? test::widgetWhere(GTK_WIDGET(window().get_focus()->gobj())) : "nothing");
    }

    for (const std::string key : { "shift+F10", "Menu" }) {
        SCOPED_TRACE(key);
        TabRow* row = keyboardOn(second);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(input().key(key));
        EXPECT_TRUE(runUntil([&] { return openMenuOfRow(*row) != nullptr; }, 20)) << "no menu opened";
        // Heard by the tab it is the menu of, never by a type name.
        auto tree = test::readAccessibleWindow(window().get_title());
        ASSERT_TRUE(tree) << "the window is not on the accessibility bus";
        test::pairWithWidgets(*tree, window());
        const test::AccessibleNode* menu = openMenuOfRow(*row) ? test::findNode(*tree, *openMenuOfRow(*row)) : nullptr;
        ASSERT_NE(menu, nullptr) << "the menu is not on the accessibility bus";
        EXPECT_EQ(menu->name, "Deux");
        ASSERT_TRUE(input().key("Escape"));
        ASSERT_TRUE(runUntil([&] { return !openMenuOfRow(*row); }, 20));
    }

    // Tab from a row goes only where something is drawn.
    auto* list = sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-tab-list"); });
    ASSERT_NE(list, nullptr);
    ASSERT_NE(keyboardOn(first), nullptr);
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(input().key("Tab"));
        Gtk::Widget* focus = window().get_focus();
        if (!focus || !focus->is_ancestor(*list))
            break;
        EXPECT_TRUE(drawnWithKeyboard(*focus)) << "the keyboard is on an undrawn " << G_OBJECT_TYPE_NAME(focus->gobj()) << " after " << step + 1 << " Tab";
    }

    // Delete closes the tab of the row; the keyboard goes to the page.
    ASSERT_NE(keyboardOn(first), nullptr);
    ASSERT_TRUE(input().key("Delete"));
    EXPECT_TRUE(runUntil([&] { return !browser().tabWithID(first->id); }, 20)) << "Delete did not close the tab";
    EXPECT_TRUE(runUntil([&] { return pageInFront() && window().get_focus() == pageInFront(); }, 20)) << "the keyboard did not go to the page";
    EXPECT_TRUE(windowOpen());
}

// The main menu is heard by its French name, and simple mode switched on and
// off by its keys rebuilds the menu without a warning from the toolkit.
TEST_F(WholeProgramKeysTest, theMainMenuIsNamedAndSimpleModeRebuildsItWithoutWarnings)
{
    test::CriticalWatch warnings(test::CriticalWatch::Level::warning);
    auto* button = dynamic_cast<Gtk::MenuButton*>(sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-primary-menu"); }));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(input().waitUntilResting(*button));
    ASSERT_TRUE(input().clickCentre(*button));
    Gtk::Popover* menu = button->get_popover();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(runUntil([&] { return menu->get_mapped(); }, 20));
    auto tree = test::readAccessibleWindow(window().get_title());
    ASSERT_TRUE(tree) << "the window is not on the accessibility bus";
    test::pairWithWidgets(*tree, window());
    const test::AccessibleNode* node = test::findNode(*tree, *menu);
    ASSERT_NE(node, nullptr) << "the menu is not on the accessibility bus";
    EXPECT_EQ(node->name, "Menu principal");
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([&] { return !menu->get_mapped(); }, 20));

    for (bool simple : { true, false }) {
        SCOPED_TRACE(simple ? "into simple mode" : "out of simple mode");
        backToWindow();
        ASSERT_TRUE(input().key("ctrl+super+m"));
        ASSERT_TRUE(runUntil([&] { return SettingsStore::shared().simpleMode.get() == simple; }, 20));
        ASSERT_TRUE(runUntil([&] { return window().root().screen() == (simple ? RootScreen::simpleMode : RootScreen::browser); }, 20));
        ASSERT_TRUE(runPast(1));
    }
    EXPECT_EQ(warnings.lines(), "");
}

}
}
