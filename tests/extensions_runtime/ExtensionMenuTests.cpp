// An extension's item in the page's context menu, chosen with real pointer
// input, acts on the selection.
#include "RuntimeTestFixture.h"

#include "MenuItems.h"
#include "RealInput.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Opens the page's context menu with a real right click over selected text, chooses an extension's
// item and checks what the extension received. The web view must sit in the window for the pointer
// to reach it, and the menu is then found by walking its widget tree. Afterwards the tabs are
// closed and the stores reopened, to see that the item outlives the run that created it.
constexpr const char* menuID = "local-porte-voix";

// WebKit's menu: a popover of the web view's own.
Gtk::Widget* pageMenu(GtkWidget* widget)
{
    // Searches depth first and returns the first visible popover. A hidden one is not returned,
    // though its children are still searched.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child))
            return Glib::wrap(child);
        if (auto* found = pageMenu(child))
            return found;
    }
    return nullptr;
}

class ExtensionMenuTest : public ExtensionRuntimeTest {};

TEST_F(ExtensionMenuTest, anItemOfThePageMenuActsOnTheSelection)
{
    InstalledExtension voice { menuID, "Porte-voix", true, fixture("menu-extension") };
    extensions->items.set({ record, voice });
    ASSERT_TRUE(loadExtension(voice));
    ASSERT_TRUE(backgroundReady(menuID, "Array.isArray(globalThis.clicks)"));

    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto* host = WebViewHost::create(tab);
    m_window->set_child(*host);
    RealInput input(*m_window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // The click uses coordinates inside the view, so the view must have settled before they are
    // measured and used.
    ASSERT_TRUE(input.waitUntilResting(*host));

    // The paragraph's word is chosen, then the menu opened over it.
    auto where = json::parse(evaluate(tab, "const p = document.querySelector('p'); p.style.fontSize = '40px'; const range = document.createRange(); "
                                           "range.selectNodeContents(p); getSelection().removeAllRanges(); getSelection().addRange(range); "
                                           "const box = p.getBoundingClientRect(); JSON.stringify([box.left + 20, box.top + box.height / 2])")
                                  .value_or("null"),
        nullptr, false);
    // Parsing is told not to throw, so a failed evaluation, replaced by "null", or unreadable text
    // stops the test here.
    ASSERT_TRUE(where.is_array());
    // Button 3 opens the menu. The point lies 20 pixels inside the paragraph's left edge and at
    // half its height, so it falls on the enlarged, selected text.
    ASSERT_TRUE(input.click(*host, where[0].get<double>(), where[1].get<double>(), 3));
    Gtk::Widget* menu = nullptr;
    // The popover appears some time after the click, so the search is repeated, and the last
    // result stays in menu for the steps below.
    ASSERT_TRUE(runUntil([&] { return (menu = pageMenu(GTK_WIDGET(host->gobj()))) != nullptr; }, pageTimeout));
    Gtk::Widget* item = nullptr;
    ASSERT_TRUE(runUntil([&] { return (item = restingItem(*menu, "Crier « Bonjour »")) != nullptr; }, pageTimeout));
    // The page-only item is for other sites.
    EXPECT_EQ(menuItem(*menu, "Sur la page"), nullptr);
    ASSERT_TRUE(input.clickCentre(*item));

    ASSERT_TRUE(backgroundReady(menuID, "globalThis.clicks.length === 1"));
    json click = backgroundValue(menuID, "globalThis.clicks[0]");
    EXPECT_EQ(click["id"], "crier");
    // The item's title shows the word as the page has it, while the recorded text is in capitals.
    EXPECT_EQ(click["text"], "BONJOUR");
    EXPECT_EQ(click["page"], server.url("/"));
    EXPECT_EQ(click["tab"], runtime->tabSync().identifierOf(tab->id));

    // The next run keeps the items the extension made when installed.
    m_window->unset_child();
    closeAllTabs();
    // Pending disk work must finish before the stores are opened again, or they could read a state
    // without the extension's items.
    SerialQueue::disk().drain();
    openStores();
    ASSERT_TRUE(loadExtension(voice));
    ASSERT_TRUE(backgroundReady(menuID, "Array.isArray(globalThis.clicks)"));
    evaluateIn(runtime->backgroundView(menuID),
        "globalThis.kept = undefined; chrome.contextMenus.update('crier', { title: 'Crier encore' }).then(() => { globalThis.kept = 'oui'; }, (error) => { globalThis.kept = error.message; }); 0");
    // Chrome's update fails for an unknown id, so "oui" shows that the item already existed; a
    // failure would leave the error's message here instead.
    ASSERT_TRUE(backgroundReady(menuID, "globalThis.kept !== undefined"));
    EXPECT_EQ(backgroundValue(menuID, "globalThis.kept"), "oui");
}

}
}
