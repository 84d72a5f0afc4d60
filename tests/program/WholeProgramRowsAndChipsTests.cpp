// The new-tab row, the top bar's tab chips and the simple mode's screen at
// the sizes people bring, driven with the real pointer and keys: every item
// of the row's menu does what it says where it is drawn, a chip answers the
// keys of a tab row, and a hundred pages of unbroken 5,000-character
// titles keep the simple screen within its window, each chip at its width.
#include "WholeProgramTest.h"
#include "AccessibleTree.h"
#include "TestWaits.h"

#include "chrome/TopBarView.h"
#include "chrome/TopTabChip.h"
#include "shell/RootView.h"
#include "sidebar/NewTabRow.h"
#include "simple/BigButton.h"
#include "simple/PageChip.h"
#include "simple/SimpleHelp.h"
#include "simple/SimpleHome.h"
#include "simple/SimpleModeView.h"
#include "simple/SimpleSearchField.h"
#include "simple/SimpleTile.h"
#include "storage/SettingsEnums.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include <set>

namespace vantrel {
namespace {

using test::runPast;
using test::runUntil;

// The tabs of the current context as they were, whatever the road made.
struct RowsAndChipsTabsRestore {
    BrowserStore& store { BrowserStore::shared() };
    std::set<Uuid> before;
    RowsAndChipsTabsRestore()
    {
        for (const auto& tab : store.currentTabs())
            before.insert(tab->id);
    }
    ~RowsAndChipsTabsRestore()
    {
        for (const auto& tab : store.currentTabs()) {
            if (!before.contains(tab->id))
                store.removeTab(tab);
        }
    }
};

// The settings a road changes, as they were.
struct RowsAndChipsSettingsRestore {
    SettingsStore& settings { SettingsStore::shared() };
    LayoutMode layout { settings.layout.get() };
    LogbookPolicy logbookPolicy { settings.logbookPolicy.get() };
    bool simpleMode { settings.simpleMode.get() };
    ~RowsAndChipsSettingsRestore()
    {
        settings.simpleMode.set(simpleMode);
        settings.layout.set(layout);
        settings.logbookPolicy.set(logbookPolicy);
    }
};

// The popover shown now among the children of `owner`, if any.
Gtk::Popover* rowsAndChipsOpenMenu(Gtk::Widget& owner)
{
    for (auto* child = owner.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* popover = dynamic_cast<Gtk::Popover*>(child); popover && popover->get_mapped())
            return popover;
    }
    return nullptr;
}

// A text's width as laid out in one line in `label`'s font.
int rowsAndChipsNaturalWidth(Gtk::Label& label)
{
    int minimum = 0, natural = 0, ignored = 0;
    label.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    return natural;
}

// The box of `widget` in its window's coordinates.
graphene_rect_t rowsAndChipsBox(Gtk::Widget& widget)
{
    graphene_rect_t box {};
    if (auto* root = widget.get_root()) {
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(root->gobj()), &box));
    }
    return box;
}

