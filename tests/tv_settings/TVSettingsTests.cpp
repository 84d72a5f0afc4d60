// The "Vantrel Cinéma" pane, shown in a real window and driven with real
// pointer and key events: its settings, the channel grid and the editor
// sheets, over a channel store in a temporary folder.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "RealInput.h"
#include "settings/ChannelEditor.h"
#include "settings/ChannelEditorRules.h"
#include "settings/ChannelGrid.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/TVSettings.h"
#include "tv/TVStore.h"
#include "tv/TVTileBase.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/dropdown.h>
#include <gdkmm/contentprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>

#include <filesystem>
#include <fstream>

namespace vantrel {
namespace {

// Drives the TVSettings pane with pointer and keys and checks the outcome in the widgets, in the
// TVStore behind the channel grid and in the preferences held by world. The fixture seeds four
// channels, and show puts the pane in a scrolled window. Editor tests wait in openedEditor for the
// sheet, act on it through a second RealInput bound to the sheet's own window, and wait in
// sheetClosed before they read the store. Copies, drags and dialogs finish on the main loop, so a
// step is normally followed by a wait on its visible result.
TVChannel channelNamed(const std::string& id, bool enabled = true)
{
    return TVChannel {
        .id = id,
        .name = "Chaîne " + id,
        .url = *Url::parse("https://" + id + ".example.com/"),
        .start = "#E50914",
        .end = "#2B0000",
        .enabled = enabled,
    };
}

// Each test starts from a fresh store holding A, B, C and D, with C hidden. The "ABCD" orders and
// the count of three shown channels expected further down come from this list.
class TVSettingsTest : public ::testing::Test {
protected:
    TVSettingsTest()
    {
        test::ensureToolkit();
        store.channels.set({ channelNamed("A"), channelNamed("B"), channelNamed("C", false), channelNamed("D") });
        // The picture folder is made up front, since the import tests copy into it.
        std::filesystem::create_directories(media());
        // The phone remote's card has tests of its own: a short card in its
        // place keeps the channel grid where these pointer roads reach it.
        SettingsPanes::tvRemoteCard = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<SettingsCard>("Télécommande"); };
    }

    ~TVSettingsTest() override
    {
        // The pane is destroyed with its window, the loop runs briefly to settle what is pending,
        // and the static factory is cleared last so that it does not leak into another test.
        // `pane` must not be used after the reset.
        shown.reset();
        test::runFor(0.05);
        SettingsPanes::tvRemoteCard = nullptr;
    }

    std::string media() const { return world.folder.file("Media"); }

    // `above`: a widget shown over the pane in the same window.
    TVSettings& show(int height = 900, Gtk::Widget* above = nullptr)
    {
        // The pane gets fixed surroundings: launch only counts, and the clock always answers
        // 1700000000, so the name of a copied photo is known in advance, such as
        // "tv-fond-1700000000.jpg".
        pane = Gtk::make_managed<TVSettings>(world.context,
            TVSettings::Options {
                .store = &store,
                .launch = [this] { ++launches; },
                .mediaFolder = media(),
                .seconds = [] { return int64_t { 1700000000 }; },
            });
        // The pane can be taller than the window, so it sits in a scroller, which reveal moves to
        // bring a widget into reach of the pointer.
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        scroller->set_vexpand(true);
        Gtk::Widget* content = scroller;
        // The extra widget goes beside the scroller, not inside it, so scrolling the pane leaves
        // it where it is.
        if (above) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            box->append(*above);
            box->append(*scroller);
            content = box;
        }
        shown = std::make_unique<test::ShownWidget>(*content, 640, height);
        EXPECT_TRUE(test::waitUntilDrawn(*pane));
        return *pane;
    }

    // The order in the store. shownOrder gives the order on screen, and the two are checked apart
    // because the grid may catch up a little later.
    std::string order() const
    {
        std::string ids;
        for (const auto& channel : store.channels.get())
            ids += channel.id;
        return ids;
    }

    static std::string shownOrder(ChannelGrid& grid)
    {
        std::string ids;
        for (auto* cell : grid.cells())
            ids += cell->channel().id;
        return ids;
    }

    // Gives an empty string when nothing is selected or the item is not a string object.
    static std::string chosen(Gtk::DropDown& menu)
    {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(menu.get_selected_item());
        return item ? std::string(item->get_string()) : std::string();
    }

