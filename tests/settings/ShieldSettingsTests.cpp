// The shield pane over fresh stores of its own: the counters and the busiest
// sites follow the privacy counters, the exceptions card follows the zap
// rules and the shield-off hosts, and the data actions act at once. Buttons
// are pressed with the real pointer.
#include "SettingsTestSupport.h"

#include "library/HistoryStore.h"
#include "library/PrivacyStats.h"
#include "library/ZapStore.h"
#include "settings/ActionLine.h"
#include "settings/BigStat.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/ShieldSettings.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace vantrel {
namespace {

class ShieldSettingsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so no member may create a widget in its
    // initializer. Widgets come later, in show().
    ShieldSettingsTest() { test::ensureToolkit(); }

    ~ShieldSettingsTest() override
    {
        // The pane refers to the stores, so it goes first. The savers are then cancelled while
        // their stores still exist and no widget can change them any more.
        shown.reset();
        stats.saver.cancel();
        history.saver.cancel();
    }

    // Builds the pane in a scroller inside a window 900 high. The returned reference lasts until
    // the next call or the end of the test: a second call shows the new window first and then
    // drops the earlier one, pane included.
    ShieldSettings& show(int width = 660)
    {
        ShieldSettings::Services services { stats, zaps, history,
            [this](std::function<void(bool)> done) {
                // The request is counted at once but answered from an idle callback. That callback
                // reads clearSucceeds when it runs, so a test sets the flag before it clicks and
                // leaves it alone until the toast has come.
                ++clearRequests;
                // WebKit answers later, on the main loop.
                Glib::signal_idle().connect_once([this, done] { done(clearSucceeds); });
            },
            595 };
        pane = Gtk::make_managed<ShieldSettings>(world.settings, world.browser, services);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<test::ShownWidget>(*scroller, width, 900);
        return *pane;
    }

    // The row titled `title` under `root`.
    static Row* rowTitled(Gtk::Widget& root, const std::string& title)
    {
        // Compares the whole title exactly and returns the first match. The caller checks for
        // null, which also serves to show that a row is gone.
        for (auto* row : test::descendants<Row>(root)) {
            if (std::string(row->titleLabel().get_text()) == title)
                return row;
        }
        return nullptr;
    }

    // Taking the focus makes the scroller bring the widget into view, and the pause gives the
    // scrolling time to move it. Returns its argument so that the call fits inside click().
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        widget.grab_focus();
        test::runFor(0.2);
        return widget;
    }

    // Titles in the order of the store's list, so the newest toast is the last one.
    std::vector<std::string> toastTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& toast : world.browser.toasts.get())
            titles.push_back(toast.title);
        return titles;
    }

    test::SettingsWorld world;
    // Time stands still at the moment the fixture is built. The counters read it through the
    // callback below, so the date of a reset can be compared exactly instead of within a margin.
    Date clock { now() };
    PrivacyStats stats { { world.folder.path(), [this] { return clock; } } };
    ZapStore zaps { { world.folder.path() } };
    HistoryStore history { { world.folder.path() } };
    int clearRequests { 0 };
    bool clearSucceeds { true };
    // Not owned here: the pane is a managed widget and goes with the scroller that holds it.
    ShieldSettings* pane { nullptr };
    // Declared last so that it is destroyed before the stores, even without the reset in the
    // destructor.
    std::unique_ptr<test::ShownWidget> shown;
};

TEST_F(ShieldSettingsTest, withNothingCountedTheCountersReadZeroAndThereIsNoBusiestSitesCard)
{
    auto& shield = show();
    EXPECT_EQ(shield.trackersStat().value(), "0");
    EXPECT_EQ(shield.adsStat().value(), "0");
    EXPECT_EQ(shield.cookiesStat().value(), "0");
    EXPECT_EQ(shield.timeSavedStat().value(), "0 s");
    // The card is absent, not merely empty.
    EXPECT_EQ(shield.topSitesCard(), nullptr);
    // headingText() gives the heading as the card displays it, so the search uses the displayed
    // form and not the raw title.
    EXPECT_EQ(test::findLabel(shield, SettingsCard::headingText("Les sites les plus bavards")), nullptr);
    auto* adblock = rowTitled(shield, "Bloquer pubs et traqueurs");
    ASSERT_NE(adblock, nullptr);
    // The 595 is the number that show() hands to the pane as its last service, so the sentence is
    // built from that value.
    EXPECT_EQ(std::string(adblock->detailLabel()->get_text()), "595 domaines de publicité et de pistage, liste 100 % Vantrel intégrée au moteur.");
}