// The row's menu, from the right button and from the keys, each item chosen
// where it is drawn: an empty tab selected first, a folder not selected,
// an empty ghost tab selected first.
TEST_F(WholeProgramTest, theNewTabRowsMenuDoesWhatEachItemSaysFromThePointerAndTheKeys)
{
    RowsAndChipsTabsRestore restore;
    auto* row = dynamic_cast<NewTabRow*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<NewTabRow*>(&widget) != nullptr; }));
    ASSERT_TRUE(row);
    backToWindow();
    ASSERT_TRUE(input().waitUntilResting(row->rowButton()));

    struct Item {
        std::string label;
        bool selected;
        bool ghost;
        bool folder;
        std::string opening;
    };
    for (const auto& item : { Item { "Nouvel onglet vide", true, false, false, "right click" }, Item { "Nouveau dossier", false, false, true, "shift+F10" },
             Item { "Nouvel onglet fantôme", true, true, false, "Menu" } }) {
        SCOPED_TRACE(item.label + " from " + item.opening);
        auto selectedBefore = browser().selectedID.get();
        size_t count = browser().currentTabs().size();
        if (item.opening == "right click") {
            ASSERT_TRUE(input().click(row->rowButton(), 40, row->rowButton().get_height() / 2.0, 3));
        } else {
            // Once the page of the tab made before has taken the keyboard.
            ASSERT_TRUE(runPast(0.5));
            row->rowButton().grab_focus();
            ASSERT_TRUE(runUntil([&] { return window().get_focus() == &row->rowButton(); }, 10));
            ASSERT_TRUE(input().key(item.opening));
        }
        Gtk::Popover* menu = nullptr;
        ASSERT_TRUE(runUntil([&] { return (menu = rowsAndChipsOpenMenu(row->rowButton())) != nullptr; }, 20)) << "no menu opened";
        EXPECT_EQ(test::layoutReport(menu), "");
        ASSERT_TRUE(choose(*menu, item.label));
        ASSERT_TRUE(runUntil([&] { return browser().currentTabs().size() == count + 1; }, 20)) << "nothing was made";
        auto made = browser().currentTabs().front();
        EXPECT_EQ(made->isGhost, item.ghost);
        EXPECT_EQ(made->isFolder.get(), item.folder);
        EXPECT_FALSE(made->url.get().has_value());
        if (item.folder) {
            EXPECT_EQ(made->title.get(), "Nouveau dossier");
        }
        EXPECT_EQ(browser().selectedID.get(), item.selected ? std::optional<Uuid>(made->id) : selectedBefore);
        EXPECT_TRUE(runUntil([&] { return !rowsAndChipsOpenMenu(row->rowButton()); }, 20)) << "the menu stayed open";
        EXPECT_FALSE(shown<CommandBarView>()) << "the row took the menu's click";
    }

    // Return on the row opens the command bar for a new tab.
    backToWindow();
    row->rowButton().grab_focus();
    ASSERT_TRUE(runUntil([&] { return window().get_focus() == &row->rowButton(); }, 10));
    ASSERT_TRUE(input().key("Return"));
    EXPECT_TRUE(runUntil([&] { return shown<CommandBarView>() != nullptr; }, 10)) << "Return opened nothing";
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return !shown<CommandBarView>(); }, 10));
    EXPECT_TRUE(windowOpen());
}