    // Scrolls the pane until the widget can be clicked, then hands the same widget back so the
    // call can be nested inside a click.
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget.get_ancestor(Gtk::ScrolledWindow::get_type()));
        // Skips scrolled windows whose horizontal policy is EXTERNAL and climbs to the next one
        // out. The search restarts from the parent because get_ancestor counts the widget itself
        // and would find the same scroller forever.
        while (scroller && scroller->property_hscrollbar_policy().get_value() == Gtk::PolicyType::EXTERNAL)
            scroller = dynamic_cast<Gtk::ScrolledWindow*>(scroller->get_parent()->get_ancestor(Gtk::ScrolledWindow::get_type()));
        if (!scroller)
            return widget;
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(widget.gobj(), scroller->get_child()->gobj(), &bounds)) {
            auto adjustment = scroller->get_vadjustment();
            // Leaves 40 pixels of room above the widget. A widget at 500 gives a scroll value of
            // 460; one at 20 would give -20 and is held at 0.
            adjustment->set_value(std::max(0.0, static_cast<double>(bounds.origin.y) - 40));
        }
        // The new scroll position takes effect on screen with a frame, and a click sent before
        // that would land where the widget used to be.
        EXPECT_TRUE(test::waitForFrames(widget)) << "the scrolled pane never drew";
        return widget;
    }

    // Picks an entry as a user would: open the menu, wait for the label, click it, wait for the
    // menu to show it. A failed ASSERT here only leaves this helper; the calling test carries on,
    // so callers check the resulting setting themselves.
    void choose(Gtk::DropDown& menu, const std::string& label)
    {
        ASSERT_TRUE(test::input::click(reveal(menu)));
        Gtk::Widget* option = nullptr;
        ASSERT_TRUE(test::runUntil([&] {
            for (auto* popover : test::descendants<Gtk::Popover>(menu)) {
                // Both the popover and the label must be mapped, since a closed menu can already
                // hold its labels. The match is kept in `option` for the click below.
                if (popover->get_mapped() && (option = test::findLabel(*popover, label)) && option->get_mapped())
                    return true;
            }
            return false;
        }, 5)) << label;
        ASSERT_TRUE(test::input::click(*option));
        EXPECT_TRUE(test::runUntil([&] { return chosen(menu) == label; }, 3)) << "the menu never showed the choice";
    }

    // The sheet the pane opened, once its editor is on screen.
    ChannelEditor* openedEditor()
    {
        ChannelEditor* editor = nullptr;
        EXPECT_TRUE(test::runUntil([&] {
            // The sheet can exist before its editor is on screen, so the wait also asks for a
            // mapped editor and a mapped confirm button.
            editor = pane->sheet() ? ChannelEditor::content(*pane->sheet()) : nullptr;
            return editor && editor->get_mapped() && editor->confirmButton().get_mapped();
        }, 10)) << "the editor never showed";
        // Its fields are laid out a frame after it shows.
        EXPECT_TRUE(!editor || test::waitForFrames(*editor)) << "the editor never drew";
        // Null after a timeout, and ASSERT cannot be used in a function that returns a value, so
        // each caller asserts on the result before using it.
        return editor;
    }

    // The pane drops its sheet pointer once the sheet is gone. After ten seconds this gives false,
    // and nodiscard keeps a caller from ignoring that.
    [[nodiscard]] bool sheetClosed()
    {
        return test::runUntil([&] { return pane->sheet() == nullptr; }, 10);
    }

    test::SettingsWorld world;
    // Built from the folder in `world`, so it must stay declared after it; it is then also
    // destroyed before that folder.
    TVStore store { { world.folder.path(), now, world.folder.file("Media") } };
    // Owned by the window in `shown` and valid only while that window exists.
    TVSettings* pane = nullptr;
    std::unique_ptr<test::ShownWidget> shown;
    int launches = 0;
};

TEST_F(TVSettingsTest, theCardsTheirNamesAndTheCountOfShownChannels)
{
    // Nothing installed: the pane makes the phone remote's own card.
    SettingsPanes::tvRemoteCard = nullptr;
    TVSettings& tv = show();
    ASSERT_EQ(tv.cards().size(), 3u);
    EXPECT_EQ(std::string(tv.cards()[0]->titleLabel().get_text()), SettingsCard::headingText("Fond de Vantrel Cinéma"));
    EXPECT_EQ(std::string(tv.cards()[2]->titleLabel().get_text()), SettingsCard::headingText("Chaînes"));
    // Four channels are stored and C is hidden, which leaves three in the count and three tiles in
    // the preview.
    EXPECT_EQ(std::string(tv.channelCountLabel().get_text()), "3 chaînes");
    EXPECT_EQ(test::descendants<TVTileBase>(tv.previewRow()).size(), 3u);
    // Hidden channels are in the grid, in their place.
    EXPECT_EQ(shownOrder(tv.grid()), "ABCD");
    EXPECT_FALSE(tv.grid().cell("C")->channel().enabled);
    // A hidden channel keeps its buttons on view without the pointer, while a shown one reveals
    // them on hover.
    EXPECT_TRUE(tv.grid().cell("C")->buttonsShown());
    EXPECT_FALSE(tv.grid().cell("A")->buttonsShown());
    EXPECT_EQ(chosen(tv.backgroundMenu()), "Horizon selon l'heure");
    EXPECT_EQ(chosen(tv.policyMenu()), "Toujours demander");
    EXPECT_TRUE(test::hasAccessibleName(tv.grid().addTile(), "Ajouter une chaîne"));
    EXPECT_TRUE(test::hasAccessibleName(tv.grid().cell("A")->eyeButton(), "Masquer la chaîne"));
    EXPECT_TRUE(test::hasAccessibleName(tv.grid().cell("C")->eyeButton(), "Afficher la chaîne"));
    EXPECT_TRUE(test::hasAccessibleName(tv.grid().cell("A")->pencilButton(), "Modifier la chaîne"));
    // The phone remote's own card, even when nothing installed it.
    EXPECT_NE(dynamic_cast<RemoteSettingsCard*>(&tv.remoteCard()), nullptr);

    // A single hidden channel checks the zero case, which takes the singular "chaîne". No loop
    // runs before the checks, so the pane has to follow the store at once.
    store.channels.set({ channelNamed("A", false) });
    EXPECT_EQ(std::string(tv.channelCountLabel().get_text()), "0 chaîne");
    EXPECT_TRUE(test::descendants<TVTileBase>(tv.previewRow()).empty());
    EXPECT_EQ(shownOrder(tv.grid()), "A");
}

