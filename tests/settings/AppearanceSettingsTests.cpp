/*
 * Drives the appearance settings page with simulated clicks and keys, then compares the stored
 * preferences with what the widgets show. The table tests call the rule functions directly and
 * need no window. The fixture tests share one settings world: most call showPane() first, and
 * clickVisible() then scrolls a control into view before clicking it. Some tests act on a widget
 * and read world.settings, others write world.settings and read the widget, so both directions are
 * covered. Results that arrive later, such as popovers, fades, dialogs and file copies, are
 * awaited with runUntil before they are checked.
 */
#include "SettingsTestSupport.h"

#include "settings/AppIconPicker.h"
#include "settings/AppearancePreview.h"
#include "settings/AppearanceRules.h"
#include "settings/AppearanceSettings.h"
#include "design/AnimatedImageView.h"
#include "design/WallpaperView.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/scrolledwindow.h>

#include <cairo.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vantrel::test {
namespace {

// Reads in binary mode so the bytes compare exactly. A file that cannot be opened gives the same
// empty string as an empty file, so a comparison means most against known, non-empty bytes.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Member order matters here: `media` is built from `world`, so `world` must come first, and
// `shown` is declared after `world` so that the window and its pane are destroyed while the
// settings they listen to still exist.
class AppearancePaneTest : public ::testing::Test {
protected:
    AppearancePaneTest()
    {
        ensureToolkit();
        mkdir(media.c_str(), 0700);
    }

    // The pane inside a scrolled window, as the settings window shows it.
    AppearanceSettings& showPane()
    {
        // The pane runs in French on a French system, so a stored language of "system" asks for no
        // restart at the start. The clock is fixed, which makes the names of imported files
        // predictable, and relaunching only raises a counter instead of ending the test process.
        AppearanceSettings::Options options;
        options.runningLanguage = "fr";
        options.systemLanguages = std::vector<std::string> { "fr-FR" };
        options.relaunch = [this] { ++relaunches; };
        options.mediaFolder = media;
        options.seconds = [] { return int64_t { 1700000000 }; };
        // The managed pane belongs to the scrolled window once it is set as its child, so `pane`
        // and `scroller` are plain pointers, valid while `shown` lives. Both stay null until this
        // method has run, and reveal() needs them.
        pane = Gtk::make_managed<AppearanceSettings>(world.context, options);
        scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<ShownWidget>(*scroller, 760, 720);
        return *pane;
    }

    // Scrolls until `widget` is inside the visible part of the pane.
    [[nodiscard]] bool reveal(Gtk::Widget& widget)
    {
        double x = 0;
        double y = 0;
        // Measured against the pane, not the window, so the result does not depend on how far the
        // pane is already scrolled.
        if (!widget.translate_coordinates(*pane, 0, 0, x, y))
            return false;
        // Leaves 200 pixels above the widget: one at y = 900 scrolls to 700 and appears 200 below
        // the top edge. Near the top of the pane the difference would be negative, hence the floor
        // of 0.
        scroller->get_vadjustment()->set_value(std::max(0.0, y - 200));
        // The new scroll position reaches the widgets with a later layout, so this waits until the
        // widget's full height fits in the visible part. A widget taller than the window can never
        // satisfy this and ends in false.
        return runUntil([&] {
            double top = 0;
            double left = 0;
            return widget.translate_coordinates(*scroller, 0, 0, left, top) && top >= 0 && top + widget.get_height() <= scroller->get_height();
        }, 10);
    }

    // A failed reveal stops here without clicking, so a click never lands at a stale position.
    bool clickVisible(Gtk::Widget& widget) { return reveal(widget) && input::click(widget); }