// The top bar's chips: Return and Space show a chip's tab, Shift+F10 and the
// Menu key open its menu, Delete closes it; a title of one unbroken word of
// 5,000 characters keeps the chip at its width.
TEST_F(WholeProgramTest, aTopChipAnswersTheKeysOfATabRowAndALongTitleKeepsItsWidth)
{
    RowsAndChipsTabsRestore restore;
    RowsAndChipsSettingsRestore settingsBack;
    auto& settings = SettingsStore::shared();
    settings.logbookPolicy.set(LogbookPolicy::never);
    test::HttpTestServer server;
    std::string longTitle(5000, 'm');
    for (const auto& [path, title] : { std::pair<std::string, std::string> { "/un.html", "Un" }, { "/long.html", longTitle } })
        server.route(path, test::HttpTestServer::Reply::html(200, "<html><head><title>" + title + "</title></head><body><p>Page</p></body></html>"));
    ASSERT_TRUE(openPage(server.url("/un.html")));
    auto first = browser().activeTab();
    auto second = NewTabRow::newEmptyTab(browser(), NewTabRow::Ghost::no);
    ASSERT_TRUE(openPage(server.url("/long.html")));
    ASSERT_EQ(browser().activeTab(), second);
    // The page's title as the tab keeps it (the web layer cuts it to its
    // first thousand characters).
    ASSERT_TRUE(runUntil([&] { return second->displayTitle().size() >= 1000 && longTitle.starts_with(second->displayTitle()); }, 20));
    // The pages are opened first, then the bar comes.
    settings.layout.set(LayoutMode::top);
    TopBarView* bar = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bar = shown<TopBarView>()) && bar->chipFor(first->id) && bar->chipFor(second->id); }, 20)) << "no top bar";
    backToWindow();
    ASSERT_TRUE(test::waitForFrames(window(), 3));
    int windowWidth = window().get_width();

    // The long title is cut at the chip's title width, the chip's box
    // within the window.
    auto* longChip = bar->chipFor(second->id);
    test::savePicture(window(), test::picturePath("top-chips-long-title.png"));
    EXPECT_EQ(longChip->title().get_width(), TopTabChip::titleWidth);
    EXPECT_LT(longChip->get_width(), TopTabChip::titleWidth + 120);
    EXPECT_EQ(window().get_width(), windowWidth);

    auto keyboardOn = [&](const std::shared_ptr<BrowserTab>& tab) -> TopTabChip* {
        TopTabChip* chip = nullptr;
        if (!runUntil([&] { return (bar = shown<TopBarView>()) && (chip = bar->chipFor(tab->id)); }, 20))
            return nullptr;
        chip->grab_focus();
        return runUntil([&] { return window().get_focus() == chip; }, 10) ? chip : nullptr;
    };
    struct Choice {
        std::string key;
        std::shared_ptr<BrowserTab> tab;
    };
    for (const auto& choice : { Choice { "Return", first }, Choice { "space", second }, Choice { "KP_Enter", first } }) {
        SCOPED_TRACE(choice.key);
        TopTabChip* chip = keyboardOn(choice.tab);
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(input().key(choice.key));
        EXPECT_TRUE(runUntil([&] { return browser().selectedID.get() == choice.tab->id; }, 20)) << "the tab was not shown";
        ASSERT_TRUE(runPast(0.3));
        EXPECT_EQ(window().get_focus(), chip) << "the keyboard left the chip for " << (window().get_focus() ? G_OBJECT_TYPE_NAME(window().get_focus()->gobj()) : "nothing");
    }

    for (const std::string key : { "shift+F10", "Menu" }) {
        SCOPED_TRACE(key);
        TopTabChip* chip = keyboardOn(first);
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(input().key(key));
        Gtk::Popover* menu = nullptr;
        ASSERT_TRUE(runUntil([&] { return (menu = rowsAndChipsOpenMenu(*chip)) != nullptr; }, 20)) << "no menu opened";
        EXPECT_TRUE(test::menuItem(*menu, "Fermer")) << "not the tab's menu";
        ASSERT_TRUE(input().key("Escape"));
        ASSERT_TRUE(runUntil([&] { return !rowsAndChipsOpenMenu(*chip); }, 20));
    }
    // The menu's items are clicked where they are drawn.
    TopTabChip* chip = keyboardOn(first);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(input().key("Menu"));
    Gtk::Popover* menu = nullptr;
    ASSERT_TRUE(runUntil([&] { return (menu = rowsAndChipsOpenMenu(*chip)) != nullptr; }, 20));
    ASSERT_TRUE(choose(*menu, "Couper le son"));
    EXPECT_TRUE(runUntil([&] { return first->isMuted.get(); }, 20)) << "the item did nothing";

    ASSERT_NE(keyboardOn(second), nullptr);
    ASSERT_TRUE(input().key("Delete"));
    EXPECT_TRUE(runUntil([&] { return !browser().tabWithID(second->id); }, 20)) << "Delete did not close the tab";
    EXPECT_TRUE(runUntil([&] { return (bar = shown<TopBarView>()) && !bar->chipFor(second->id); }, 20));
    ASSERT_TRUE(runPast(0.3));
    if (auto* focus = window().get_focus()) {
        EXPECT_TRUE(focus->is_drawable()) << "the keyboard stayed on an undrawn " << G_OBJECT_TYPE_NAME(focus->gobj());
    }
    EXPECT_TRUE(windowOpen());
}