TEST_F(TVSettingsTest, anInstalledRemoteCardTakesItsPlace)
{
    // The factory is in place before show builds the pane.
    SettingsPanes::tvRemoteCard = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<SettingsCard>("Télécommande"); };
    TVSettings& tv = show();
    // Both casts are needed: the first shows that the plain card is there, the second that it is
    // not the pane's own remote card.
    EXPECT_NE(dynamic_cast<SettingsCard*>(&tv.remoteCard()), nullptr);
    EXPECT_EQ(dynamic_cast<RemoteSettingsCard*>(&tv.remoteCard()), nullptr);
}

TEST_F(TVSettingsTest, thePhotoLineShowsOnlyForMyPhoto)
{
    TVSettings& tv = show();
    // A path is stored for the whole loop, so the row's visibility can depend only on the
    // background choice.
    world.settings.tvPhotoPath.set(std::string("/tmp/une-photo.jpg"));
    // Runs through the pane's own list of choices, so a choice added later is covered without
    // touching this test.
    for (const auto& [label, value] : TVSettings::backgroundChoices()) {
        world.settings.tvBackground.set(value);
        EXPECT_EQ(tv.photoRow().get_visible(), value == "photo") << value;
    }
    EXPECT_EQ(std::string(tv.photoRowTitle().get_text()), "Photo choisie");
    world.settings.tvPhotoPath.set(std::nullopt);
    EXPECT_EQ(std::string(tv.photoRowTitle().get_text()), "Aucune photo choisie");
    // Another choice hides the line and keeps the path.
    world.settings.tvPhotoPath.set(std::string("/tmp/une-photo.jpg"));
    world.settings.tvBackground.set("sombre");
    EXPECT_FALSE(tv.photoRow().get_visible());
    EXPECT_EQ(world.settings.tvPhotoPath.get(), std::optional<std::string>("/tmp/une-photo.jpg"));
}

TEST_F(TVSettingsTest, choosingAnAmbianceWithThePointerWritesThePreferences)
{
    TVSettings& tv = show();
    choose(tv.backgroundMenu(), "Sombre");
    EXPECT_EQ(world.settings.tvBackground.get(), "sombre");
    // The file uses the key "tvBackgroundZelth", not the setting's name in code, and holds the
    // value "sombre" instead of the label "Sombre". Changing either would lose what users have
    // stored.
    EXPECT_NE(world.preferencesFile().find("\"tvBackgroundZelth\":\"sombre\""), std::string::npos) << world.preferencesFile();
    choose(tv.backgroundMenu(), "Ma photo");
    // Choosing "Ma photo" without a photo is allowed: the row shows and says that none is chosen.
    EXPECT_TRUE(test::runUntil([&] { return tv.photoRow().get_mapped(); }, 5));
    EXPECT_EQ(std::string(tv.photoRowTitle().get_text()), "Aucune photo choisie");
    choose(tv.policyMenu(), "Jamais");
    EXPECT_EQ(world.settings.tvPolicy.get(), TVPolicy::never);
    ASSERT_TRUE(test::input::click(reveal(tv.voiceSwitch())));
    EXPECT_TRUE(test::runUntil([&] { return world.settings.tvVoiceAuto.get(); }, 5));
    ASSERT_TRUE(test::input::click(reveal(tv.launchButton())));
    EXPECT_TRUE(test::runUntil([&] { return launches == 1; }, 5));
}

TEST_F(TVSettingsTest, aPhotoIsStoredOnlyOnceItsCopySucceeded)
{
    TVSettings& tv = show();
    std::string source = world.folder.file("salon.jpg");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // copy starts. The content is no picture, which is fine because the import copies bytes and
    // checks no format.
    std::ofstream(source) << "jpeg";
    bool done = false;
    // The copy ends later and reports through the callback, so the setting is read only after
    // `done` turns true.
    tv.importPhoto(source, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 10));
    std::string first = joinPath(media(), "tv-fond-1700000000.jpg");
    EXPECT_EQ(world.settings.tvPhotoPath.get(), std::optional<std::string>(first));
    EXPECT_EQ(readFile(first), std::optional<std::string>("jpeg"));

    // A second pick in the same second gets a free name.
    done = false;
    tv.importPhoto(source, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 10));
    // The clock is frozen, so the second import wants the same name and gets "-2" before the
    // extension. The first copy must not be overwritten.
    EXPECT_EQ(world.settings.tvPhotoPath.get(), std::optional<std::string>(joinPath(media(), "tv-fond-1700000000-2.jpg")));
    EXPECT_EQ(readFile(first), std::optional<std::string>("jpeg"));

    // A file that cannot be copied keeps the stored path and says so.
    auto before = world.settings.tvPhotoPath.get();
    done = false;
    // This source was never created. The callback still runs on failure, otherwise the wait below
    // would time out.
    tv.importPhoto(world.folder.file("disparue.png"), [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 10));
    EXPECT_EQ(world.settings.tvPhotoPath.get(), before);
    // back() on an empty list is undefined, hence the assertion first.
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "La photo n'a pas pu être copiée");
}