TEST_F(ShieldSettingsTest, theCountersAndTheBusiestSitesFollowTheReportsAndTheResetEmptiesThem)
{
    auto& shield = show();
    // The arguments are trackers, ads and host. The trackers add up to 1000 + 1 + 23000 = 24001,
    // the ads to 5, and the cookie has a counter of its own.
    stats.record(1000, 0, "bavard.example");
    stats.record(1, 0, "discret.example");
    stats.record(23000, 0, "enorme.example");
    stats.record(0, 5, "enorme.example");
    stats.recordCookie();
    // The busiest sites' bars are measured once the card is laid out.
    ASSERT_TRUE(test::runUntil([&] {
        // The card is looked up again on each turn, since it does not exist before the first
        // report reaches the pane. Three bars with a width mean that all three sites are laid out
        // and can be measured.
        auto* card = shield.topSitesCard();
        if (!card)
            return false;
        auto laid = test::descendants<SiteBar>(*card);
        return laid.size() == 3 && std::all_of(laid.begin(), laid.end(), [](SiteBar* bar) { return bar->get_width() > 0; });
    }, 5));
    // French digit grouping (a narrow no-break space).
    EXPECT_EQ(shield.trackersStat().value(), "24\u202F001");
    EXPECT_EQ(shield.adsStat().value(), "5");
    EXPECT_EQ(shield.cookiesStat().value(), "1");
    EXPECT_EQ(shield.timeSavedStat().value(), "1.0 h");

    ASSERT_NE(shield.topSitesCard(), nullptr);
    auto bars = test::descendants<SiteBar>(*shield.topSitesCard());
    ASSERT_EQ(bars.size(), 3u);
    // Highest first; the largest fills its whole width, the smallest keeps 6 points.
    EXPECT_DOUBLE_EQ(bars[0]->filledWidth(), bars[0]->get_width());
    EXPECT_GT(bars[0]->get_width(), 100);
    // The share is taken of the largest site, not of the total. In a bar 460 wide, 1000 out of
    // 23000 fills 20.
    EXPECT_NEAR(bars[1]->filledWidth(), bars[1]->get_width() * 1000.0 / 23000.0, 0.01);
    // A count of 1 out of 23000 would fill far less than one point, so the lower limit applies.
    EXPECT_DOUBLE_EQ(bars[2]->filledWidth(), ShieldSettings::smallestBar);
    EXPECT_NE(test::findLabel(*shield.topSitesCard(), "enorme.example"), nullptr);
    // The site's number is 23000 and not 23005: the five ads reported for the same host are left
    // out. It is also written without the digit grouping of the large counters.
    EXPECT_NE(test::findLabel(*shield.topSitesCard(), "23000"), nullptr);

    // On a slow machine the click can land while the pane still scrolls the
    // button into view: it is pressed again then (resetting twice is harmless).
    bool emptied = false;
    for (int attempt = 0; attempt < 3 && !emptied; ++attempt) {
        ASSERT_TRUE(test::input::click(reveal(shield.resetCountersButton())));
        emptied = test::runUntil([&] { return shield.topSitesCard() == nullptr; }, 5);
    }
    ASSERT_TRUE(emptied);
    EXPECT_EQ(shield.trackersStat().value(), "0");
    EXPECT_EQ(shield.adsStat().value(), "0");
    EXPECT_EQ(shield.cookiesStat().value(), "0");
    EXPECT_EQ(shield.timeSavedStat().value(), "0 s");
    // A reset also restarts the counting period, at the fixture's fixed time.
    EXPECT_EQ(stats.data.get().since, clock);
}

// The width is available * count / largest, with a largest count below one treated as one and a
// result under 6 raised to 6. So 300 * 1 / 1000 = 0.3 becomes 6, and 0 of 0 gives 6 without
// dividing by zero. The last case, 3 of 0, gives 300 * 3 / 1 = 900: nothing limits the result to
// the available width.
TEST(ShieldSettingsBars, aBarIsItsShareOfTheLargestCountButNeverUnderSixPoints)
{
    struct Case {
        double available;
        int64_t count;
        int64_t largest;
        double width;
    };
    const Case cases[] = {
        { 300, 1000, 1000, 300 },
        { 300, 500, 1000, 150 },
        { 300, 1, 1000, 6 },
        { 300, 0, 0, 6 },
        { 0, 7, 7, 6 },
        { 300, 3, 0, 900 },
    };
    for (const auto& test : cases)
        EXPECT_DOUBLE_EQ(ShieldSettings::barWidth(test.available, test.count, test.largest), test.width) << test.count << "/" << test.largest;
}