    SettingsWorld world;
    std::string media = world.folder.file("Media");
    AppearanceSettings* pane = nullptr;
    Gtk::ScrolledWindow* scroller = nullptr;
    std::unique_ptr<ShownWidget> shown;
    // Raised by the relaunch callback given to the pane in showPane().
    int relaunches = 0;
};

TEST(AppearanceRules, theLanguageNeedsARestartOnlyWhenEnglishAndFrenchSwap)
{
    struct Case {
        const char* running;
        const char* stored;
        std::vector<std::string> system;
        bool restart;
    };
    // The table shows how "system" is resolved: a German system or an empty list counts as French,
    // and { "en-US", "fr-FR" } counts as English because the first entry decides. A language
    // stored explicitly ignores the system list, as in { "fr", "fr", { "en-US" } }, which needs no
    // restart.
    const Case cases[] = {
        { "fr", "system", { "de-DE" }, false },
        { "fr", "en", {}, true },
        { "en", "system", {}, true },
        { "en", "system", { "en-GB" }, false },
        { "fr", "fr", { "en-US" }, false },
        { "en", "fr", { "en-US" }, true },
        { "fr", "system", { "en-US", "fr-FR" }, true },
    };
    for (const auto& item : cases)
        EXPECT_EQ(AppearanceRules::languageNeedsRestart(item.running, item.stored, item.system), item.restart) << item.running << " " << item.stored;
}

TEST(AppearanceRules, aPresetChipIsChosenByTransparencyAndBlurTogether)
{
    struct Case {
        double transparency;
        bool blur;
        std::optional<std::string> chip;
    };
    // The same transparency gives different answers depending on blur: 1.0 is "Invisible" without
    // blur and no chip with it, while 0.0 is "Dépoli" with blur and no chip without it. The pair
    // 0.84 and 0.86 pins one edge of what still counts as "Cristal".
    const Case cases[] = {
        { 0.47, true, "Translucide" },
        { 0.6, true, std::nullopt },
        { 1.0, true, std::nullopt },
        { 1.0, false, "Invisible" },
        { 0.0, true, "Dépoli" },
        { 0.0, false, std::nullopt },
        { 0.84, true, "Cristal" },
        { 0.86, true, std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(AppearanceRules::selectedTransparencyPreset(item.transparency, item.blur), item.chip) << item.transparency << item.blur;
}

TEST(AppearanceRules, theGreetingDetailQuotesTheNameAsStored)
{
    EXPECT_EQ(AppearanceRules::greetingDetail(""), "« Bonjour » avec votre prénom");
    // A name made of one space is not trimmed or treated as empty. It stands between the space
    // after the comma and the one before the closing quote, which makes three in a row.
    EXPECT_EQ(AppearanceRules::greetingDetail(" "), "« Bonjour,   »");
    EXPECT_EQ(AppearanceRules::greetingDetail("Léa"), "« Bonjour, Léa »");
    EXPECT_EQ(AppearanceRules::accentSwatchHelp("system"), "Comme le système");
    EXPECT_EQ(AppearanceRules::accentSwatchHelp("#5B6CF0"), "#5B6CF0");
    // The colour button needs a real colour to display, so "system" resolves to a hex value here,
    // although the swatch help above describes it in words.
    EXPECT_EQ(AppearanceRules::accentButtonHex("system"), "#EB6371");
}

TEST_F(AppearancePaneTest, everyControlOfThePaneHasAName)
{
    auto& view = showPane();
    // A control counts as named if it sets an accessible label itself or contains a label with
    // text. Icon-only buttons have no such text and must therefore set the property.
    auto named = [](Gtk::Widget& control) {
        if (gtk_test_accessible_has_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL))
            return true;
        for (auto* label : descendants<Gtk::Label>(control))
            if (!label->get_text().empty())
                return true;
        return false;
    };
    size_t controls = 0;
    // Generic because the four calls below pass different widget types. It also counts, for the
    // final check.
    auto check = [&](auto* control, const char* kind) {
        ++controls;
        EXPECT_TRUE(named(*control)) << kind << " " << G_OBJECT_TYPE_NAME(control->gobj()) << " in " << G_OBJECT_TYPE_NAME(control->get_parent()->gobj()) << " " << control->get_tooltip_text();
    };
    for (auto* button : descendants<Gtk::Button>(view))
        check(button, "button");
    for (auto* control : descendants<Gtk::Switch>(view))
        check(control, "switch");
    for (auto* control : descendants<Gtk::Scale>(view))
        check(control, "slider");
    for (auto* control : descendants<Gtk::DropDown>(view))
        check(control, "menu");
    // Without a minimum count, a pane that built no controls would pass, since the loops above
    // would have nothing to check.
    EXPECT_GT(controls, 60u);
}

TEST_F(AppearancePaneTest, choosingEnglishOffersARestartThatRelaunches)
{
    auto& view = showPane();
    EXPECT_FALSE(view.restartBanner().get_visible());
    ASSERT_TRUE(clickVisible(view.languagePicker()));
    Gtk::Widget* english = nullptr;
    // The option's label can exist before its popover is on screen, and a click needs a mapped
    // widget, so the lookup is repeated until both hold.
    ASSERT_TRUE(runUntil([&] {
        english = findLabel(view.languagePicker(), "English");
        return english && english->get_mapped();
    }));
    ASSERT_TRUE(input::click(*english));
    EXPECT_EQ(world.settings.language.get(), "en");
    EXPECT_NE(world.preferencesFile().find("\"language\":\"en\""), std::string::npos);
    // The stored value changes with the click, but the banner's button becomes clickable only once
    // it is mapped, hence a wait here and none for the two checks above.
    ASSERT_TRUE(runUntil([&] { return view.restartBanner().get_visible() && view.restartButton().get_mapped(); }));
    EXPECT_EQ(view.restartBannerLabel().get_text(), "Vantrel doit redémarrer pour changer de langue. Vos onglets sont gardés.");

    // Without session restore, the banner does not promise the tabs.
    world.settings.restoreSession.set(false);
    EXPECT_EQ(view.restartBannerLabel().get_text(), "Vantrel doit redémarrer pour changer de langue. Les onglets ouverts seront fermés.");

    // The banner slides open. Clicking before the reveal has ended could aim at a button that is
    // still moving or has no width yet.
    ASSERT_TRUE(runUntil([&] { return view.restartButton().get_width() > 0 && view.restartBanner().get_child_revealed(); }));
    ASSERT_TRUE(clickVisible(view.restartButton()));
    EXPECT_EQ(relaunches, 1);

    // "system" resolves through the fr-FR given in showPane(), which matches the running French,
    // so the pending change is withdrawn.
    world.settings.language.set("system");
    EXPECT_FALSE(view.restartBanner().get_visible()) << "the system's French needs no restart";
}

TEST_F(AppearancePaneTest, themeChipsAndSlidersStoreWhatThePersonPicks)
{
    auto& view = showPane();
    ASSERT_TRUE(clickVisible(*findLabel(view.themePicker(), "Sombre")));
    EXPECT_EQ(world.settings.appearanceMode.get(), "dark");

    // One chip writes two preferences, transparency and blur, and the slider follows. Choosing
    // "Dépoli" next changes both values again, which proves that the mark leaves the earlier chip.
    ASSERT_TRUE(clickVisible(view.presetChip("Invisible")));
    EXPECT_EQ(world.settings.transparency.get(), 1.0);
    EXPECT_FALSE(world.settings.glassBlur.get());
    EXPECT_TRUE(view.presetChip("Invisible").has_css_class("vn-selected"));
    EXPECT_EQ(view.transparencySlider().get_value(), 1.0);
    ASSERT_TRUE(clickVisible(view.presetChip("Dépoli")));
    EXPECT_EQ(world.settings.transparency.get(), 0.0);
    EXPECT_TRUE(world.settings.glassBlur.get());
    EXPECT_FALSE(view.presetChip("Invisible").has_css_class("vn-selected"));

    // A drag between steps lands on the step.
    struct Case {
        Gtk::Scale* slider;
        double dragged;
        double stored;
        Preference<double>* preference;
    };
    // The sidebar slider moves in steps of 2, as the keyboard check below shows (380 to 378), so
    // 301 lies halfway between 300 and 302 and goes up. The page sliders round to whole numbers:
    // 7.4 gives 7 and 15.6 gives 16. The sidebar rows run in sequence on one preference, so the
    // second starts from 302.
    const Case cases[] = {
        { &view.sidebarWidthSlider(), 301, 302, &world.settings.sidebarWidth },
        { &view.sidebarWidthSlider(), 249, 250, &world.settings.sidebarWidth },
        { &view.pageRadiusSlider(), 7.4, 7, &world.settings.pageRadius },
        { &view.pageGapSlider(), 15.6, 16, &world.settings.pageGap },
    };
    for (const auto& item : cases) {
        item.slider->set_value(item.dragged);
        EXPECT_EQ(item.preference->get(), item.stored) << item.dragged;
    }
    // The keyboard moves by whole steps too.
    ASSERT_TRUE(clickVisible(view.sidebarWidthSlider()));
    ASSERT_TRUE(input::key(view.sidebarWidthSlider(), "End"));
    EXPECT_EQ(world.settings.sidebarWidth.get(), 380);
    ASSERT_TRUE(input::key(view.sidebarWidthSlider(), "Left"));
    EXPECT_EQ(world.settings.sidebarWidth.get(), 378);
}

TEST_F(AppearancePaneTest, theAccentComesFromASwatchOrThePickerAsUpperCaseHex)
{
    auto& view = showPane();
    EXPECT_EQ(view.accentSwatch("system").get_tooltip_text(), "Comme le système");
    EXPECT_TRUE(hasAccessibleName(view.accentSwatch("#0EA5E9"), "#0EA5E9"));
    ASSERT_TRUE(clickVisible(view.accentSwatch("#0EA5E9")));
    EXPECT_EQ(world.settings.accent.get(), "#0EA5E9");
    EXPECT_TRUE(view.accentSwatch("#0EA5E9").has_css_class("vn-selected"));

    auto buttons = descendants<Gtk::ColorButton>(view);
    ASSERT_FALSE(buttons.empty());
    // Takes the first colour button in the pane as the accent picker, so this test depends on the
    // accent row coming before the other colour buttons.
    auto* picker = buttons.front();
    EXPECT_FALSE(picker->get_use_alpha());
    EXPECT_EQ(Color({ picker->get_rgba().get_red(), picker->get_rgba().get_green(), picker->get_rgba().get_blue() }).hexString(), "#0EA5E9");
    // Setting the colour from code does not emit "color-set", which GTK keeps for a choice made by
    // the person. The signal is therefore sent by hand below, and the preference must not change
    // until then.
    picker->set_rgba(Gdk::RGBA(0.2, 0.4, 0.6));
    EXPECT_EQ(world.settings.accent.get(), "#0EA5E9") << "only a picked colour is written";
    g_signal_emit_by_name(picker->gobj(), "color-set");
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, which are 33, 66 and 99 in hexadecimal. No
    // swatch has this colour, so none may stay marked.
    EXPECT_EQ(world.settings.accent.get(), "#336699");
    for (const auto& value : AppearanceRules::accentSwatches())
        EXPECT_FALSE(view.accentSwatch(value).has_css_class("vn-selected")) << value;
}

TEST_F(AppearancePaneTest, minimalModeHidesTheElevenChromeElementsAndShowAllBringsThemBack)
{
    auto& view = showPane();
    // Set beforehand as a witness: minimal mode must leave this unrelated preference alone.
    world.settings.reduceMotion.set(true);
    ASSERT_TRUE(clickVisible(view.minimalButton()));
    // Read once right after the click, so the preferences file must already hold the new values at
    // this point.
    std::string stored = world.preferencesFile();
    // `property` is a pointer to a member of the settings, so this loop follows whatever list the
    // rules give. The key names below are written out separately, so a renamed key or a flag
    // dropped from the list is still noticed.
    for (const auto& flag : AppearanceRules::chromeFlags()) {
        EXPECT_FALSE((world.settings.*flag.property).get()) << flag.title;
    }
    for (const char* key : { "showNavButtons", "showEssentials", "showSpaceHeader", "showLibraryChips", "showTabTools", "showShieldInBar",
             "showExtensionsBar", "showActivity", "showSpaceStrip", "showMascot", "showHomeButton" })
        EXPECT_NE(stored.find(std::string("\"") + key + "\":false"), std::string::npos) << key;
    EXPECT_TRUE(world.settings.reduceMotion.get()) << "nothing else changes";

    ASSERT_TRUE(clickVisible(view.showAllButton()));
    for (const auto& flag : AppearanceRules::chromeFlags())
        EXPECT_TRUE((world.settings.*flag.property).get()) << flag.title;
}

TEST_F(AppearancePaneTest, theGreetingRowAndTheStartPageRowsFollowTheSettings)
{
    auto& view = showPane();
    EXPECT_EQ(view.greetingDetailLabel().get_text(), "« Bonjour » avec votre prénom");
    world.settings.userName.set("Léa");
    EXPECT_EQ(view.greetingDetailLabel().get_text(), "« Bonjour, Léa »");

    EXPECT_TRUE(view.mountainLine().get_visible());
    EXPECT_FALSE(view.fileRow().get_visible());
    ASSERT_TRUE(clickVisible(view.mountainButton("nuit")));
    EXPECT_EQ(world.settings.mountain.get(), "nuit");
    EXPECT_EQ(world.settings.backgroundKind.get(), BackgroundKind::mountain);

    // These files need not exist: the row title is simply the last part of the stored path. Both
    // paths are set so that switching kinds shows which of the two the row reads.
    world.settings.customImagePath.set("/data/Media/wallpaper-1.png");
    world.settings.customVideoPath.set("/data/Media/wallpaper-2.webm");
    ASSERT_TRUE(clickVisible(*findLabel(view.backgroundPicker(), "Ma photo / GIF")));
    EXPECT_EQ(world.settings.backgroundKind.get(), BackgroundKind::image);
    EXPECT_FALSE(view.mountainLine().get_visible());
    EXPECT_TRUE(view.fileRow().get_visible());
    EXPECT_EQ(view.fileRowTitle().get_text(), "wallpaper-1.png");
    ASSERT_TRUE(clickVisible(*findLabel(view.backgroundPicker(), "Ma vidéo")));
    EXPECT_EQ(view.fileRowTitle().get_text(), "wallpaper-2.webm");

    // A scene has no segment: none is pressed and no extra row shows.
    world.settings.backgroundKind.set(BackgroundKind::scene);
    for (auto* toggle : descendants<Gtk::ToggleButton>(view.backgroundPicker()))
        EXPECT_FALSE(toggle->get_active());
    EXPECT_FALSE(view.fileRow().get_visible());
    EXPECT_FALSE(view.mountainLine().get_visible());
}

TEST_F(AppearancePaneTest, theGlassCardShowsSwatchesWellsOrNothingByColourMode)
{
    auto& view = showPane();
    // Collected afresh on each call, so the counts and marks always describe the buttons present
    // in the line at that moment.
    auto swatches = [&] {
        std::vector<Gtk::Button*> found;
        for (auto* button : descendants<Gtk::Button>(view.glassColorLine()))
            if (button->has_css_class("vn-glass-swatch"))
                found.push_back(button);
        return found;
    };
    ASSERT_EQ(swatches().size(), 9u);
    Gtk::Button* jungle = nullptr;
    for (auto* swatch : swatches())
        if (swatch->get_tooltip_text() == "Jungle")
            jungle = swatch;
    ASSERT_TRUE(jungle);
    ASSERT_TRUE(clickVisible(*jungle));
    EXPECT_EQ(world.settings.glassPreset.get(), "jungle");
    EXPECT_EQ(world.settings.glassMode.get(), GlassMode::preset);
    // The preview's window fades to the new glass.
    EXPECT_TRUE(runUntil([&] { return view.preview().shownColors().start.hexString() == "#C4EFA0"; }, 10));
    EXPECT_EQ(view.preview().shownColors().end.hexString(), "#1F7A5A");
    world.settings.backgroundKind.set(BackgroundKind::white);
    EXPECT_EQ(view.preview().pageOpacity(), 1.0);
    int ringed = 0;
    // Counts the marks instead of checking one button, so a second swatch left marked would also
    // fail.
    for (auto* swatch : swatches())
        ringed += swatch->has_css_class("vn-selected");
    EXPECT_EQ(ringed, 1);
    world.settings.glassPreset.set("disparu");
    ringed = 0;
    for (auto* swatch : swatches())
        ringed += swatch->has_css_class("vn-selected");
    EXPECT_EQ(ringed, 0) << "an unknown preset rings no swatch";

    ASSERT_TRUE(clickVisible(*findLabel(view, "Mon dégradé")));
    EXPECT_EQ(world.settings.glassMode.get(), GlassMode::custom);
    // Looked up only after the mode has changed, because the line swaps its nine swatches for two
    // wells: the first is the start of the gradient and the second its end.
    auto wells = descendants<Gtk::ColorButton>(view.glassColorLine());
    ASSERT_EQ(wells.size(), 2u);
    EXPECT_TRUE(hasAccessibleName(*wells[0], "Début"));
    EXPECT_FALSE(wells[1]->get_use_alpha());
    wells[1]->set_rgba(Gdk::RGBA(1, 0.5, 0));
    g_signal_emit_by_name(wells[1]->gobj(), "color-set");
    // 0.5 of 255 is 127.5 and is stored as 7F, which is 127, so the half goes down.
    EXPECT_EQ(world.settings.customEnd.get(), "#FF7F00");

    ASSERT_TRUE(clickVisible(*findLabel(view, "Suit le jour")));
    EXPECT_EQ(world.settings.glassMode.get(), GlassMode::dayCycle);
    EXPECT_FALSE(view.glassColorLine().get_visible());
    // The line is emptied as well as hidden, so no well or swatch remains in it.
    EXPECT_EQ(view.glassColorLine().get_first_child(), nullptr);
}

TEST_F(AppearancePaneTest, choisirOpensAFileChooserForThePictureKind)
{
    auto& view = showPane();
    world.settings.backgroundKind.set(BackgroundKind::image);
    auto before = Gtk::Window::list_toplevels().size();
    ASSERT_TRUE(clickVisible(view.chooseButton()));
    Gtk::Window* chooser = nullptr;
    // The chooser is recognised by its title among this process's own top-level windows, so it has
    // to be a GTK window here and not a dialog run by another process.
    ASSERT_TRUE(runUntil([&] {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_title() == "Choisir une photo" && window->get_mapped())
                chooser = window;
        }
        return chooser != nullptr;
    }));
    EXPECT_GT(Gtk::Window::list_toplevels().size(), before);
    ASSERT_TRUE(input::key(*chooser, "Escape"));
    EXPECT_TRUE(runUntil([&] { return !chooser->get_mapped(); }));
    EXPECT_EQ(world.settings.customImagePath.get(), "") << "a cancelled chooser changes nothing";
}