TEST_F(TVSettingsTest, theEyeHidesAndShowsAChannelInItsPlace)
{
    TVSettings& tv = show();
    ChannelCell& cell = *tv.grid().cell("A");
    test::RealInput input(shown->window());
    // The eye shows under the pointer.
    ASSERT_TRUE(input.moveTo(cell, cell.get_width() / 2.0, cell.get_height() / 2.0));
    ASSERT_TRUE(test::runUntil([&] { return cell.buttonsShown(); }, 5));
    // The buttons have just been revealed, and a frame must pass before their positions can be
    // trusted by a click.
    ASSERT_TRUE(test::waitForFrames(cell));
    ASSERT_TRUE(input.clickCentre(cell.eyeButton()));
    ASSERT_TRUE(test::runUntil([&] { return !store.channels.get()[0].enabled; }, 5));
    // Hiding clears a flag and leaves the channel in the list, so its place is kept for when it
    // returns.
    EXPECT_EQ(order(), "ABCD");
    EXPECT_EQ(std::string(tv.channelCountLabel().get_text()), "2 chaînes");
    EXPECT_TRUE(cell.has_css_class("vn-channel-hidden"));
    // The eye lies on the cell, and a click on the cell opens the editor. This checks that the
    // eye's click stops at the eye.
    EXPECT_EQ(pane->sheet(), nullptr);
    // No hover is needed this time, because a hidden channel shows its buttons all along. The cell
    // is looked up again in case the grid has replaced it.
    ASSERT_TRUE(input.clickCentre(tv.grid().cell("A")->eyeButton()));
    ASSERT_TRUE(test::runUntil([&] { return store.channels.get()[0].enabled; }, 5));
    EXPECT_FALSE(tv.grid().cell("A")->has_css_class("vn-channel-hidden"));
    EXPECT_EQ(pane->sheet(), nullptr);
}

TEST_F(TVSettingsTest, editingAChannelThenCancellingLeavesTheStoreAlone)
{
    TVSettings& tv = show();
    // A full copy, so the later comparison covers each field and the order at once.
    auto before = store.channels.get();
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.clickCentre(*tv.grid().cell("B")));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(std::string(editor->nameField().get_text()), "Chaîne B");
    EXPECT_EQ(std::string(editor->addressField().get_text()), "https://B.example.com/");
    EXPECT_EQ(std::string(editor->confirmButton().get_label()), "Enregistrer");
    // An existing channel can be deleted; the sheet for a new one has no such button.
    ASSERT_NE(editor->deleteButton(), nullptr);
    // The pair of the channel is the second swatch.
    EXPECT_TRUE(editor->swatchButton(1).has_css_class("vn-selected"));
    // The sheet is a window of its own, so it needs an input object of its own; `input` stays
    // bound to the main window.
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(editor->swatchButton(3)));
    // The editor works on its own copy of the channel: the click changes that copy, and the store
    // is compared after cancelling.
    ASSERT_TRUE(test::runUntil([&] { return editor->channel().start == "#0063E5"; }, 5));
    EXPECT_TRUE(editor->swatchButton(3).has_css_class("vn-selected"));
    EXPECT_FALSE(editor->swatchButton(1).has_css_class("vn-selected"));
    ASSERT_TRUE(sheetInput.clickCentre(editor->nameField()));
    // Selects the old name so that typing replaces it; otherwise "Autre" would be added to "Chaîne
    // B".
    ASSERT_TRUE(sheetInput.key("ctrl+a"));
    ASSERT_TRUE(sheetInput.type("Autre"));
    ASSERT_TRUE(test::runUntil([&] { return editor->channel().name == "Autre"; }, 5));
    ASSERT_TRUE(sheetInput.clickCentre(editor->cancelButton()));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(store.channels.get(), before);

    // Escape cancels too.
    ASSERT_TRUE(input.clickCentre(*tv.grid().cell("B")));
    editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    // The first sheet's window is gone, so input has to be bound to the new one.
    test::RealInput again(*pane->sheet());
    ASSERT_TRUE(again.clickCentre(editor->nameField()));
    // The text need not make a sensible name; it only has to leave an unsaved change for Escape to
    // throw away.
    ASSERT_TRUE(again.type("xyz"));
    ASSERT_TRUE(again.key("Escape"));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(store.channels.get(), before);
}

