/*
 * Checks the update badge and the detail it opens, mostly by setting the updater's info, state and
 * progress by hand and reading back what the widgets show. The updater has to exist before a badge
 * is built on it; the widgets then follow its values as a test changes them. Real pointer input is
 * used for hovering and clicking, and the hero and highlight widgets are also tried alone, without
 * an updater.
 */
#include "UpdateViewsTestSupport.h"

#include "FreedWatch.h"
#include "RealInput.h"

#include "updates/UpdateBadge.h"
#include "updates/UpdateDetail.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdatePresentation.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>

namespace vantrel::test {
namespace {

class UpdateBadgeTest : public UpdateViewsTest {
protected:
    // Start and end alignment let the badge take its natural size instead of filling the window,
    // which the height and width checks depend on. The badge is managed, so the reference holds
    // only while the window keeps it.
    UpdateBadge& showBadge()
    {
        auto* badge = Gtk::make_managed<UpdateBadge>(*updater);
        badge->set_halign(Gtk::Align::START);
        badge->set_valign(Gtk::Align::END);
        badge->set_margin(40);
        show(*badge);
        return *badge;
    }
};

TEST_F(UpdateBadgeTest, theBadgeShowsTheStateTheKindAndACloseButtonExceptForSecurityFixesAndFailures)
{
    makeUpdater();
    auto& badge = showBadge();
    auto design = sampleRecord("2.1");
    design.kind = UpdateKind::design;
    auto security = sampleRecord("2.1.1");
    // Only critical is set here and the kind is left as sampleRecord made it, yet the rows below
    // expect the security tag, the lock symbol and no close button: being critical is enough to be
    // treated as a security fix.
    security.critical = true;
    struct Case {
        UpdateState state;
        UpdateInfo info;
        std::string title, subtitle, tag, symbol;
        bool spinner, closable;
    };
    // The security record has no close button in either of its states, and the failed row has none
    // although its record is a design update. The same ready state is worded by record: "Correctif
    // prêt" for the security fix, "Mise à jour prête" for the ordinary one.
    const Case cases[] {
        { UpdateState::available(), sampleRecord("2.1"), "Mise à jour", "Vantrel 2.1", "FONCTIONNALITÉS", "sparkles", false, true },
        { UpdateState::downloading(), sampleRecord("2.1"), "Téléchargement…", "Vantrel 2.1", "FONCTIONNALITÉS", "sparkles", true, true },
        { UpdateState::installing(), security, "Vérification…", "Vantrel 2.1.1", "SÉCURITÉ", "lock.shield.fill", true, false },
        { UpdateState::ready(), security, "Correctif prêt", "s'installe à la fermeture", "SÉCURITÉ", "lock.shield.fill", false, false },
        { UpdateState::ready(), sampleRecord("2.1"), "Mise à jour prête", "s'installe à la fermeture", "FONCTIONNALITÉS", "sparkles", false, true },
        { UpdateState::failed("Archive abîmée."), design, "Mise à jour bloquée", "Voir le détail", "DESIGN", "paintpalette.fill", false, false },
    };
    // One badge goes through all rows, so each row also checks that nothing of the previous one
    // stays behind, such as the spinner when installing turns to ready.
    for (const auto& item : cases) {
        updater->info.set(item.info);
        updater->state.set(item.state);
        // The texts follow at once; the size is read from the next layout.
        ASSERT_TRUE(waitForFrames(badge, 1)) << item.title;
        EXPECT_EQ(badge.title(), item.title);
        EXPECT_EQ(badge.subtitle(), item.subtitle);
        EXPECT_EQ(badge.tag(), item.tag);
        EXPECT_EQ(badge.symbolName(), item.symbol) << item.title;
        EXPECT_EQ(badge.showsSpinner(), item.spinner) << item.title;
        EXPECT_EQ(badge.closeButton() != nullptr, item.closable) << item.title;
        EXPECT_EQ(badge.get_height(), UpdateBadge::height);
        EXPECT_LE(badge.get_width(), UpdateBadge::maximumWidth);
    }
    // A very long version still keeps the badge within its width.
    updater->info.set(sampleRecord("2.1.0-une-très-longue-étiquette-de-version-pour-voir"));
    // The last row left the updater failed, where the subtitle reads "Voir le détail" and the long
    // version would not be measured at all; available puts it back into the subtitle.
    updater->state.set(UpdateState::available());
    // A badge not yet laid out has width 0 and would pass the upper bound, so a real width is
    // required first.
    ASSERT_TRUE(runUntil([&] { return badge.get_width() > 0; }, 1)) << "the badge was never laid out";
    ASSERT_TRUE(waitForFrames(badge, 1));
    EXPECT_LE(badge.get_width(), UpdateBadge::maximumWidth);
}

// The sidebar lets the badge go when the update is put aside or the layout
// changes: it is freed whole, its icon's sparkles and spinner included.
TEST_F(UpdateBadgeTest, aBadgeTakenAwayIsFreedWhole)
{
    makeUpdater();
    updater->info.set(sampleRecord("2.1"));
    updater->state.set(UpdateState::downloading());
    FreedWatch watch(showBadge());
    // Only the window lets go here. The updater lives on in its downloading state, so a widget
    // that something else still held would keep the watch from completing.
    window->unset_child();
    ASSERT_TRUE(runUntil([&] { return watch.allFreed(); }, 5)) << "a widget outlived the badge";
    EXPECT_EQ(watch.faults(), "");
}

TEST_F(UpdateBadgeTest, hoveringRevealsTheCloseButtonWhichPutsTheUpdateAside)
{
    makeUpdater();
    updater->info.set(sampleRecord("2.1"));
    updater->state.set(UpdateState::available());
    auto& badge = showBadge();
    ASSERT_NE(badge.closeButton(), nullptr);
    EXPECT_EQ(badge.closeButton()->get_opacity(), 0);
    EXPECT_EQ(badge.closeButton()->get_tooltip_text(), "Plus tard");

    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.moveTo(badge.button(), 10, 10));
    EXPECT_TRUE(runUntil([&] { return badge.hover() && badge.closeButton()->get_opacity() > 0.99; }, 5));
    ASSERT_TRUE(input.moveTo(*window, 600, 20));
    EXPECT_TRUE(runUntil([&] { return !badge.hover() && badge.closeButton()->get_opacity() < 0.01 && badge.hoverAmount() < 0.01; }, 5));

