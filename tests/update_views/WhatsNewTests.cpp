/*
 * Checks the card that greets the user after an update, and takes pictures of it and of the update
 * badge. An install leaves a record in the preferences; an updater made afterwards reads it, and
 * the update layer shows a card for it until the user closes it. The record must therefore be
 * written before the updater is made, and the updater before the layer that refers to it. Making a
 * second updater over the same preferences plays the part of the next start.
 */
#include "UpdateViewsTestSupport.h"

#include "RealInput.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "design/VnPanel.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/SettingsStore.h"
#include "updates/UpdateBadge.h"
#include "updates/UpdateDetail.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdateLayer.h"
#include "updates/WhatsNewView.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

class WhatsNewTest : public UpdateViewsTest {
protected:
    // The record an install left for the next start, of the running version.
    UpdateInfo installedRecord(std::optional<std::vector<std::string>> highlights)
    {
        auto record = sampleRecord("1.0");
        record.highlights = std::move(highlights);
        record.notes = "Des notes.";
        // Call this before makeUpdater, which reads the key at creation; an updater that already
        // exists would not learn of the record here.
        world->defaults->setData(Updater::justInstalledKey, *record.encodedText());
        return record;
    }

    UpdateLayer& showLayer()
    {
        // The page is the overlay's child and the layer lies over it, as in a window where both
        // want the keyboard. Each call builds a new page, so pageField points to the latest one.
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        // A page with a field that takes Return for itself.
        pageField = Gtk::make_managed<Gtk::Entry>();
        pageField->set_valign(Gtk::Align::START);
        pageField->signal_activate().connect([this] { ++pageActivations; });
        overlay->set_child(*pageField);
        auto* layer = Gtk::make_managed<UpdateLayer>(*updater, *browser, *world->settings);
        overlay->add_overlay(*layer);
        show(*overlay);
        return *layer;
    }

    Gtk::Entry* pageField { nullptr };
    int pageActivations { 0 };
};

TEST_F(WhatsNewTest, theCardShowsTheInstalledReleaseAndEveryWayOfClosingItForgetsIt)
{
    struct Case {
        const char* way;
        std::function<bool(RealInput&, WhatsNewView&)> close;
    };
    // The functions run once per round, after the layer is shown, so the one that captures this
    // reads the pageField of its own round.
    const Case cases[] {
        { "C'est parti", [](RealInput& input, WhatsNewView& card) { return input.clickCentre(card.startButton()); } },
        { "Return", [](RealInput& input, WhatsNewView&) { return input.key("Return"); } },
        { "Return in the page's field", [this](RealInput& input, WhatsNewView&) { return pageField->grab_focus() && input.key("Return"); } },
        { "a click on the veil", [](RealInput& input, WhatsNewView& card) { return input.click(card.veil(), 12, 12); } },
    };
    // Every round starts from a newly written record and a new updater, because the round before
    // has closed its card and erased the record.
    for (const auto& item : cases) {
        auto record = installedRecord(std::vector<std::string> { "Des onglets plus vifs", "Un bouclier plus sage", "Des espaces colorés" });
        makeUpdater();
        // Compares the whole record, so a field lost between encoding and reading back would show
        // here.
        ASSERT_EQ(updater->whatsNew.get(), std::optional<UpdateInfo>(record)) << item.way;
        auto& layer = showLayer();
        // The card must have finished appearing before its sizes are measured and places on it are
        // clicked.
        ASSERT_TRUE(runUntil([&] { return layer.whatsNew() && layer.whatsNew()->appearance() > 0.99; }, 5)) << item.way;
        auto& card = *layer.whatsNew();
        EXPECT_EQ(card.titleLabel().get_text(), "Bienvenue dans cette nouvelle version");
        ASSERT_NE(card.highlights(), nullptr);
        EXPECT_TRUE(card.highlights()->large());
        EXPECT_EQ(card.highlights()->lines().size(), 3u);
        // The record does carry notes, but highlights take their place when there are some.
        EXPECT_EQ(card.notesLabel(), nullptr);
        EXPECT_EQ(card.hero().get_height(), 170);
        EXPECT_EQ(card.card().get_width(), WhatsNewView::cardWidth);
        EXPECT_TRUE(showsText(card, "Vos onglets, espaces et réglages sont là, comme vous les aviez laissés."));
        EXPECT_TRUE(showsText(card.startButton(), "C'est parti"));

        RealInput input(*window);
        ASSERT_TRUE(input.available());
        ASSERT_TRUE(input.focus());
        ASSERT_TRUE(item.close(input, card)) << item.way;
        // Closing has three effects, checked in turn: the updater's value empties, the stored
        // record goes, and the layer drops the card. The last may come later, so it has a wait of
        // its own.
        EXPECT_TRUE(runUntil([&] { return !updater->whatsNew.get(); }, 5)) << item.way;
        EXPECT_FALSE(world->defaults->data(Updater::justInstalledKey)) << item.way;
        EXPECT_TRUE(runUntil([&] { return layer.stack().empty(); }, 5)) << item.way;
        // The Return that closes the card must not also activate the page's field, even when that
        // field has the focus.
        EXPECT_EQ(pageActivations, 0) << item.way;

        // The next start shows nothing.
        window->unset_child();
        // The old views were taken out of the window just before, so none is left on screen over
        // the updater replaced here. Nothing shown now means the record was really erased from the
        // preferences.
        makeUpdater();
        EXPECT_FALSE(updater->whatsNew.get()) << item.way;
    }
}