TEST_F(TVSettingsTest, savingAnEditedChannelWritesTheStore)
{
    TVSettings& tv = show();
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.clickCentre(*tv.grid().cell("D")));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput sheetInput(*pane->sheet());
    // Set by a direct call, as the colour dialog has a test of its own further down.
    editor->chooseCustomColor("#FF8040");
    ASSERT_TRUE(sheetInput.clickCentre(editor->addressField()));
    ASSERT_TRUE(sheetInput.key("ctrl+a"));
    // "intranet" has no dot, so the address rule refuses it and the confirm button goes grey.
    ASSERT_TRUE(sheetInput.type("intranet"));
    ASSERT_TRUE(test::runUntil([&] { return !editor->confirmButton().get_sensitive(); }, 5));
    // Return does nothing while the address is refused.
    ASSERT_TRUE(sheetInput.key("Return"));
    // Nothing happening cannot be waited for as a condition, so the loop runs for a fixed time and
    // the sheet must still be there afterwards.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_NE(pane->sheet(), nullptr);
    ASSERT_TRUE(sheetInput.key("ctrl+a"));
    ASSERT_TRUE(sheetInput.type("www.arte.tv"));
    // The button follows the typed address through the main loop, so the click waits until it is
    // enabled.
    ASSERT_TRUE(test::runUntil([&] { return editor->confirmButton().get_sensitive(); }, 5));
    ASSERT_TRUE(sheetInput.clickCentre(editor->confirmButton()));
    ASSERT_TRUE(sheetClosed());
    const TVChannel& saved = store.channels.get()[3];
    EXPECT_EQ(saved.id, "D");
    // The name was not blank, so the new address does not replace it.
    EXPECT_EQ(saved.name, "Chaîne D");
    EXPECT_EQ(saved.url.absoluteString(), "http://www.arte.tv");
    EXPECT_EQ(saved.start, "#FF8040");
    // The end colour was never chosen: it is a quarter of each component of FF8040, rounded down.
    EXPECT_EQ(saved.end, "#3F2010");
    EXPECT_EQ(order(), "ABCD");
}

TEST_F(TVSettingsTest, deletingFromTheEditorRemovesTheChannel)
{
    TVSettings& tv = show();
    test::RealInput input(shown->window());
    // C is hidden, so its pencil is already showing and can be clicked without hovering first.
    ASSERT_TRUE(input.clickCentre(tv.grid().cell("C")->pencilButton()));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(*editor->deleteButton()));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(order(), "ABD");
    // The store has changed by the time the sheet closes, but the grid may need another turn of
    // the loop.
    EXPECT_TRUE(test::runUntil([&] { return shownOrder(tv.grid()) == "ABD"; }, 5));
}

TEST_F(TVSettingsTest, theAddTileCreatesAChannelFromATypedAddress)
{
    TVSettings& tv = show();
    test::RealInput input(shown->window());
    // The tile can lie below the visible part of the pane, so it is scrolled into view first.
    ASSERT_TRUE(input.clickCentre(reveal(tv.grid().addTile())));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->deleteButton(), nullptr);
    EXPECT_EQ(std::string(editor->addressField().get_text()), "");
    EXPECT_EQ(std::string(editor->confirmButton().get_label()), "Ajouter");
    // An empty address is refused, so a new channel cannot be added until something valid is
    // typed.
    EXPECT_FALSE(editor->confirmButton().get_sensitive());
    EXPECT_EQ(editor->previewName(), "Nouvelle chaîne");
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(editor->addressField()));
    ASSERT_TRUE(sheetInput.type("httpbin.org"));
    // With no name typed, the preview takes the host of the address. Waiting for it also shows
    // that the text has been processed before Return is sent.
    ASSERT_TRUE(test::runUntil([&] { return editor->previewName() == "httpbin.org"; }, 5));
    ASSERT_TRUE(sheetInput.key("Return"));
    ASSERT_TRUE(sheetClosed());
    ASSERT_EQ(store.channels.get().size(), 5u);
    const TVChannel& added = store.channels.get().back();
    EXPECT_EQ(added.name, "httpbin.org");
    EXPECT_EQ(added.url.absoluteString(), "http://httpbin.org");
    // No colour was picked, so the new channel keeps the one newChannel gave it.
    EXPECT_EQ(added.start, "#6366F1");
    EXPECT_TRUE(added.enabled);
    EXPECT_TRUE(test::runUntil([&] { return tv.grid().cells().size() == 5; }, 5));
    // The ids are compared, not the names, to show that the last cell is this very channel.
    EXPECT_EQ(tv.grid().cells().back()->channel().id, added.id);

    // A channel the store refuses (an id in use) is reported, not added.
    tv.appendChannel(channelNamed("A"));
    // "A" is already in the store, so the size stays at five and the pane raises a toast instead.
    EXPECT_EQ(store.channels.get().size(), 5u);
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "La chaîne n'a pas pu être ajoutée");

    // Closing a new channel's sheet without saving adds nothing.
    ASSERT_TRUE(input.clickCentre(reveal(tv.grid().addTile())));
    editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput again(*pane->sheet());
    ASSERT_TRUE(again.clickCentre(editor->addressField()));
    // This address would be accepted, so the cancel is the only reason nothing is added.
    ASSERT_TRUE(again.type("arte.tv"));
    ASSERT_TRUE(again.clickCentre(editor->cancelButton()));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(store.channels.get().size(), 5u);
}

TEST_F(TVSettingsTest, anAddressTypedWithoutASchemeIsCompletedAsTheAddressBarDoes)
{
    TVSettings& tv = show();
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.clickCentre(reveal(tv.grid().addTile())));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(editor->addressField()));
    ASSERT_TRUE(sheetInput.type("127.0.0.1:8722/chaine.html"));
    // Return is ignored while the address is refused, so it must not be sent before the button is
    // enabled.
    ASSERT_TRUE(test::runUntil([&] { return editor->confirmButton().get_sensitive(); }, 5));
    ASSERT_TRUE(sheetInput.key("Return"));
    ASSERT_TRUE(sheetClosed());
    // Not a final "https://" guess, which a server speaking http only
    // answers with a certificate error: the load tries https where it
    // applies and falls back, as for the address bar.
    EXPECT_EQ(store.channels.get().back().url.absoluteString(), "http://127.0.0.1:8722/chaine.html");

    // A scheme typed is kept.
    ASSERT_TRUE(input.clickCentre(reveal(tv.grid().addTile())));
    editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput again(*pane->sheet());
    ASSERT_TRUE(again.clickCentre(editor->addressField()));
    // The path after the host has to survive too, not just the scheme.
    ASSERT_TRUE(again.type("https://arte.tv/direct"));
    ASSERT_TRUE(test::runUntil([&] { return editor->confirmButton().get_sensitive(); }, 5));
    ASSERT_TRUE(again.key("Return"));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(store.channels.get().back().url.absoluteString(), "https://arte.tv/direct");
}