// A hundred pages, half of them titled with one unbroken word of 5,000
// characters, in the simple mode: the window keeps its width, every chip
// keeps its title up to its width and the strip scrolls; a chip, its close
// button and "Nouvelle page" answer where they are drawn, the big field
// takes 20,000 characters (words or one word) without widening anything,
// the help keeps its texts whole, and Tab walks only drawn controls, each
// heard by a name.
TEST_F(WholeProgramTest, theSimpleScreenWithAHundredLongPagesStaysInItsWindowAndAnswersPointerAndKeys)
{
    RowsAndChipsTabsRestore restore;
    RowsAndChipsSettingsRestore settingsBack;
    SettingsStore::shared().logbookPolicy.set(LogbookPolicy::never);
    for (int index = 0; index < 99; ++index) {
        std::string title = index % 2 ? std::string(5000, static_cast<char>('a' + index % 26)) : "Page " + std::to_string(index);
        auto tab = BrowserTab::create({ .url = Url::parse("http://127.0.0.1:9/page" + std::to_string(index)), .title = title });
        tab->store = browser().weakHandle();
        browser().insertTab(nullptr, tab);
    }
    auto home = BrowserTab::create({ .internalPage = InternalPage::newTab });
    home->store = browser().weakHandle();
    browser().insertTab(nullptr, home);
    browser().select(home);
    size_t pages = browser().currentTabs().size();
    ASSERT_GE(pages, 100u);
    backToWindow();
    int width = window().get_width();

    SettingsStore::shared().simpleMode.set(true);
    SimpleModeView* view = nullptr;
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && view->chips().size() == pages && view->home(); }, 30)) << "the simple screen never showed every page";
    ASSERT_TRUE(test::waitForFrames(window(), 3));
    test::savePicture(window(), test::picturePath("simple-hundred-long-pages.png"));
    EXPECT_EQ(window().get_width(), width) << "the pages widened the window";

    // The strip scrolls; each title keeps its width up to the chip's limit.
    auto* strip = dynamic_cast<Gtk::ScrolledWindow*>(view->chips().front()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(strip);
    EXPECT_LE(strip->get_width(), width);
    EXPECT_GT(strip->get_hadjustment()->get_upper(), strip->get_hadjustment()->get_page_size()) << "the strip does not scroll";
    for (auto* chip : view->chips()) {
        int natural = rowsAndChipsNaturalWidth(chip->titleLabel());
        EXPECT_GE(chip->titleLabel().get_width(), std::min(natural, PageChip::titleWidth) - 1) << chip->titleLabel().get_text().substr(0, 20);
        EXPECT_LE(chip->titleLabel().get_width(), PageChip::titleWidth + 1);
        EXPECT_EQ(chip->get_height(), PageChip::height);
    }
    // The bar stays whole in the window, the field the widest of it.
    for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*> { &view->backButton(), &view->homeButton(), &view->searchField(), &view->largerButton(), &view->helpButton() }) {
        auto box = rowsAndChipsBox(*control);
        EXPECT_GE(box.origin.x, 0);
        EXPECT_LE(box.origin.x + box.size.width, width);
    }
    int fieldWidth = view->searchField().get_width();
    EXPECT_GT(fieldWidth, 200);

    // A chip selects where it is drawn; its close button closes its page.
    PageChip* second = view->chips().at(1);
    auto secondTab = second->tab();
    ASSERT_TRUE(input().waitUntilResting(second->selectButton()));
    ASSERT_TRUE(input().clickCentre(second->selectButton()));
    EXPECT_TRUE(runUntil([&] { return browser().selectedID.get() == secondTab->id; }, 20)) << "the chip's click selected nothing";
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && view->chips().size() == pages; }, 20));
    PageChip* third = view->chips().at(2);
    auto thirdTab = third->tab();
    ASSERT_TRUE(third->closeButton());
    ASSERT_TRUE(input().clickCentre(*third->closeButton()));
    EXPECT_TRUE(runUntil([&] { return !browser().tabWithID(thirdTab->id); }, 20)) << "the close button closed nothing";
    --pages;
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && view->chips().size() == pages; }, 20));
    EXPECT_EQ(window().get_width(), width);

    // "Nouvelle page", at the strip's end, reached with the mouse's wheel
    // over the strip.
    strip = dynamic_cast<Gtk::ScrolledWindow*>(view->chips().front()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    auto adjustment = strip->get_hadjustment();
    double start = adjustment->get_value();
    ASSERT_TRUE(input().click(*strip, strip->get_width() / 2.0, strip->get_height() / 2.0, 5));
    EXPECT_TRUE(runUntil([&] { return adjustment->get_value() > start; }, 10)) << "the wheel does not scroll the strip";
    // The rest of the way as the wheel's further notches would take it.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(input().waitUntilResting(view->newPageButton()));
    test::savePicture(window(), test::picturePath("simple-strip-end.png"));
    ASSERT_TRUE(input().clickCentre(view->newPageButton()));
    ASSERT_TRUE(runUntil([&] { return browser().currentTabs().size() == pages + 1; }, 20)) << "\"Nouvelle page\" made no page: " << browser().currentTabs().size() << " for " << pages;
    EXPECT_TRUE(runUntil([&] { return view->searchFocused(); }, 20)) << "the field did not take the keyboard";
    ++pages;
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && view->chips().size() == pages && view->home(); }, 20));
    // Its page comes first, and the strip brings its chip into view.
    PageChip* made = view->chips().front();
    EXPECT_EQ(browser().selectedID.get(), made->tab()->id);
    EXPECT_TRUE(runUntil([&] {
        auto box = rowsAndChipsBox(*made);
        return made->get_width() > 0 && box.origin.x >= 0 && box.origin.x + box.size.width <= width;
    }, 20)) << "the new page's chip stays out of sight";

    // The big field fed 20,000 characters, in words and as one word.
    std::string words;
    while (words.size() < 20000)
        words += "recette de crêpes ";
    for (const std::string& text : { words, std::string(20000, 'x') }) {
        SCOPED_TRACE(text.substr(0, 10));
        ASSERT_TRUE(view->searchFocused());
        window().get_clipboard()->set_text(text);
        ASSERT_TRUE(input().key("ctrl+a"));
        ASSERT_TRUE(input().key("ctrl+v"));
        EXPECT_TRUE(runUntil([&] { return view->query() == text; }, 20)) << "the field holds " << view->query().size() << " bytes";
        ASSERT_TRUE(test::waitForFrames(window(), 2));
        EXPECT_EQ(window().get_width(), width) << "the text widened the window";
        EXPECT_EQ(view->searchField().get_width(), fieldWidth) << "the text widened the field";
        auto help = rowsAndChipsBox(view->helpButton());
        EXPECT_LE(help.origin.x + help.size.width, width);
    }
    test::savePicture(window(), test::picturePath("simple-long-query.png"));
    // "Effacer" empties the field and leaves the caret in it.
    ASSERT_TRUE(input().waitUntilResting(view->searchField().clearButton()));
    ASSERT_TRUE(input().clickCentre(view->searchField().clearButton()));
    EXPECT_TRUE(runUntil([&] { return view->query().empty(); }, 20)) << "\"Effacer\" left the text";
    EXPECT_TRUE(view->searchFocused());

    // Tab from the field walks drawn controls only, each one named.
    std::vector<Gtk::Widget*> walked;
    for (int step = 0; step < 8; ++step) {
        ASSERT_TRUE(input().key("Tab"));
        ASSERT_TRUE(runPast(0.1));
        Gtk::Widget* focus = window().get_focus();
        ASSERT_TRUE(focus);
        for (Gtk::Widget* widget = focus; widget; widget = widget->get_parent())
            EXPECT_TRUE(widget->is_drawable() && widget->get_opacity() > 0.01) << "the keyboard is on an undrawn " << G_OBJECT_TYPE_NAME(focus->gobj());
        walked.push_back(focus);
    }
    auto tree = test::readAccessibleWindow(window().get_title());
    ASSERT_TRUE(tree) << "the window is not on the accessibility bus";
    test::pairWithWidgets(*tree, window());
    for (auto* focus : walked) {
        const test::AccessibleNode* node = test::findNode(*tree, *focus);
        ASSERT_NE(node, nullptr) << G_OBJECT_TYPE_NAME(focus->gobj()) << " is not on the accessibility bus";
        EXPECT_FALSE(node->name.empty()) << "a " << node->roleName << " without a name";
    }

    // Return on a chip reached with the keys selects its page.
    PageChip* chip = view->chips().at(1);
    chip->selectButton().grab_focus();
    ASSERT_TRUE(runUntil([&] { return window().get_focus() == &chip->selectButton(); }, 10));
    auto chipTab = chip->tab();
    ASSERT_TRUE(input().key("Return"));
    EXPECT_TRUE(runUntil([&] { return browser().selectedID.get() == chipTab->id; }, 20)) << "Return selected nothing";

    // The help: every step's text shown whole, closed by its button, then
    // by Escape.
    for (const std::string closing : { "J'ai compris", "Escape" }) {
        SCOPED_TRACE(closing);
        ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) != nullptr; }, 20));
        ASSERT_TRUE(input().waitUntilResting(view->helpButton()));
        ASSERT_TRUE(input().clickCentre(view->helpButton()));
        ASSERT_TRUE(runUntil([&] { return view->help() && view->help()->get_mapped(); }, 20)) << "no help";
        ASSERT_TRUE(test::waitForFrames(*view->help(), 3));
        EXPECT_EQ(test::layoutReport(view->help()), "");
        test::savePicture(*view->helpSheet(), test::picturePath("simple-help.png"));
        // Every label visited; none matches.
        test::findWidget(*view->help(), [](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            if (!label || !label->get_mapped())
                return false;
            int minimum = 0, natural = 0, ignored = 0;
            label->measure(Gtk::Orientation::VERTICAL, label->get_width(), minimum, natural, ignored, ignored);
            EXPECT_GE(label->get_height(), minimum) << "cut: " << label->get_text();
            return false;
        });
        if (closing == "Escape") {
            ASSERT_TRUE(escapeFrom(*view->help()));
        } else {
            auto* sheet = view->helpSheet();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(test::RealInput(*sheet).clickCentre(view->help()->understoodButton()));
        }
        EXPECT_TRUE(runUntil([&] { return !view->showHelp() && !view->helpSheet(); }, 20)) << "the help stayed open";
    }
    backToWindow();
    EXPECT_TRUE(windowOpen());
}