TEST_F(AppearancePaneTest, aPictureChosenInTheFileChooserAppearsBehindTheStartPage)
{
    std::string source = world.folder.file("Vacances.png");
    // A real 48 by 24 picture is needed because the backdrop decodes it at the end. The different
    // sides let the width check prove that this picture was loaded.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 24);
    cairo_surface_write_to_png(surface, source.c_str());
    cairo_surface_destroy(surface);

    auto& view = showPane();
    ASSERT_TRUE(clickVisible(*findLabel(view.backgroundPicker(), "Ma photo / GIF")));
    ASSERT_TRUE(runUntil([&] { return view.chooseButton().get_mapped(); }));
    ASSERT_TRUE(clickVisible(view.chooseButton()));
    Gtk::Window* chooser = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* window : Gtk::Window::list_toplevels()) {
            // Unlike the test above, this one also waits for the window to be active, because a
            // path is about to be typed into it.
            if (window->get_title() == "Choisir une photo" && window->get_mapped() && window->is_active())
                chooser = window;
        }
        return chooser != nullptr;
    }));
    // The location field takes a typed path; Return chooses the file.
    ASSERT_TRUE(input::key(*chooser, "ctrl+l"));
    ASSERT_TRUE(input::type(*chooser, source));
    ASSERT_TRUE(input::key(*chooser, "Return"));
    // Accepting the dialog starts a copy that ends later. The path is stored once the copy is
    // done, so a non-empty value means the file can be read.
    ASSERT_TRUE(runUntil([&] { return !world.settings.customImagePath.get().empty(); }));
    std::string copied = world.settings.customImagePath.get();
    EXPECT_EQ(copied, media + "/wallpaper-1700000000.png");
    EXPECT_EQ(fileText(copied), fileText(source));
    EXPECT_EQ(view.fileRowTitle().get_text(), "wallpaper-1700000000.png");

    // Built after the import from the same settings, so it shows what the stored path alone leads
    // to.
    WallpaperView backdrop(world.settings);
    EXPECT_EQ(backdrop.shown(), WallpaperView::Shown::image);
    auto* picture = dynamic_cast<AnimatedImageView*>(backdrop.content());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->currentFrame()->get_width(), 48);
}