    // The button has faded out again by now but is still in place, so it takes the click without a
    // wait for it to reappear.
    ASSERT_TRUE(input.clickCentre(*badge.closeButton()));
    // Putting aside is remembered by version: "2.1" is stored under the dismissed key, and the
    // updater then stops asking for a badge.
    EXPECT_TRUE(runUntil([&] { return world->defaults->string(Updater::dismissedKey) == std::optional<std::string>("2.1"); }, 5));
    EXPECT_FALSE(updater->showsBadge());
}

TEST_F(UpdateBadgeTest, theDetailShowsHighlightsOverNotesAndOnlyTheRowsThatApply)
{
    makeUpdater();
    auto& badge = showBadge();
    auto rich = sampleRecord("2.1");
    rich.title = "Les espaces respirent";
    rich.notes = "Des notes qu'on ne voit pas.";
    rich.highlights = std::vector<std::string> { "Un", "Deux", "Trois", "Quatre", "Cinq", "Six", "Sept" };
    auto notesOnly = sampleRecord("2.1");
    notesOnly.notes = "Seulement des notes.";
    // A list that is present but empty has to count as no highlights, or the notes would stay
    // hidden behind it.
    notesOnly.highlights = std::vector<std::string> {};
    auto bare = sampleRecord("2.1");
    auto security = sampleRecord("2.1.1");
    security.kind = UpdateKind::security;
    struct Case {
        const char* name;
        UpdateInfo info;
        UpdateState state;
        bool title;
        size_t highlightLines;
        bool notes, failure, securityNote, progress, later;
        std::string primary;
        bool primaryEnabled;
    };
    // Highlights win over notes: the first record has both, and its seven lines are cut to 5 with
    // no notes label. The primary button is enabled when available, ready or failed, and disabled
    // while downloading or installing, when the progress bar shows. Only the security record drops
    // the later button and gains the note.
    const Case cases[] {
        { "highlights and notes", rich, UpdateState::available(), true, 5, false, false, false, false, true, "Installer", true },
        { "notes only", notesOnly, UpdateState::downloading(), false, 0, true, false, false, true, true, "Installer", false },
        { "neither", bare, UpdateState::ready(), false, 0, false, false, false, false, true, "Redémarrer", true },
        { "failed", bare, UpdateState::failed("Signature refusée."), false, 0, false, true, false, false, true, "Installer", true },
        { "security", security, UpdateState::installing(), false, 0, false, false, true, true, false, "Installer", false },
    };
    for (const auto& item : cases) {
        updater->info.set(item.info);
        updater->state.set(item.state);
        // Set in every row, so the rows without a bar show that the state decides about it, not
        // the value.
        updater->progress.set(0.4);
        badge.setOpen(true);
        ASSERT_TRUE(runUntil([&] { return badge.isOpen() && badge.detail() && badge.detail()->get_mapped() && badge.detail()->get_width() > 0; }, 5)) << item.name;
        auto& detail = *badge.detail();
        EXPECT_EQ(detail.get_width(), UpdateDetail::width) << item.name;
        ASSERT_NE(detail.hero(), nullptr);
        EXPECT_EQ(detail.hero()->version(), item.info.version);
        EXPECT_EQ(detail.hero()->get_height(), 130);
        EXPECT_EQ(detail.titleLabel() != nullptr, item.title) << item.name;
        EXPECT_EQ(detail.highlights() ? detail.highlights()->lines().size() : 0u, item.highlightLines) << item.name;
        EXPECT_EQ(detail.notesLabel() != nullptr, item.notes) << item.name;
        EXPECT_EQ(detail.failureLabel() != nullptr, item.failure) << item.name;
        if (item.failure) {
            EXPECT_EQ(detail.failureLabel()->get_text(), "Signature refusée.");
        }
        EXPECT_EQ(detail.securityNote() != nullptr, item.securityNote) << item.name;
        if (item.securityNote) {
            EXPECT_EQ(detail.securityNote()->get_text(), "Correctif de sécurité : installé automatiquement, sans rien vous demander.");
        }
        EXPECT_EQ(detail.progressBar() != nullptr, item.progress) << item.name;
        if (item.progress) {
            EXPECT_NEAR(detail.progressBar()->get_fraction(), 0.4, 1e-9);
        }
        EXPECT_EQ(detail.laterButton() != nullptr, item.later) << item.name;
        EXPECT_EQ(detail.primaryButton().get_sensitive(), item.primaryEnabled) << item.name;
        EXPECT_TRUE(showsText(detail.primaryButton(), item.primary)) << item.name;
        EXPECT_EQ(detail.versionLabel().get_text(), "Vous avez la 1.0");
        // The updater checks digest and signature against its pinned key.
        ASSERT_NE(detail.verifiedLabel(), nullptr);
        EXPECT_EQ(detail.verifiedLabel()->get_text(), "Vérifiée par empreinte SHA-256");
        // The detail goes away with the popover, which ends the reference taken above; waiting for
        // that makes the next row open a new one instead of reading this one.
        badge.setOpen(false);
        ASSERT_TRUE(runUntil([&] { return !badge.isOpen() && !badge.detail(); }, 5)) << item.name;
    }
}

TEST_F(UpdateBadgeTest, withoutAPinnedKeyTheDetailClaimsNoVerification)
{
    auto feed = world->feed();
    feed.publicKey.clear();
    // Built by hand so that the feed can differ from the world's in one thing, its cleared key.
    updater = std::make_unique<Updater>(Updater::Dependencies {
        .defaults = *world->defaults,
        .settings = *world->settings,
        .feed = feed,
        .install = *RunningInstall::forBundle(world->bundle),
    });
    updater->info.set(sampleRecord("2.1"));
    updater->state.set(UpdateState::available());
    auto& badge = showBadge();
    badge.setOpen(true);
    ASSERT_TRUE(runUntil([&] { return badge.detail() && badge.detail()->get_mapped(); }, 5));
    EXPECT_EQ(badge.detail()->verifiedLabel(), nullptr);
    EXPECT_FALSE(showsText(*badge.detail(), "Vérifiée par empreinte SHA-256"));
}

TEST_F(UpdateBadgeTest, highlightLinesRiseOneAfterAnotherAndHeroGlobeRises)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* hero = Gtk::make_managed<UpdateHero>("2.1", UpdateKind::design, 130);
    box->append(*hero);
    auto* list = Gtk::make_managed<UpdateHighlights>(std::vector<std::string> { "Un", "Deux", "Trois", "Quatre", "Cinq", "Six", "Sept" }, true);
    box->append(*list);
    show(*box);
    // Seven lines are given and six are kept, one more than the detail shows, so index 5 is the
    // last line in the checks below.
    ASSERT_EQ(list->lines().size(), 6u);
    EXPECT_NEAR(list->lines()[2]->delay(), 0.34, 1e-9);
    EXPECT_EQ(hero->titleLabel().get_text(), "Vantrel 2.1");
    EXPECT_EQ(hero->kindLabel().get_text(), "DESIGN");
    // The lines rise one after another, by the time since the list's first
    // frame: the last still waits when the first is well on its way.
    double firstUnderWay = UpdateHighlightRules::entranceDelay(0) + 0.1;
    EXPECT_GT(UpdateHighlights::lineAppearance(0, firstUnderWay), 0.05);
    // Exactly 0, not merely small: the last line does not move at all before its own delay has
    // passed.
    EXPECT_EQ(UpdateHighlights::lineAppearance(5, firstUnderWay), 0);
    EXPECT_GT(UpdateHighlights::lineAppearance(5, UpdateHighlightRules::entranceDelay(5) + 0.1), 0.05);
    bool settled = false;
    // Ten seconds in, the line has arrived at exactly 1 and says so through the flag, which starts
    // out false so that the call has to set it.
    EXPECT_EQ(UpdateHighlights::lineAppearance(0, 10, &settled), 1);
    EXPECT_TRUE(settled);
    EXPECT_TRUE(runUntil([&] { return list->lines()[5]->appearance() > 0.99 && hero->rise() > 0.99; }, 10));
    for (size_t index = 0; index < list->lines().size(); ++index)
        EXPECT_EQ(list->lines()[index]->picture().get_name(), UpdateHighlightRules::illustration(index));
    // An empty list takes no room.
    UpdateHighlights empty({}, false);
    int minimum = 0, natural = 0, ignored = 0;
    // The -1 asks for the height at no particular width, and both baselines go to one variable
    // since neither is read.
    empty.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
    EXPECT_EQ(natural, 0);
}

}
}
