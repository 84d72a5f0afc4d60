// The top bar's tab chips: which chip is lit, the badge and its menu, the
// drop that nests a tab, and the close button under a real pointer.
#include "ChromeTestSupport.h"
#include "RealInput.h"

#include "chrome/TopTabChip.h"
#include "storage/SettingsStore.h"

#include <gtkmm/droptarget.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

namespace vantrel::test {
namespace {

// Fixture whose tree() turns the nesting of the current space into text, so a drop can be checked
// by comparing strings.
class TopTabChipTest : public ChromeTest {
protected:
    BrowserStore& store { world.browser };

    // The current space as "A[B C] D", children in brackets.
    std::string tree() const
    {
        // A std::function, because the lambda has to call itself by name. It captures itself by
        // reference and so is only usable inside tree().
        std::function<std::string(const BrowserStore::Tabs&)> describe = [&](const BrowserStore::Tabs& tabs) {
            std::string out;
            for (const auto& tab : tabs) {
                if (!out.empty())
                    out += ' ';
                out += tab->title.get();
                // The bracket follows its parent without a blank, so C under B under A reads
                // A[B[C]], while B and C side by side under A read A[B C].
                if (!tab->children.get().empty())
                    out += '[' + describe(tab->children.get()) + ']';
            }
            return out;
        };
        return describe(store.currentTabs());
    }
};

// The light reaches one level up: A is lit for itself and for its child B, but not for C, which
// sits under B.
TEST_F(TopTabChipTest, aDirectChildLightsItsParentButAGrandchildDoesNot)
{
    auto a = addTab("A", "https://a.example/");
    auto b = addChild(a, "B");
    auto c = addChild(b, "C");
    auto d = addTab("D", "https://d.example/");
    struct Case {
        std::optional<Uuid> selected;
        bool aLit;
        bool dLit;
    };
    const Case cases[] = {
        { a->id, true, false },
        { b->id, true, false },
        { c->id, false, false },
        { d->id, false, true },
        { std::nullopt, false, false },
    };
    for (const auto& item : cases) {
        // isSelected() is static and takes the selection as an argument, so the rule is tested
        // here without a widget.
        EXPECT_EQ(TopTabChip::isSelected(*a, item.selected), item.aLit);
        EXPECT_EQ(TopTabChip::isSelected(*d, item.selected), item.dLit);
    }

    auto* chip = Gtk::make_managed<TopTabChip>(store, a);
    show(*chip);
    // The same rule on a live chip, which has to follow the store's selection by itself. Moving on
    // from B to C turns off both the light and the close button.
    store.select(b);
    EXPECT_TRUE(chip->selected());
    EXPECT_TRUE(chip->closeShown()) << "the close button shows on the selected chip";
    store.select(c);
    EXPECT_FALSE(chip->selected());
    EXPECT_FALSE(chip->closeShown());
}

TEST_F(TopTabChipTest, theBadgeCountsDirectChildrenAndItsMenuListsEveryDescendantDepthFirst)
{
    auto plain = addTab("Seul", "https://seul.example/");
    // The underscore is there on purpose. GTK reads a single one in a menu label as the mark of a
    // shortcut key, so menuLabel() has to double it.
    auto a = addTab("A_b", "https://a.example/");
    auto one = addChild(a, "un");
    addChild(one, "un_un");
    addChild(one, "un_deux");
    addChild(a, "deux");
    addChild(a, "trois");

    auto* box = Gtk::make_managed<Gtk::Box>();
    auto* plainChip = Gtk::make_managed<TopTabChip>(store, plain);
    auto* chip = Gtk::make_managed<TopTabChip>(store, a);
    box->append(*plainChip);
    box->append(*chip);
    show(*box);
    EXPECT_EQ(plainChip->badge(), nullptr);
    ASSERT_NE(chip->badge(), nullptr);
    auto* count = dynamic_cast<Gtk::Label*>(chip->badge()->get_child());
    ASSERT_TRUE(count);
    // Only un, deux and trois count, although A_b has five descendants in all.
    EXPECT_EQ(count->get_text(), "3");

    std::vector<std::string> labels;
    for (const auto& entry : TopTabChip::menuEntries(*a))
        labels.push_back(TopTabChip::menuLabel(entry.label));
    // The tab itself heads the list without an arrow. Descendants get one arrow at any depth, so
    // un_un under un is not set in further than un.
    EXPECT_EQ(labels, (std::vector<std::string> { "A__b", "↳ un", "↳ un__un", "↳ un__deux", "↳ deux", "↳ trois" }));

    // A new sub-tab shows at once in the badge.
    addChild(a, "quatre");
    // Runs the queued work first, then asks the badge for its child again, because the update may
    // have replaced the label fetched earlier.
    settleLoop();
    count = dynamic_cast<Gtk::Label*>(chip->badge()->get_child());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->get_text(), "4");
}

TEST_F(TopTabChipTest, aDropReportsSuccessOnlyWhenATabReallyMoved)
{
    struct Case {
        const char* name;
        std::function<std::string()> text;
        const char* target;
        bool accepted;
        const char* treeAfter;
    };
    std::map<std::string, std::shared_ptr<BrowserTab>> tabs;
    auto a = tabs["A"] = addTab("A", "https://a.example/");
    tabs["B"] = addChild(a, "B");
    tabs["C"] = addTab("C", "https://c.example/");
    // The rows act on one tree in turn. C moves under A in the first, which is why the fourth
    // finds it already last there and reports no move. A cannot go onto B, its own child, as that
    // would close a loop. The last row shows that white space around an id is ignored.
    const Case cases[] = {
        { "C onto A", [&] { return tabs["C"]->id.text(); }, "A", true, "A[B C]" },
        { "A onto itself", [&] { return tabs["A"]->id.text(); }, "A", false, "A[B C]" },
        { "A onto its child", [&] { return tabs["A"]->id.text(); }, "B", false, "A[B C]" },
        { "C again onto A, already its last", [&] { return tabs["C"]->id.text(); }, "A", false, "A[B C]" },
        { "text that is no id", [] { return std::string("https://example.org/"); }, "A", false, "A[B C]" },
        { "an id of no tab", [] { return Uuid::random().text(); }, "A", false, "A[B C]" },
        { "C onto B, with white space", [&] { return "  " + tabs["C"]->id.text() + "\n"; }, "B", true, "A[B[C]]" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TopTabChip::drop(store, tabs[c.target], c.text()), c.accepted) << c.name;
        // Compared after refused drops too, since a false result must also mean that nothing
        // moved.
        EXPECT_EQ(tree(), c.treeAfter) << c.name;
    }
}

TEST_F(TopTabChipTest, theChipTakesOnlyCopiedTextAndDragsTheUpperCaseId)
{
    auto a = addTab("A", "https://a.example/");
    auto* chip = Gtk::make_managed<TopTabChip>(store, a);
    show(*chip);
    bool sawTarget = false;
    // The caller owns this list, and g_list_model_get_item() adds a reference to each item, so
    // both are released below.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(chip->gobj()));
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_DROP_TARGET(controller)) {
            sawTarget = true;
            // A foreign drag that offers only a move is not taken.
            EXPECT_EQ(gtk_drop_target_get_actions(GTK_DROP_TARGET(controller)), GDK_ACTION_COPY);
        }
        if (GTK_IS_DRAG_SOURCE(controller)) {
            EXPECT_EQ(gtk_drag_source_get_actions(GTK_DRAG_SOURCE(controller)), GDK_ACTION_COPY);
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    // The check on the target's actions sits inside an if, so without this line a chip with no
    // drop target would pass.
    EXPECT_TRUE(sawTarget);
    std::string text = a->id.text();
    // Upper-casing leaves the text as it is only when it holds no lower-case letter.
    EXPECT_EQ(text, Glib::ustring(text).uppercase().raw());
}

TEST_F(TopTabChipTest, theXmarkUnderThePointerClosesTheTab)
{
    world.settings.logbookPolicy.set(LogbookPolicy::never);
    auto a = addTab("Alpha", "https://a.example/");
    auto b = addTab("Beta", "https://b.example/");
    // Beta is selected so that Alpha's chip starts without its close button, which a selected chip
    // shows even when not hovered.
    store.select(b);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* chip = Gtk::make_managed<TopTabChip>(store, a);
    box->append(*chip);
    box->append(*Gtk::make_managed<TopTabChip>(store, b));
    show(*box);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    EXPECT_FALSE(chip->closeShown()) << "an unselected chip shows no close button until hovered";
    ASSERT_TRUE(input.moveTo(*chip, 20, chip->get_height() / 2.0));
    ASSERT_TRUE(runUntil([&] { return chip->closeShown(); }, 5));
    // A button that has just appeared has no width until the layout has run, and its centre is
    // what the next line clicks.
    ASSERT_TRUE(runUntil([&] { return chip->closeButton().get_width() > 0; }, 5));
    ASSERT_TRUE(input.clickCentre(chip->closeButton()));
    ASSERT_TRUE(runUntil([&] { return store.tabWithID(a->id) == nullptr; }, 5)) << "the tab stayed";
    // The other tab has to remain, or closing too much would go unnoticed.
    EXPECT_NE(store.tabWithID(b->id), nullptr);
}

TEST_F(TopTabChipTest, aClickSelectsAndTheBadgeMenuSelectsADescendant)
{
    auto a = addTab("Alpha", "https://a.example/");
    auto child = addChild(a, "Enfant");
    auto b = addTab("Beta", "https://b.example/");
    // Selecting Beta first gives the click on Alpha's chip a selection to change.
    store.select(b);
    auto* chip = Gtk::make_managed<TopTabChip>(store, a);
    show(*chip);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.click(*chip, 12, chip->get_height() / 2.0));
    ASSERT_TRUE(runUntil([&] { return store.selectedID.get() == a->id; }, 5));
    ASSERT_TRUE(chip->badge());
    ASSERT_TRUE(input.clickCentre(*chip->badge()));
    // The popover may still be null here, so the wait covers both its existence and its being
    // visible.
    ASSERT_TRUE(runUntil([&] { return chip->badge()->get_popover() && chip->badge()->get_popover()->get_visible(); }, 5));
    // The "↳" item of the sub-tab, clicked.
    std::function<Gtk::Label*(Gtk::Widget&)> labelled = [&](Gtk::Widget& root) -> Gtk::Label* {
        // Searches the widgets depth first for the label with this exact text, and gives null
        // while it is not there.
        if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == "↳ Enfant")
            return label;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = labelled(*child))
                return found;
        }
        return nullptr;
    };
    Gtk::Label* item = nullptr;
    // Each poll searches again and stores the result in item, until the label exists and has a
    // width. Only then is there a centre to click.
    ASSERT_TRUE(runUntil([&] { return (item = labelled(*chip->badge()->get_popover())) && item->get_width() > 0; }, 5));
    ASSERT_TRUE(input.clickCentre(*item));
    EXPECT_TRUE(runUntil([&] { return store.selectedID.get() == child->id; }, 5)) << "the menu did not select the sub-tab";
}

}
}