TEST_F(AppearancePaneTest, aPickedPictureIsCopiedIntoMediaAndStoredOnlyAfterTheCopy)
{
    auto& view = showPane();
    // Eight bytes of PNG signature and nine of text make the length of 17. This is not a decodable
    // picture, so the test also shows that importing copies bytes without reading them as an
    // image.
    std::string bytes("\x89PNG\r\n\x1a\n-picture-", 17);
    std::string source = world.folder.file("Plage.png");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the import starts.
    std::ofstream(source, std::ios::binary) << bytes;

    bool done = false;
    // The second argument tells a video from a picture and so selects which path preference is
    // written. The callback marks the end of the import.
    view.importWallpaperFile(source, false, [&] { done = true; });
    EXPECT_EQ(world.settings.customImagePath.get(), "") << "nothing is stored before the copy ends";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(world.settings.customImagePath.get(), media + "/wallpaper-1700000000.png");
    EXPECT_EQ(fileText(world.settings.customImagePath.get()), bytes);
    EXPECT_EQ(world.settings.customVideoPath.get(), "");

    // The same second again: a free name, and the first copy stays.
    done = false;
    // `done` was reset first, otherwise the wait below would return at once on the earlier
    // import's result.
    view.importWallpaperFile(source, false, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(world.settings.customImagePath.get(), media + "/wallpaper-1700000000-2.png");
    EXPECT_EQ(fileText(media + "/wallpaper-1700000000.png"), bytes);

    // A file that vanished keeps the stored path and says so.
    done = false;
    // The callback has to run after a failure too, or the wait below would run out. The picture
    // path must stay as it was, since this is a video import.
    view.importWallpaperFile(world.folder.file("gone.mp4"), true, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(world.settings.customVideoPath.get(), "");
    EXPECT_EQ(world.settings.customImagePath.get(), media + "/wallpaper-1700000000-2.png");
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "La vidéo n'a pas pu être copiée");
}

TEST_F(AppearancePaneTest, clickingAnIconStoresAndAppliesIt)
{
    std::vector<std::string> applied;
    // Shown on its own without showPane(), so the clicks go straight to input::click:
    // clickVisible() needs the pane and its scroller, which are null here.
    auto* picker = Gtk::make_managed<AppIconPicker>(world.settings, [&](const std::string& id) { applied.push_back(id); });
    ShownWidget shown(*picker);
    EXPECT_EQ(picker->selectedID(), "nuit");
    ASSERT_TRUE(input::click(picker->cell("corail")));
    EXPECT_EQ(world.settings.appIcon.get(), "corail");
    EXPECT_EQ(picker->selectedID(), "corail");
    EXPECT_TRUE(picker->cell("corail").has_css_class("vn-selected"));
    EXPECT_FALSE(picker->cell("nuit").has_css_class("vn-selected"));
    // The setting already holds "corail", so this click changes no value. The callback must still
    // run, which is why the list ends with two entries.
    ASSERT_TRUE(input::click(picker->cell("corail")));
    EXPECT_EQ(applied, (std::vector<std::string> { "corail", "corail" })) << "the same choice is applied again";
    // A cell's id and the name read aloud can differ: "sable" is presented as "Brume".
    EXPECT_TRUE(hasAccessibleName(picker->cell("sable"), "Brume"));
    world.settings.appIcon.set("xyz");
    // An id that matches no cell selects nothing and does not fall back to the default icon.
    EXPECT_EQ(picker->selectedID(), "");
}

}
}
