/*
 * Checks the floating toasts: which of them show, how one looks, and how the live stack follows
 * the stores. The two rule tests call static functions on plain Toast values. The fixture's tests
 * put the stack in a window, change the browser store or the settings, and read back the titles,
 * the visibility or the margin straight after, with no wait for the main loop between a store
 * change and its check.
 */
#include "OverlayTestSupport.h"
#include "WindowTestSupport.h"

#include "design/SymbolImage.h"
#include "shell/OverlayStylesheet.h"
#include "shell/ToastStack.h"
#include "shell/ToastView.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace vantrel::test {
namespace {

// Only the title differs from toast to toast, so comparing lists of titles is enough to tell which
// ones show and in what order.
Toast toastTitled(const std::string& title)
{
    return Toast { .icon = "globe", .title = title, .tint = "orange" };
}

std::vector<std::string> titles(const std::vector<Toast>& toasts)
{
    std::vector<std::string> result;
    for (const auto& toast : toasts)
        result.push_back(toast.title);
    return result;
}

TEST(ToastStackRules, showsTheTwoNewestOlderFirstUnlessTheSidebarShowsThem)
{
    struct Case {
        std::vector<std::string> list;
        bool sidebarVisible;
        std::vector<std::string> shown;
    };
    // With A, B and C in the list, A is left out and B stays before C. A visible sidebar empties
    // the result whatever the list holds.
    const Case cases[] = {
        { {}, false, {} },
        { { "A" }, false, { "A" } },
        { { "A", "B" }, false, { "A", "B" } },
        { { "A", "B", "C" }, false, { "B", "C" } },
        { { "A", "B", "C" }, true, {} },
    };
    for (const auto& item : cases) {
        std::vector<Toast> list;
        for (const auto& title : item.list)
            list.push_back(toastTitled(title));
        EXPECT_EQ(titles(ToastStack::shownToasts(list, item.sidebarVisible)), item.shown);
    }
}

TEST(ToastViewRules, tintsActionsAndTheCookieSymbol)
{
    // A tint may be a colour name or a hex value; a name that is not known gives the fallback
    // colour instead of failing.
    EXPECT_EQ(ToastView::tintColor("orange"), Color::fromHex("#FF9500"));
    EXPECT_EQ(ToastView::tintColor("#2C9BE0"), Color::fromHex("#2C9BE0"));
    EXPECT_EQ(ToastView::tintColor("no such colour"), Color::fallback());

    // The cookie style puts its own symbol in place of the toast's icon; the keep style leaves the
    // icon alone.
    Toast cookie { .icon = "globe", .style = Toast::Style::cookie };
    EXPECT_EQ(ToastView::badgeSymbol(cookie), "hand.raised.fill");
    Toast keep { .icon = "globe", .style = Toast::Style::keep };
    EXPECT_EQ(ToastView::badgeSymbol(keep), "globe");

    // A button needs both its label and something to run, so either one alone gives none.
    Toast labelOnly { .actionLabel = "Annuler" };
    Toast actionOnly { .action = [] {} };
    Toast both { .actionLabel = "Annuler", .action = [] {} };
    EXPECT_FALSE(ToastView::hasAction(labelOnly));
    EXPECT_FALSE(ToastView::hasAction(actionOnly));
    EXPECT_TRUE(ToastView::hasAction(both));
}

class ToastStackTest : public WindowTest {
protected:
    ToastStackTest()
    {
        installOverlayStylesheet();
        // Floating toasts show while the sidebar is away.
        world.browser.sidebarHidden.set(true);
    }

    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> result;
        for (auto* view : stack->toastViews())
            result.push_back(view->toast().title);
        return result;
    }

    // The stack hides while it has nothing to show: it is shown in a box
    // that always has a size.
    void showStack()
    {
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->set_size_request(600, 400);
        box->append(*stack);
        show(*box);
    }

    // Built after the base constructor has started GTK, but before this fixture's constructor
    // hides the sidebar, so the stack has to follow that change. showStack() then gives it a
    // parent.
    ToastStack* stack { Gtk::make_managed<ToastStack>(world.browser, world.settings) };
};

TEST_F(ToastStackTest, followsTheStoreWithAtMostTwoAndKeepsTheViewsThatStay)
{
    showStack();
    Toast first = toastTitled("Un");
    Toast second = toastTitled("Deux");
    Toast third = toastTitled("Trois");
    // The list holds copies, and the copies carry the ids: the dismissals below name the toasts by
    // the ids of the local originals.
    for (const auto& toast : { first, second, third })
        world.browser.showToast(toast);
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "Deux", "Trois" }));
    // This is the view of "Deux", first of the two shown. Once "Trois" goes, "Un" comes back in
    // front of it and the same view must be last, moved rather than built anew.
    ToastView* kept = stack->toastViews().front();

    world.browser.dismissToast(third.id);
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "Un", "Deux" }));
    EXPECT_EQ(stack->toastViews().back(), kept);

    world.browser.dismissToast(first.id);
    world.browser.dismissToast(second.id);
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_FALSE(stack->get_visible());
}

TEST_F(ToastStackTest, theSidebarTakesTheToastsAndTheAgentsPanelPushesTheStackAside)
{
    showStack();
    world.browser.showToast(toastTitled("Un"));
    EXPECT_EQ(stack->get_margin_end(), 22);
    world.browser.showAgents.set(true);
    EXPECT_EQ(stack->get_margin_end(), 356);

    // The sidebar takes the toasts when it is not hidden, compact mode is off and the layout is
    // the sidebar one. Changing the layout alone brings "Un" back, as the toast never left the
    // store.
    world.browser.sidebarHidden.set(false);
    world.settings.compactMode.set(false);
    world.settings.layout.set(LayoutMode::sidebar);
    EXPECT_TRUE(shownTitles().empty());
    world.settings.layout.set(LayoutMode::top);
    EXPECT_EQ(shownTitles(), std::vector<std::string> { "Un" });
}

TEST_F(ToastStackTest, theActionButtonRunsTheActionThenRemovesTheToast)
{
    showStack();
    int runs = 0;
    bool presentWhileRunning = false;
    Toast toast { .icon = "arrow.uturn.backward", .title = "Onglet fermé", .actionLabel = "Annuler" };
    // Looks into the store while it runs, which proves the order: the action first, the removal
    // after it.
    toast.action = [&] {
        ++runs;
        presentWhileRunning = !world.browser.toasts.get().empty();
    };
    world.browser.showToast(toast);
    world.browser.showToast(toastTitled("Sans bouton"));
    auto views = stack->toastViews();
    ASSERT_EQ(views.size(), 2u);
    ASSERT_NE(views[0]->actionButton(), nullptr);
    EXPECT_EQ(views[1]->actionButton(), nullptr);
    EXPECT_EQ(views[0]->actionButton()->get_accessible_role(), Gtk::Accessible::Role::BUTTON);

    // The click removes the first toast, so its view is not touched again; the titles are read
    // afresh from the stack.
    click(*views[0]->actionButton());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(presentWhileRunning);
    EXPECT_EQ(shownTitles(), std::vector<std::string> { "Sans bouton" });
    // The notice history keeps it.
    EXPECT_EQ(world.browser.notices.get().size(), 2u);
}

}
}