TEST_F(ShieldSettingsTest, theNoteShowsOnlyWithoutExceptionsAndReactivatingRemovesEveryCopyOfTheHost)
{
    auto& shield = show();
    ASSERT_NE(shield.noExceptionsNote(), nullptr);

    zaps.add("news.example", ".banner");
    EXPECT_TRUE(test::runUntil([&] { return shield.noExceptionsNote() == nullptr; }, 5)) << "one zap rule alone hides the note";
    // The rule is removed by the id that the store gave it; being the only rule, it is at the
    // front.
    zaps.remove(zaps.rules.get().front().id);
    EXPECT_TRUE(test::runUntil([&] { return shield.noExceptionsNote() != nullptr; }, 5));

    // Two identical entries, one that differs in a capital letter and one unrelated host. They
    // show that duplicates are kept as stored and that only exact copies go together.
    world.settings.shieldOffHosts.set({ "site.example", "autre.example", "site.example", "Site.example" });
    EXPECT_TRUE(test::runUntil([&] { return shield.noExceptionsNote() == nullptr; }, 5));
    std::vector<Row*> rows;
    // The exact comparison leaves "Site.example" out, hence two rows and not three.
    for (auto* row : test::descendants<Row>(shield.exceptionsCard())) {
        if (std::string(row->titleLabel().get_text()) == "site.example")
            rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 2u) << "a host stored twice shows twice";
    EXPECT_EQ(std::string(rows[1]->detailLabel()->get_text()), "Bouclier désactivé");

    // The new rows are laid out before the pointer goes to one.
    Gtk::Widget& reactivate = rows[1]->trailing();
    ASSERT_TRUE(test::waitUntilDrawn(reactivate));
    ASSERT_TRUE(test::input::click(reveal(reactivate)));
    // Four entries less both copies of "site.example" leaves two, although only the second row's
    // button was pressed.
    ASSERT_TRUE(test::runUntil([&] { return world.settings.shieldOffHosts.get().size() == 2; }, 5));
    // The comparison is exact: another letter case is another entry.
    EXPECT_EQ(world.settings.shieldOffHosts.get(), (std::vector<std::string> { "autre.example", "Site.example" }));
    // The file is read straight after the change, so the list has to be written as soon as it is
    // edited. The order of the remaining hosts is kept.
    EXPECT_NE(world.preferencesFile().find(R"("shieldOffHosts":["autre.example","Site.example"])"), std::string::npos);
}

TEST_F(ShieldSettingsTest, theTrashOfAZapRuleRemovesItFromTheStoreAndTheCard)
{
    // Added before the pane exists, so this also checks that the pane lists the rules already
    // stored when it is built.
    zaps.add("news.example", ".banner");
    zaps.add("video.example", "#pub > div");
    auto& shield = show();
    Row* rule = rowTitled(shield.exceptionsCard(), "video.example");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(std::string(rule->detailLabel()->get_text()), "#pub > div");
    // The button's accessible name is what a screen reader announces for it.
    EXPECT_TRUE(test::hasAccessibleName(rule->trailing(), "Supprimer"));

    ASSERT_TRUE(test::input::click(reveal(rule->trailing())));
    ASSERT_TRUE(test::runUntil([&] { return zaps.rules.get().size() == 1; }, 5));
    EXPECT_EQ(zaps.rules.get().front().host, "news.example");
    // Looked up again by title instead of through `rule`, whose widget may be gone once the card
    // has changed.
    EXPECT_EQ(rowTitled(shield.exceptionsCard(), "video.example"), nullptr);
    EXPECT_NE(rowTitled(shield.exceptionsCard(), "news.example"), nullptr);
}

TEST_F(ShieldSettingsTest, clearingTheWebsiteDataToastsOnlyWhatReallyHappened)
{
    auto& shield = show();
    for (bool succeeds : { true, false }) {
        SCOPED_TRACE(succeeds);
        clearSucceeds = succeeds;
        // A new toast is known by its identity: the list's length may stay
        // as it was when an earlier toast ends meanwhile.
        auto lastToast = [&] {
            const auto& toasts = world.browser.toasts.get();
            return toasts.empty() ? std::optional<Uuid>() : std::optional<Uuid>(toasts.back().id);
        };
        // Taken before the click, since the toast has to be compared with the state the click
        // found.
        auto before = lastToast();
        ASSERT_TRUE(test::input::click(reveal(shield.clearWebsiteDataButton())));
        // First makes sure that a toast exists: a list that had merely emptied would also differ
        // from `before`.
        ASSERT_TRUE(test::runUntil([&] { return lastToast() && lastToast() != before; }, 5));
        auto titles = toastTitles();
        EXPECT_EQ(titles.back(), succeeds ? "Données des sites effacées" : "Effacement incomplet");
    }
    // One request for each round, the failed one included.
    EXPECT_EQ(clearRequests, 2);
    EXPECT_EQ(ShieldSettings::clearedToast().icon, "trash.fill");
    EXPECT_EQ(ShieldSettings::clearedToast().tint, "red");
    EXPECT_FALSE(ShieldSettings::clearedToast().subtitle.has_value());
}

