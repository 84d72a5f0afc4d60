/*
 * Checks the footer's tools from the rules up to the widgets: functions that turn one list of pins
 * into another, the mapping between tools and their raw names, and the row of buttons that follows
 * the stored pins. Pins are plain strings, so a name that matches no tool can stay in the list
 * without being shown. After a change the widget tests call flush before they read the buttons
 * again.
 */
#include "SidebarTestSupport.h"

#include "design/ChromeIconButton.h"
#include "design/SymbolImage.h"
#include "sidebar/FooterItem.h"
#include "sidebar/SidebarFooter.h"

namespace vantrel::test {

namespace {

// Turns tools into their raw names, so that a result can be compared with a stored list of pins.
std::vector<std::string> names(const std::vector<FooterItem>& items)
{
    std::vector<std::string> raw;
    for (auto item : items)
        raw.emplace_back(rawValue(item));
    return raw;
}

using Pins = std::vector<std::string>;

}

TEST(FooterPins, rules)
{
    struct Case {
        const char* what;
        Pins before;
        // Each rule is wrapped to take only the pins, so pinning and unpinning run through the
        // same loop.
        std::function<Pins(Pins)> change;
        Pins after;
    };
    // The row holds five pins. With five stored, pinning cinema drops library from the front and
    // puts cinema at the end. Pinning a tool that is already there does not move it.
    const std::vector<Case> cases {
        { "pin appends", { "library" }, [](Pins pins) { return pinsAfterPinning(pins, FooterItem::ghost); }, { "library", "ghost" } },
        { "pinning twice changes nothing", { "library", "split" }, [](Pins pins) { return pinsAfterPinning(pins, FooterItem::split); },
            { "library", "split" } },
        { "a sixth pin drops the oldest", { "library", "split", "dropzone", "boost", "reader" },
            [](Pins pins) { return pinsAfterPinning(pins, FooterItem::cinema); }, { "split", "dropzone", "boost", "reader", "cinema" } },
        { "unpin removes every copy", { "split", "library", "split" }, [](Pins pins) { return pinsAfterUnpinning(pins, FooterItem::split); },
            { "library" } },
        { "unknown names stay stored", { "library", "rocket" }, [](Pins pins) { return pinsAfterPinning(pins, FooterItem::boost); },
            { "library", "rocket", "boost" } },
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.change(item.before), item.after) << item.what;
}

TEST(FooterPins, pinnedAndUnpinnedLists)
{
    // The unknown name is skipped and the rest keep their stored order, so dropzone stays ahead of
    // library.
    EXPECT_EQ(names(pinnedFooterItems({ "dropzone", "rocket", "library" })), (Pins { "dropzone", "library" }));
    auto unpinned = names(unpinnedFooterItems(defaultFooterPins()));
    // Eleven tools remain once the default pins are taken out. A new tool that is not pinned by
    // default changes this count, and perhaps the first or last name.
    EXPECT_EQ(unpinned.size(), 11u);
    EXPECT_EQ(unpinned.front(), "privateMode");
    EXPECT_EQ(unpinned.back(), "settings");
    // Every tool must survive the trip to its raw name and back, since pins are stored by that
    // name. An unknown name gives no tool instead of some default.
    for (auto item : allFooterItems)
        EXPECT_EQ(footerItemFromRaw(rawValue(item)), item);
    EXPECT_EQ(footerItemFromRaw("rocket"), std::nullopt);
}

TEST_F(SidebarTest, footerRowFollowsThePinsAndPrivateMode)
{
    auto* footer = Gtk::make_managed<SidebarFooter>(store, world.settings);
    show(*footer, 320, 60);
    // Each button carries its tool's raw name as widget name. The list is read afresh at each
    // call, so no pointer to an earlier button is kept.
    auto shown = [&] {
        Pins raw;
        for (auto* button : footer->toolButtons())
            raw.push_back(button->get_name());
        return raw;
    };
    EXPECT_EQ(shown(), (Pins { "library", "split", "dropzone" }));

    footer->pin(FooterItem::privateMode);
    footer->flush();
    EXPECT_EQ(shown(), (Pins { "library", "split", "dropzone", "privateMode" }));
    store.enterPrivateMode();
    footer->flush();
    // In private mode the pinned tool changes symbol and is active, so there is no separate exit
    // button. Once it is unpinned below, the exit button has to appear, or the footer would offer
    // no way out.
    EXPECT_EQ(footer->toolButtons().back()->symbol().symbolName(), "theatermasks.fill");
    EXPECT_TRUE(footer->toolButtons().back()->active());
    EXPECT_EQ(footer->exitPrivateButton(), nullptr);

    footer->unpin(FooterItem::privateMode);
    footer->flush();
    ASSERT_NE(footer->exitPrivateButton(), nullptr);

    for (auto item : { FooterItem::library, FooterItem::split, FooterItem::dropzone })
        footer->unpin(item);
    footer->flush();
    // An empty row is allowed: the default tools come back only through resetPins.
    EXPECT_TRUE(footer->toolButtons().empty());
    footer->resetPins();
    footer->flush();
    EXPECT_EQ(shown(), (Pins { "library", "split", "dropzone" }));
}

TEST_F(SidebarTest, pinsSurviveARestart)
{
    {
        auto* footer = Gtk::make_managed<SidebarFooter>(store, world.settings);
        show(*footer, 320, 60);
        footer->pin(FooterItem::screenshot);
        // Writes the preferences now. The second Defaults below reads them from the file, so it
        // sees only what was really saved.
        world.defaults.synchronize();
    }
    Defaults reread { world.folder.file("preferences.json") };
    SettingsStore settings { reread, world.appearance };
    EXPECT_EQ(settings.footerPins.get(), (Pins { "library", "split", "dropzone", "screenshot" }));
}

TEST_F(SidebarTest, libraryToolIsActiveWhileThePanelIsOpen)
{
    EXPECT_FALSE(footerItemIsActive(FooterItem::library, store));
    // The same call opens the panel and then closes it, and the active state follows the store
    // both times.
    performFooterItem(FooterItem::library, store, {});
    EXPECT_TRUE(footerItemIsActive(FooterItem::library, store));
    performFooterItem(FooterItem::library, store, {});
    EXPECT_FALSE(footerItemIsActive(FooterItem::library, store));

    // Tools that need a web page say so on a new-tab page.
    auto blank = addTab("Nouvel onglet");
    store.select(blank);
    // The count is compared with its earlier value, so notices already in the store do not matter.
    auto before = store.notices.get().size();
    performFooterItem(FooterItem::screenshot, store, {});
    EXPECT_EQ(store.notices.get().size(), before + 1);
    // A ghost copy of a new-tab page does nothing.
    auto tabs = store.currentTabs().size();
    performFooterItem(FooterItem::ghost, store, {});
    EXPECT_EQ(store.currentTabs().size(), tabs);
}

}