TEST_F(WhatsNewTest, theCardTakesTheRecordsTitleAndNotesWhenItHasNoHighlights)
{
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> notes;
        std::string heading;
        bool notesShown;
    };
    const Case cases[] {
        { "Plus vif que jamais", "Quelques notes.", "Plus vif que jamais", true },
        { std::nullopt, std::nullopt, "Bienvenue dans cette nouvelle version", false },
    };
    for (const auto& item : cases) {
        makeUpdater();
        auto record = sampleRecord("1.0");
        record.title = item.title;
        record.notes = item.notes;
        // An empty list is given here, not an absent one, and the card still treats it as having
        // no highlights.
        record.highlights = std::vector<std::string> {};
        // The card is built directly from the record, without the layer or the preferences, so the
        // cases test its content alone.
        auto* card = Gtk::make_managed<WhatsNewView>(*updater, record);
        show(*card);
        // A record's title becomes the heading; without one the card falls back to its general
        // welcome.
        EXPECT_EQ(std::string(card->titleLabel().get_text()), item.heading);
        EXPECT_EQ(card->highlights(), nullptr);
        EXPECT_EQ(card->notesLabel() != nullptr, item.notesShown);
    }
}

// Pictures for the eye, light and dark: the badge, its open detail and the
// what's-new card, written when VANTREL_PICTURES names a folder.
TEST_F(WhatsNewTest, picturesOfTheBadgeTheDetailAndTheCard)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (!folder)
        GTEST_SKIP() << "VANTREL_PICTURES is not set";
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        std::string suffix = scheme == ColorScheme::dark ? "dark" : "light";
        world->settings->layout.set(LayoutMode::top);
        makeUpdater();
        auto offer = sampleRecord("2.1");
        offer.title = "Les espaces respirent";
        offer.highlights = std::vector<std::string> { "Des onglets plus vifs", "Un bouclier plus sage", "Des espaces colorés" };
        updater->info.set(offer);
        updater->state.set(UpdateState::available());
        // The scheme is set on the window before the layer is built, so the views draw in it from
        // the start.
        setColorScheme(*window, scheme);
        auto& layer = showLayer();
        ASSERT_TRUE(runUntil([&] { return layer.badge() && layer.badge()->get_mapped(); }, 5));
        runFor(1.0);
        EXPECT_TRUE(writeWidgetPng(*window, joinPath(folder, "update-badge-" + suffix + ".png")));
        layer.badge()->setOpen(true);
        runFor(2.0);
        // The detail is a popover with a surface of its own, which a picture of the window's
        // widgets would leave out, so the whole display is captured with the import tool.
        std::string shot = "import -window root " + joinPath(folder, "update-detail-" + suffix + ".png");
        EXPECT_EQ(std::system(shot.c_str()), 0);
        layer.badge()->setOpen(false);
        window->unset_child();

        installedRecord(std::vector<std::string> { "Des onglets plus vifs", "Un bouclier plus sage", "Des espaces colorés" });
        makeUpdater();
        auto& again = showLayer();
        ASSERT_TRUE(runUntil([&] { return again.whatsNew() && again.whatsNew()->appearance() > 0.99; }, 5));
        runFor(1.5);
        EXPECT_TRUE(writeWidgetPng(*window, joinPath(folder, "whats-new-" + suffix + ".png")));
        window->unset_child();
        // Nobody closed this card, so its record is still stored. Without the removal, the dark
        // round's first updater would read it and bring up the card where the badge is to be
        // pictured.
        world->defaults->remove(Updater::justInstalledKey);
    }
}

}
}