TEST_F(ShieldSettingsTest, clearingTheHistoryEmptiesTheStoreAtOnce)
{
    // Two different addresses, so that two entries exist and an empty store means that more than
    // the latest visit was removed.
    history.recordVisit(*Url::parse("https://a.example/"), "A");
    history.recordVisit(*Url::parse("https://b.example/"), "B");
    ASSERT_EQ(history.entries.get().size(), 2u);
    auto& shield = show();
    ASSERT_TRUE(test::input::click(reveal(shield.clearHistoryButton())));
    // A single click is enough: no confirmation is asked for in between.
    ASSERT_TRUE(test::runUntil([&] { return history.entries.get().empty(); }, 5));
    EXPECT_TRUE(world.browser.toasts.get().empty()) << "no message";
}

TEST_F(ShieldSettingsTest, everySwitchEditsItsPreferenceWithTheRealPointer)
{
    auto& shield = show();
    struct Case {
        const char* title;
        // A reference, so each case reads and watches the live preference of the store and not a
        // copy of its value.
        Preference<bool>& preference;
    };
    auto& settings = world.settings;
    const Case cases[] = {
        { "Bloquer pubs et traqueurs", settings.adblockEnabled },
        { "Notification « traqueurs bloqués »", settings.trackerToast },
        { "Masquer en noir les pubs restantes", settings.blackoutAds },
        { "Bouclier YouTube", settings.youtubeShield },
        { "Refuser toutes les bannières de cookies", settings.cookieRefuser },
        { "Pop-up « cookies refusés »", settings.cookieToast },
        { "Bloquer tous les cookies tiers", settings.blockThirdPartyCookies },
        { "Nettoyer les liens", settings.cleanLinks },
        { "HTTPS partout", settings.httpsUpgrade },
        { "Signal Global Privacy Control", settings.globalPrivacyControl },
    };
    // The loop variable does not hide the test namespace: a name followed by :: is looked up among
    // namespaces and types, not variables.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        Row* row = rowTitled(shield, test.title);
        ASSERT_NE(row, nullptr);
        auto* toggle = dynamic_cast<Gtk::Switch*>(&row->trailing());
        ASSERT_NE(toggle, nullptr);
        // Each of these preferences is on in a fresh store, so one click has to turn it off.
        EXPECT_TRUE(test.preference.get());
        ASSERT_TRUE(test::input::click(reveal(*toggle)));
        ASSERT_TRUE(test::runUntil([&] { return !test.preference.get(); }, 5));
        // Looks for the key and its new value together, as in "name":false, so another preference
        // that is off cannot satisfy the check.
        EXPECT_NE(world.preferencesFile().find("\"" + test.preference.key() + "\":false"), std::string::npos);
    }
}

TEST_F(ShieldSettingsTest, theDataButtonsShareOneLineWhenItHoldsThemAndWrapOtherwise)
{
    // At 900 the buttons fit on one line; at 520 they need two. The second round's show() replaces
    // the window of the first.
    for (int width : { 900, 520 }) {
        SCOPED_TRACE(width);
        auto& shield = show(width);
        // The layout is reached through the button's parent, so the button has to remain a direct
        // child of the line.
        auto* line = dynamic_cast<ActionLine*>(shield.resetCountersButton().get_parent());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->lineCount(), width == 900 ? 1 : 2);
        graphene_rect_t reset;
        graphene_rect_t box;
        // Bounds are relative to the line, so the button's left edge plus its width can be
        // compared with the line's own width, within one point.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(shield.resetCountersButton().gobj()), GTK_WIDGET(line->gobj()), &reset));
        box.size.width = line->get_width();
        // The counters' button ends at the trailing edge either way.
        EXPECT_NEAR(reset.origin.x + reset.size.width, box.size.width, 1);
        EXPECT_LE(shield.get_width(), width) << "the pane never grows the window";
    }
}

}
}