// A kept site's tile, clicked where it is drawn, opens the site in the home
// page itself; "Accueil" brings a home back, and the tile's menu, from the
// right button, takes the site off it: the suggestions come back.
TEST_F(WholeProgramTest, aSimpleTileOpensItsSiteInTheHomePageAndItsMenuTakesItOff)
{
    RowsAndChipsTabsRestore restore;
    RowsAndChipsSettingsRestore settingsBack;
    struct FavoritesBack {
        std::vector<Favorite> favorites { BrowserStore::shared().favorites.get() };
        ~FavoritesBack() { BrowserStore::shared().favorites.set(favorites); }
    } favoritesBack;
    test::HttpTestServer server;
    server.route("/site.html", test::HttpTestServer::Reply::html(200, "<html><head><title>Site</title></head><body><p>Site</p></body></html>"));
    auto address = Url::parse(server.url("/site.html"));
    ASSERT_TRUE(address);
    browser().favorites.set({ Favorite { .title = "Site local", .url = *address } });
    auto home = BrowserTab::create({ .internalPage = InternalPage::newTab });
    home->store = browser().weakHandle();
    browser().insertTab(nullptr, home);
    browser().select(home);
    backToWindow();
    SettingsStore::shared().simpleMode.set(true);

    SimpleModeView* view = nullptr;
    auto tiles = [&] { return view && view->home() ? view->home()->tiles() : std::vector<SimpleTile*> {}; };
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && tiles().size() == 1; }, 20)) << "the kept site has no tile";
    size_t count = browser().currentTabs().size();
    SimpleTile* tile = tiles().front();
    ASSERT_TRUE(input().waitUntilResting(*tile));
    ASSERT_TRUE(input().clickCentre(*tile));
    EXPECT_TRUE(runUntil([&] { return home->url.get() == address && !home->isLoading.get(); }, 30)) << "the tile opened nothing in the home page";
    EXPECT_EQ(browser().currentTabs().size(), count) << "the tile made a further page";

    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && view->pane(); }, 20));
    ASSERT_TRUE(input().waitUntilResting(view->homeButton()));
    ASSERT_TRUE(input().clickCentre(view->homeButton()));
    ASSERT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && tiles().size() == 1; }, 20)) << "\"Accueil\" brought no home";
    tile = tiles().front();
    ASSERT_TRUE(input().waitUntilResting(*tile));
    ASSERT_TRUE(input().clickCentre(*tile, 3));
    ASSERT_TRUE(runUntil([&] { return tile->menu() && tile->menu()->get_mapped(); }, 20)) << "no menu";
    ASSERT_TRUE(choose(*tile->menu(), "Retirer de l'accueil"));
    EXPECT_TRUE(runUntil([&] { return browser().favorites.get().empty(); }, 20)) << "the site stayed kept";
    EXPECT_TRUE(runUntil([&] { return (view = shown<SimpleModeView>()) && tiles().size() == 6; }, 20)) << "the suggestions did not come back";
    EXPECT_TRUE(windowOpen());
}

}
}