TEST_F(TVSettingsTest, editorPicturesAreKeptOnlyWhenCopied)
{
    TVSettings& tv = show();
    // Opened by a direct call; the click on a cell is covered by other tests.
    tv.editChannel(store.channels.get()[0]);
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(std::string(editor->logoLabel().get_text()), "Logo du site");
    EXPECT_FALSE(editor->resetButton().get_visible());
    std::string source = world.folder.file("logo.png");
    std::ofstream(source) << "png";
    bool done = false;
    // The copy ends later and reports through the callback. Only the editor's own channel receives
    // the path at this stage.
    editor->importPicture(source, ChannelEditor::Picture::logo, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 10));
    ASSERT_TRUE(editor->channel().logoPath);
    std::string name = std::filesystem::path(*editor->channel().logoPath).filename();
    // "tv-" is 3 characters, the id 36 and ".png" 4, so 43 in all. The extension comes from the
    // source file; its name does not.
    EXPECT_TRUE(name.starts_with("tv-") && name.ends_with(".png") && name.size() == 3 + 36 + 4) << name;
    EXPECT_EQ(readFile(*editor->channel().logoPath), std::optional<std::string>("png"));
    EXPECT_EQ(std::string(editor->logoLabel().get_text()), "Mon logo");
    EXPECT_TRUE(editor->resetButton().get_visible());

    done = false;
    // The source does not exist, so the backdrop must stay unset and its label must still say that
    // colours are used.
    editor->importPicture(world.folder.file("absente.jpg"), ChannelEditor::Picture::backdrop, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 10));
    EXPECT_FALSE(editor->channel().backdropPath);
    EXPECT_EQ(std::string(editor->backdropLabel().get_text()), "Fond : couleurs");
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "Le fond n'a pas pu être copié");

    test::RealInput sheetInput(*pane->sheet());
    // Resetting clears the path in the edited channel but deletes no file.
    ASSERT_TRUE(sheetInput.clickCentre(editor->resetButton()));
    ASSERT_TRUE(test::runUntil([&] { return !editor->channel().logoPath; }, 5));
    // The copied file stays.
    EXPECT_EQ(std::filesystem::directory_iterator(media()) != std::filesystem::directory_iterator(), true);
    editor->cancel();
    ASSERT_TRUE(sheetClosed());
    // The sheet was cancelled, so none of the picture changes may have reached the store.
    EXPECT_FALSE(store.channels.get()[0].logoPath);
}

TEST_F(TVSettingsTest, aRealDragReordersTheGridAndEndsWithoutAFade)
{
    TVSettings& tv = show();
    ChannelGrid& grid = tv.grid();
    test::RealInput input(shown->window());
    // The window needs the keyboard focus for the Escape sent later in this test.
    ASSERT_TRUE(input.focus());
    ChannelCell& a = *grid.cell("A");
    ChannelCell& c = *grid.cell("C");
    // The drag starts where the cells stand once laid out.
    ASSERT_TRUE(input.waitUntilResting(a));
    ASSERT_TRUE(input.waitUntilResting(c));
    // A held over C: A lands just before C.
    ASSERT_TRUE(input.drag(a, a.get_width() / 2.0, a.get_height() / 2.0, c, c.get_width() / 2.0, c.get_height() / 2.0, false));
    // The two results are only noted here and asserted after the release. An ASSERT that failed
    // now would leave the test with the button still down and disturb the tests after it.
    bool moved = test::runUntil([&] { return order() == "BACD"; }, 5);
    bool faded = a.isFaded();
    ASSERT_TRUE(input.release());
    ASSERT_TRUE(moved) << order();
    EXPECT_TRUE(faded);
    EXPECT_TRUE(test::runUntil([&] { return !grid.drag().dragging(); }, 5));
    EXPECT_FALSE(a.isFaded());
    EXPECT_TRUE(test::runUntil([&] { return shownOrder(grid) == "BACD"; }, 5));
    // The write happens on the disk queue, so that has to finish before the file is read.
    SerialQueue::disk().drain();
    auto saved = readFile(store.channelsFilePath()).value_or("");
    EXPECT_LT(saved.find("\"B\""), saved.find("\"A\""));

    // A drag cancelled with Escape keeps the order and clears the fade.
    ChannelCell& d = *grid.cell("D");
    // Moves D only within its own cell: far enough to start a drag, without entering another cell
    // that would change the order.
    ASSERT_TRUE(input.drag(d, d.get_width() / 2.0, d.get_height() / 2.0, d, 6, 6, false));
    ASSERT_TRUE(test::runUntil([&] { return grid.drag().dragging() == std::optional<std::string>("D"); }, 5));
    EXPECT_TRUE(d.isFaded());
    ASSERT_TRUE(input.key("Escape"));
    // Escape ends the drag, but the simulated button is still down and has to be let go as well.
    ASSERT_TRUE(input.release());
    EXPECT_TRUE(test::runUntil([&] { return !grid.drag().dragging(); }, 5));
    EXPECT_FALSE(d.isFaded());
    EXPECT_EQ(order(), "BACD");
    // A drag is no click: no editor opened.
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_EQ(pane->sheet(), nullptr);
}

}
}

