/*
 * Covers the bell and its history, the rules of a single notice, the area with the latest toasts
 * and the choice of the tab that is now playing. showToast records a notice in store.notices,
 * which the bell reads, while the activity area takes its cards from store.toasts. Whether a
 * notice is unread is kept with the notice in the store, so opening the bell changes what
 * unreadCount returns.
 */
#include "SidebarTestSupport.h"

#include "sidebar/NoticeBell.h"
#include "sidebar/QuietNotice.h"
#include "sidebar/SidebarActivity.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace vantrel::test {

namespace {

// Makes a toast with neither label nor action, so its card has no action button.
Toast toastNamed(const std::string& title)
{
    return Toast { .icon = "checkmark", .title = title, .tint = "green" };
}

}

TEST_F(SidebarTest, bellShowsUnreadNoticesUntilItIsOpened)
{
    auto* bell = Gtk::make_managed<NoticeBell>(store);
    show(*bell);
    EXPECT_EQ(bell->symbolName(), "bell");

    // The history keeps 40 notices. Of the 45 posted, "Message 0" to "Message 4" are dropped, so
    // the oldest left at the front is "Message 5" and the newest is "Message 44".
    for (int index = 0; index < 45; ++index)
        store.showToast(toastNamed("Message " + std::to_string(index)));
    EXPECT_EQ(store.notices.get().size(), 40u);
    EXPECT_EQ(NoticeBell::unreadCount(store.notices.get()), 40u);
    EXPECT_EQ(store.notices.get().front().toast.title, "Message 5");
    EXPECT_EQ(bell->symbolName(), "bell.badge");

    // Opening the bell marks every notice as read, which also takes the badge off the symbol.
    bell->toggle();
    EXPECT_TRUE(bell->isOpen());
    EXPECT_EQ(NoticeBell::unreadCount(store.notices.get()), 0u);
    EXPECT_EQ(bell->symbolName(), "bell");
    // The history lists the newest first.
    auto* first = findWidget(bell->content(), [](Gtk::Widget& widget) { return dynamic_cast<QuietNotice*>(&widget) != nullptr; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dynamic_cast<QuietNotice*>(first)->toast().title, "Message 44");

    // A notice posted while the popover is open arrives unread.
    store.showToast(toastNamed("Encore"));
    EXPECT_EQ(bell->symbolName(), "bell.badge");
    // Closing marks nothing as read: the notice that came in while the popover was open still
    // counts as one.
    bell->toggle();
    EXPECT_FALSE(bell->isOpen());
    EXPECT_EQ(NoticeBell::unreadCount(store.notices.get()), 1u);
}

TEST_F(SidebarTest, emptyHistoryIsCalm)
{
    auto* bell = Gtk::make_managed<NoticeBell>(store);
    show(*bell);
    bell->toggle();
    auto* calm = findWidget(bell->content(), [](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_text() == "Tout est calme.";
    });
    EXPECT_NE(calm, nullptr);
    // With no notices there is nothing to clear, so the search for the button must come back
    // empty.
    auto* clear = findWidget(bell->content(), [](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->get_label() == "Tout effacer";
    });
    EXPECT_EQ(clear, nullptr);
    // Closed again: an open popover would keep the pointer from later tests.
    bell->toggle();
    EXPECT_FALSE(bell->isOpen());
}

TEST(QuietNoticeRules, badgeAndButtons)
{
    // The cookie style decides the symbol and overrides the toast's own icon. Other toasts keep
    // theirs.
    Toast cookie { .icon = "star", .title = "Cookies", .style = Toast::Style::cookie };
    EXPECT_EQ(QuietNotice::badgeSymbol(cookie), "hand.raised.fill");
    EXPECT_EQ(QuietNotice::badgeSymbol(Toast { .icon = "star" }), "star");
    // A button needs both a label and an action. Either one alone gives none.
    EXPECT_FALSE(QuietNotice::hasActionButton(Toast { .actionLabel = "Annuler" }));
    EXPECT_FALSE(QuietNotice::hasActionButton(Toast { .action = [] {} }));
    EXPECT_TRUE(QuietNotice::hasActionButton(Toast { .actionLabel = "Annuler", .action = [] {} }));
}

TEST_F(SidebarTest, activityShowsTheLastThreeToastsAndTheirActionsRemoveThem)
{
    auto* activity = Gtk::make_managed<SidebarActivity>(store, world.settings);
    show(*activity);
    // The action captures this counter by reference. It shows that one click runs the action
    // exactly once.
    int runs = 0;
    // The store keeps fewer on screen; the area shows the last three of any list.
    store.toasts.set({ toastNamed("T0"), toastNamed("T1"), toastNamed("T2"), toastNamed("T3"),
        Toast { .icon = "arrow.uturn.left", .title = "T4", .actionLabel = "Annuler", .action = [&runs] { ++runs; } } });
    activity->flush();
    auto cards = activity->notices();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->toast().title, "T2");
    EXPECT_EQ(cards[2]->toast().title, "T4");

    ASSERT_NE(cards[2]->actionButton(), nullptr);
    // The click runs the action and takes T4 out of the store. T0 to T3 remain, so the last three
    // are now T1, T2 and T3, and T1 comes into view.
    click(*cards[2]->actionButton());
    settle();
    activity->flush();
    EXPECT_EQ(runs, 1);
    // The cards are fetched again because the earlier pointers belong to the row before the
    // change.
    cards = activity->notices();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->toast().title, "T1");
}

TEST_F(SidebarTest, nowPlayingPrefersAPlayingTabAndSkipsDismissedAndTV)
{
    // Three tabs with a media title: one paused, one playing, and one playing but dismissed by the
    // user.
    auto paused = addTab("Pause", "https://a.example/");
    paused->mediaTitle.set("Chanson A");
    auto playing = addTab("Lecture", "https://b.example/");
    playing->mediaTitle.set("Chanson B");
    playing->isPlayingMedia.set(true);
    auto dismissed = addTab("Fermée", "https://c.example/");
    dismissed->mediaTitle.set("Chanson C");
    dismissed->isPlayingMedia.set(true);
    dismissed->mediaDismissed.set(true);

    EXPECT_EQ(SidebarActivity::nowPlayingTab(store, true), playing);
    // With false as second argument no tab is offered, even while one is playing.
    EXPECT_EQ(SidebarActivity::nowPlayingTab(store, false), nullptr);
    // Now the only tab still playing is the dismissed one. It stays out, and a paused tab with a
    // title is chosen instead.
    playing->isPlayingMedia.set(false);
    EXPECT_EQ(SidebarActivity::nowPlayingTab(store, true), paused);
}

}