namespace vantrel {
namespace {

TEST_F(TVSettingsTest, textDraggedFromElsewhereOntoACellChangesNothing)
{
    auto* text = Gtk::make_managed<Gtk::Label>("Un texte à glisser");
    // The height gives the pointer a target: the drag below starts at x 40, y 30, halfway down the
    // label.
    text->set_size_request(-1, 60);
    auto source = Gtk::DragSource::create();
    // Both actions are offered, so the drop cannot fail merely because the source and the grid
    // share no action.
    source->set_actions(Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    source->signal_prepare().connect(
        [](double, double) {
            Glib::Value<Glib::ustring> value;
            value.init(value.value_type());
            // The text is "B", a valid channel id, on purpose. A grid that took the dropped text
            // for the dragged channel would move B before A and give "BACD".
            value.set("B");
            return Gdk::ContentProvider::create(value);
        },
        false);
    bool ended = false;
    // Set when the drag is over, dropped or refused; the order is checked only then.
    source->signal_drag_end().connect([&](const Glib::RefPtr<Gdk::Drag>&, bool) { ended = true; });
    text->add_controller(source);
    // The label is placed above the pane in the same window, which lets one input object reach
    // both ends of the drag.
    TVSettings& tv = show(900, text);
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.focus());
    ChannelCell& a = *tv.grid().cell("A");
    // The drag starts where the widgets stand once laid out.
    ASSERT_TRUE(input.waitUntilResting(*text));
    ASSERT_TRUE(input.waitUntilResting(a));
    ASSERT_TRUE(input.drag(*text, 40, 30, a, a.get_width() / 2.0, a.get_height() / 2.0));
    ASSERT_TRUE(test::runUntil([&] { return ended; }, 5));
    EXPECT_EQ(order(), "ABCD");
    EXPECT_FALSE(tv.grid().drag().dragging());
    EXPECT_FALSE(a.isFaded());
}

}
}

namespace vantrel {
namespace {

TEST_F(TVSettingsTest, leavingThePaneClosesItsSheetAndSavesNothing)
{
    TVSettings& tv = show();
    auto before = store.channels.get();
    tv.editChannel(before[1]);
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    // Leaves an unsaved change in the sheet, so there is something that could be stored by
    // mistake.
    editor->chooseSwatch(0);
    // Searches the open windows by title, because the pane that could be asked for its sheet is
    // destroyed below.
    auto sheetShown = [] {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_visible() && window->get_title() == "Modifier la chaîne")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(sheetShown());
    // Takes down the window and the pane in it while the sheet is still open; `pane` and `tv` are
    // invalid from here on.
    shown.reset();
    EXPECT_TRUE(test::runUntil([&] { return !sheetShown(); }, 5));
    // Closing the window with the sheet saves nothing from it.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(store.channels.get(), before);
}

TEST_F(TVSettingsTest, theInstalledFactoryBuildsThePane)
{
    installTVSettings();
    ASSERT_TRUE(SettingsPanes::tv);
    Gtk::Widget* built = SettingsPanes::tv(world.context);
    // The cast gives null for a null pointer too, so this one check covers both a missing widget
    // and one of the wrong type.
    ASSERT_NE(dynamic_cast<TVSettings*>(built), nullptr);
    test::ShownWidget window(*built);
    EXPECT_TRUE(test::waitUntilDrawn(*built));
    // The factory is static, so it is cleared to keep later tests from inheriting it.
    SettingsPanes::tv = nullptr;
}

}
}

namespace vantrel {
namespace {

// Finds a dialog the pane opened itself and to which the test has no pointer. The title must match
// exactly, and the window must be mapped as well as visible, so it can receive input. Null when
// there is none yet, which lets callers poll it.
Gtk::Window* shownWindowTitled(const std::string& title)
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->get_visible() && window->get_mapped() && std::string(window->get_title()) == title)
            return window;
    }
    return nullptr;
}

TEST_F(TVSettingsTest, aPhotoPickedInTheChooserBecomesTheBackdrop)
{
    TVSettings& tv = show();
    std::string source = world.folder.file("plage.png");
    std::ofstream(source) << "png";
    world.settings.tvBackground.set("photo");
    // The button belongs to the photo row, which shows only while the background is "photo".
    ASSERT_TRUE(test::runUntil([&] { return tv.choosePhotoButton().get_mapped(); }, 5));
    ASSERT_TRUE(test::input::click(reveal(tv.choosePhotoButton())));
    Gtk::Window* chooser = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (chooser = shownWindowTitled("Choisir une photo")) != nullptr; }, 10));
    // A few frames let the chooser finish its layout before keys are sent to it.
    ASSERT_TRUE(test::waitForFrames(*chooser, 3));
    test::RealInput input(*chooser);
    ASSERT_TRUE(input.focus());
    // Ctrl+L opens the location field of the GTK file chooser, so the whole path can be typed
    // instead of browsed to.
    ASSERT_TRUE(input.key("ctrl+l"));
    ASSERT_TRUE(input.type(source));
    ASSERT_TRUE(input.key("Return"));
    // The fixed clock gives the number, and the extension is taken from the picked file, here
    // .png.
    std::string copy = joinPath(media(), "tv-fond-1700000000.png");
    ASSERT_TRUE(test::runUntil([&] { return world.settings.tvPhotoPath.get() == std::optional<std::string>(copy); }, 10));
    EXPECT_EQ(readFile(copy), std::optional<std::string>("png"));
    EXPECT_TRUE(test::runUntil([&] { return std::string(tv.photoRowTitle().get_text()) == "Photo choisie"; }, 5));
}

TEST_F(TVSettingsTest, aLogoPickedInTheEditorIsSavedWithTheChannel)
{
    TVSettings& tv = show();
    std::string source = world.folder.file("logo.svg");
    std::ofstream(source) << "<svg/>";
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.clickCentre(*tv.grid().cell("A")));
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(editor->logoButton()));
    Gtk::Window* chooser = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (chooser = shownWindowTitled("Choisir un logo")) != nullptr; }, 10));
    ASSERT_TRUE(test::waitForFrames(*chooser, 3));
    test::RealInput chooserInput(*chooser);
    ASSERT_TRUE(chooserInput.focus());
    ASSERT_TRUE(chooserInput.key("ctrl+l"));
    ASSERT_TRUE(chooserInput.type(source));
    ASSERT_TRUE(chooserInput.key("Return"));
    ASSERT_TRUE(test::runUntil([&] { return editor->channel().logoPath.has_value(); }, 10));
    EXPECT_EQ(std::string(editor->logoLabel().get_text()), "Mon logo");
    // Nothing is stored until the channel is saved.
    EXPECT_FALSE(store.channels.get()[0].logoPath);
    // Kept now because the editor goes away with its sheet, while the path is compared after
    // saving.
    std::string copied = *editor->channel().logoPath;
    // The chooser has to be gone before the sheet is clicked, or the click could land on the
    // dialog instead.
    ASSERT_TRUE(test::runUntil([&] { return shownWindowTitled("Choisir un logo") == nullptr; }, 5));
    test::RealInput back(*pane->sheet());
    ASSERT_TRUE(back.clickCentre(editor->confirmButton()));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(store.channels.get()[0].logoPath, std::optional<std::string>(copied));
    // The stored path points to the copy, so the content is read there and not from the picked
    // file.
    EXPECT_EQ(readFile(copied), std::optional<std::string>("<svg/>"));
}

}
}

namespace vantrel {
namespace {

// The mapped widgets under `root` whose CSS node is `name`.
void collectByCssName(Gtk::Widget& root, const char* name, std::vector<Gtk::Widget*>& found)
{
    // Checks a widget before its children, so matches come in tree order and an index into the
    // list is repeatable. The matches are added to `found`, which the caller must empty before
    // trying again.
    if (root.get_mapped() && std::string(gtk_widget_get_css_name(root.gobj())) == name)
        found.push_back(&root);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectByCssName(*child, name, found);
}

TEST_F(TVSettingsTest, aCustomColourFromTheColourChooserDarkensTheEnd)
{
    TVSettings& tv = show();
    tv.editChannel(store.channels.get()[0]);
    ChannelEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    std::string before = editor->channel().start;
    test::RealInput sheetInput(*pane->sheet());
    ASSERT_TRUE(sheetInput.clickCentre(editor->colorButton()));
    Gtk::Window* chooser = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (chooser = shownWindowTitled("Couleur personnalisée")) != nullptr; }, 10));
    std::vector<Gtk::Widget*> swatches;
    ASSERT_TRUE(test::runUntil([&] {
        // The wait runs this block repeatedly; without the clear, the same swatches would be
        // counted again on each round and soon pass the limit.
        swatches.clear();
        collectByCssName(*chooser, "colorswatch", swatches);
        return swatches.size() > 3;
    }, 5)) << "the colour chooser never showed its swatches";
    ASSERT_GT(swatches.size(), 3u);
    // A double click on a colour of the palette chooses it and closes.
    test::RealInput chooserInput(*chooser);
    ASSERT_TRUE(chooserInput.focus());
    // Any palette colour will do as long as it differs from the channel's present one, since the
    // wait below looks for a change.
    Gtk::Widget& pick = *swatches[2];
    ASSERT_TRUE(test::input::click(pick, 1, 2));
    ASSERT_TRUE(test::runUntil([&] { return editor->channel().start != before; }, 10));
    // The colour picked depends on the toolkit's palette, so the expected end is computed from the
    // start instead of written out.
    EXPECT_EQ(editor->channel().end, ChannelEditorRules::endColorFor(editor->channel().start));
    // A custom pair matches no preset, so no swatch may stay marked, not even the one that was
    // selected before.
    for (size_t index = 0; index < ChannelEditorRules::channelSwatches.size(); ++index)
        EXPECT_FALSE(editor->swatchButton(index).has_css_class("vn-selected"));
    editor->cancel();
    ASSERT_TRUE(sheetClosed());
    // The colour was changed only in the editor's copy, and the cancel dropped it.
    EXPECT_EQ(store.channels.get()[0].start, before);
}

}
}
