// The profile views: the rules behind them as tables, then the menu, the
// sheet and the card driven with real clicks and keys over a profile list in
// the test's own preferences, with a relaunch that only counts.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "design/SymbolImage.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "profiles/NewProfileSheet.h"
#include "profiles/ProfileAvatar.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSheet.h"
#include "settings/GeneralSettings.h"
#include "settings/ProfilesCard.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widgetpaintable.h>

namespace vantrel {
namespace {

// Uuid::parse gives an optional that is dereferenced at once, so the literal must stay well
// formed. It also has to come before profileB, which copies it: constants in one file are
// initialised in order.
const Uuid bID = *Uuid::parse("0B0B0B0B-0000-4000-8000-00000000000B");
// The fields are id, name, colour and symbol. With "briefcase.fill" the avatar draws a symbol; the
// value "letter" would make it draw the first letter of the name instead.
const ZelthProfile profileB { bID, "Bureau", "#7BD88F", "briefcase.fill" };

// A profile list in the test's own preferences, and a relaunch that counts.
class ProfileWorld {
public:
    // The default profile open, over `stored` (nothing stored when empty).
    explicit ProfileWorld(std::vector<ZelthProfile> stored = {})
    {
        // An empty list is not saved at all, so the tests that pass nothing run over preferences
        // without any profile list.
        if (!stored.empty())
            ZelthProfile::save(defaults, stored);
        // The list has to be saved before this line, since resolveCurrent reads the same
        // preferences. The callback captures this, so a world must stay at one address for as long
        // as its directory lives.
        directory = std::make_unique<ProfileDirectory>(defaults, ZelthProfile::resolveCurrent(defaults),
            ProfileDirectory::Folders { folder.file("app"), folder.file("cache") }, [this] { ++relaunches; });
    }

    // Opens `id` at the next launch as a switch would, then builds the
    // directory this run would have.
    static std::unique_ptr<ProfileWorld> openedOn(const Uuid& id, std::vector<ZelthProfile> stored)
    {
        // The constructor already builds a directory here, but before the list and the current id
        // are written. That one is replaced below.
        auto world = std::make_unique<ProfileWorld>();
        if (!stored.empty())
            ZelthProfile::save(world->defaults, stored);
        // Written before resolveCurrent runs, so that the new directory starts with this profile
        // as the current one.
        world->defaults.setString("zelthCurrentProfile", id.text());
        // The callback holds the raw pointer. It stays valid after the return because moving a
        // unique_ptr does not move the object it owns.
        world->directory = std::make_unique<ProfileDirectory>(world->defaults, ZelthProfile::resolveCurrent(world->defaults),
            ProfileDirectory::Folders { world->folder.file("app"), world->folder.file("cache") }, [w = world.get()] { ++w->relaunches; });
        return world;
    }

    // The names come in the directory's order, so comparing with a list checks the order as well
    // as the content.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& profile : directory->all())
            result.push_back(profile.name);
        return result;
    }

    // The order of these members matters. The preferences file lies in the folder, so the folder
    // must exist first. Destruction runs the other way: the directory goes before the preferences
    // it was built on, and the folder goes last.
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    std::unique_ptr<ProfileDirectory> directory;
    int relaunches { 0 };
};

// Looks at the button's own label first, then for a label inside it, which covers buttons built
// around a child widget. The inner label must be mapped, so text that is not on screen does not
// match. The first match wins, and null means none.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& text)
{
    for (auto* button : test::descendants<Gtk::Button>(root)) {
        if (std::string(button->get_label()) == text)
            return button;
        if (auto* label = test::findLabel(*button, text); label && label->get_mapped())
            return button;
    }
    return nullptr;
}

// The sheet shown over a view: its window and its content.
NewProfileSheet* waitForSheet(const std::function<Gtk::Window*()>& window)
{
    // The window comes from a function that is called again at each poll, because the sheet may
    // not exist yet when the wait begins. A timeout is recorded with EXPECT, as ASSERT cannot be
    // used in a function that returns a value; the callers then assert on the result.
    NewProfileSheet* sheet = nullptr;
    EXPECT_TRUE(test::runUntil([&] {
        auto* shown = window();
        sheet = shown ? ProfileSheet::content(*shown) : nullptr;
        return sheet && sheet->get_mapped();
    }, 10)) << "the new profile sheet never showed";
    // Runs the main loop a little longer once the sheet is mapped, before the caller sends clicks
    // and keys.
    test::runFor(0.2);
    return sheet;
}

// The constructor gets the toolkit ready before a test body makes its first widget. The rule tests
// use plain TEST, as they build no widgets.
class ProfilesTest : public ::testing::Test {
protected:
    ProfilesTest() { test::ensureToolkit(); }

    // A test that stopped half way must not leave a modal sheet or alert
    // over the next test's windows.
    void TearDown() override
    {
        // The windows are found by CSS class, since the test that opened them may have stopped
        // before it kept a pointer. Other windows are left alone.
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->has_css_class("vn-profile-sheet") || window->has_css_class("vn-profile-delete-alert"))
                window->close();
        }
        // Lets the main loop handle the closing before the next test starts.
        test::runFor(0.1);
    }
};

}

// The name is trimmed, cut to its first character and put in upper case. A name of white space
// alone gives an empty letter, the same as an empty name.
TEST(ProfileRulesTest, theAvatarLetterIsTheTrimmedNamesFirstCharacterInUpperCase)
{
    struct Case {
        std::string name;
        std::string letter;
    };
    // A character here is what the reader sees, not a byte or a code point: "e" followed by the
    // combining accent U+0301 comes back as "E" with its accent, and the emoji comes back whole.
    const Case cases[] = {
        { "  é…", "É" },
        { "\t\tzoé", "Z" },
        { "e\u0301mile", "E\u0301" },
        { "Travail", "T" },
        { "", "" },
        { "   ", "" },
        { " \t ", "" },
        { "😀 Fête", "😀" },
        { "ñandú ", "Ñ" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ProfileRules::avatarLetter(testCase.name), testCase.letter) << testCase.name;
}

TEST(ProfileRulesTest, theLetterSwitchesToTheDisplayFaceFrom17Points)
{
    struct Case {
        double avatar;
        const char* face;
        double size;
    };
    const Case cases[] = {
        { 20, "Geist-Bold", 9.6 },
        { 28, "Geist-Bold", 13.44 },
        { 35.4, "Geist-Bold", 16.992 },
        { 35.42, "Unbounded-Bold", 17.0016 },
        { 74, "Unbounded-Bold", 35.52 },
    };
    for (const auto& testCase : cases) {
        auto font = ProfileRules::avatarLetterFont(testCase.avatar);
        EXPECT_EQ(font.face, testCase.face) << testCase.avatar;
        EXPECT_NEAR(font.size, testCase.size, 1e-9) << testCase.avatar;
    }
    // A symbol is a little smaller than a letter: 0.46 times the avatar, and 74 × 0.46 = 34.04.
    EXPECT_NEAR(ProfileRules::avatarSymbolSize(74), 34.04, 1e-9);
}

// The answer depends on two things, whether the row is the open profile and whether it is the
// default one. The open profile can be neither opened nor removed, and the default one cannot be
// removed even when another is open.
TEST(ProfileRulesTest, eachRowOffersWhatItsProfileAllows)
{
    struct Case {
        const char* situation;
        ZelthProfile row;
        Uuid current;
        const char* badge;
        bool open;
        bool remove;
    };
    // The first two cases pass the same values on purpose or not, the result is the same:
    // rowActions gets a row and the current id, so the number of other profiles cannot change its
    // answer. When the default profile is open, "Ouvert en ce moment" wins over "Profil
    // d'origine".
    const Case cases[] = {
        { "default only, open", ZelthProfile::defaultProfile, ZelthProfile::defaultID, "Ouvert en ce moment", false, false },
        { "default open, its row", ZelthProfile::defaultProfile, ZelthProfile::defaultID, "Ouvert en ce moment", false, false },
        { "default open, B's row", profileB, ZelthProfile::defaultID, "Données séparées", true, true },
        { "B open, default's row", ZelthProfile::defaultProfile, bID, "Profil d'origine", true, false },
        { "B open, its row", profileB, bID, "Ouvert en ce moment", false, false },
    };
    for (const auto& testCase : cases) {
        auto actions = ProfileRules::rowActions(testCase.row, testCase.current);
        EXPECT_EQ(actions.badge, testCase.badge) << testCase.situation;
        EXPECT_EQ(actions.open, testCase.open) << testCase.situation;
        EXPECT_TRUE(actions.edit) << testCase.situation;
        EXPECT_EQ(actions.remove, testCase.remove) << testCase.situation;
    }
}

TEST(ProfileRulesTest, theMenuMarksTheCurrentProfileAndShowsSymbols)
{
    EXPECT_EQ(ProfileRules::menuTitle(profileB, bID), "Bureau ✓");
    EXPECT_EQ(ProfileRules::menuTitle(profileB, ZelthProfile::defaultID), "Bureau");
    EXPECT_EQ(ProfileRules::menuIcon(profileB), "briefcase.fill");
    // "letter" is a choice and not a symbol with a drawing of its own, so the menu shows a person
    // in its place.
    EXPECT_EQ(ProfileRules::menuIcon({ bID, "B", "#000000", "letter" }), "person.crop.circle");
    EXPECT_EQ(ProfileRules::palette().size(), 8u);
    // The order of the palette is part of the contract: the default profile's colour comes first
    // and the colour for new profiles second. Tests further down also pick swatches by index.
    EXPECT_EQ(ProfileRules::palette().front(), ZelthProfile::defaultProfile.color);
    EXPECT_EQ(ProfileRules::palette()[1], ProfileRules::newProfileColor);
    EXPECT_EQ(ProfileRules::symbols().size(), 11u);
    // The same "letter" gets another icon in the sheet's grid than in the menu, so the two
    // functions cannot stand in for each other.
    EXPECT_EQ(ProfileRules::symbolCellIcon("letter"), "textformat");
}

// What counts is whether the field is empty, not whether it is blank. Three spaces are therefore
// stored as the name, although avatarLetter trims them and leaves such a profile without a letter.
TEST(ProfileRulesTest, savingKeepsTheOldNameForAnEmptyFieldAndTakesAnyOtherAsTyped)
{
    auto kept = ProfileRules::edited(profileB, "", "#FF9ECF", "heart.fill");
    EXPECT_EQ(kept, (ZelthProfile { bID, "Bureau", "#FF9ECF", "heart.fill" }));
    auto spaced = ProfileRules::edited(profileB, "   ", "#FF9ECF", "letter");
    EXPECT_EQ(spaced.name, "   ");
    EXPECT_EQ(ProfileRules::previewName(""), "?");
    EXPECT_EQ(ProfileRules::previewName(" "), " ");

    ProfileWorld world;
    // A new profile has no earlier name to keep, so an empty one becomes "Nouveau profil" here,
    // where edited would keep the old name.
    auto created = world.directory->create("", ProfileRules::newProfileColor, "letter");
    EXPECT_EQ(created.name, "Nouveau profil");
    world.directory->create("Bureau", "#7BD88F", "letter");
    world.directory->create("Bureau", "#7BD88F", "letter");
    // "Principal" leads the list although nothing was stored: the directory supplies the default
    // profile itself.
    EXPECT_EQ(world.names(), (std::vector<std::string> { "Principal", "Nouveau profil", "Bureau", "Bureau" })) << "duplicates allowed, appended";
}

TEST_F(ProfilesTest, anAvatarShowsItsLetterItsSymbolOrAPlainDisc)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* letter = Gtk::make_managed<ProfileAvatar>(ZelthProfile { bID, "  élise", "#FF8A80", "letter" }, 74);
    auto* symbol = Gtk::make_managed<ProfileAvatar>(profileB, 28);
    auto* blank = Gtk::make_managed<ProfileAvatar>(ZelthProfile { bID, "   ", "#000000", "letter" }, 40);
    for (auto* avatar : { letter, symbol, blank }) {
        // Without this the box would stretch each avatar to its full height.
        avatar->set_valign(Gtk::Align::START);
        box->append(*avatar);
    }
    test::ShownWidget shown(*box, 300, 100);

    // An avatar has either a letter or a symbol. The one not in use reads as an empty string or a
    // null pointer.
    EXPECT_EQ(letter->letter(), "É");
    EXPECT_EQ(letter->symbol(), nullptr);
    ASSERT_NE(symbol->symbol(), nullptr);
    EXPECT_EQ(symbol->symbol()->symbolName(), "briefcase.fill");
    EXPECT_EQ(blank->letter(), "");
    EXPECT_EQ(letter->get_width(), 74);
    EXPECT_EQ(symbol->get_width(), 28);

    // The blank avatar is its colour alone: no white glyph in its middle.
    // Drawn by the software renderer: the avatar's own drawing, without the
    // GL renderer's texture cache.
    auto paintable = Gtk::WidgetPaintable::create(*blank);
    // gtk_snapshot_free_to_node consumes the snapshot, so it is not released again. The node it
    // returns belongs to the test and is null when nothing was drawn, hence the assertion.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), 40, 40);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node);
    // The Cairo renderer can be realised without a surface, which suits drawing into a texture. It
    // must be unrealised before its last reference goes.
    GskRenderer* renderer = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
    // The viewport is as large as the avatar, 40 by 40, so one pixel of the texture stands for one
    // unit of the widget.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, 40, 40);
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    // Four bytes a pixel make 6400 bytes, and the row stride passed to the download is 160.
    std::vector<guint8> bytes(40 * 40 * 4);
    gdk_texture_download(texture, bytes.data(), 40 * 4);
    g_object_unref(texture);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    // Row 20, column 20 of the picture: (20 × 40 + 20) × 4 = byte 3280.
    const guint8* middle = bytes.data() + (20 * 40 + 20) * 4;
    // Black adds up to 0 over the three colour bytes and white to 765, so 60 leaves room for
    // slight rounding but not for a glyph.
    EXPECT_LT(middle[0] + middle[1] + middle[2], 60) << "black, not white";
    // A transparent pixel would pass the colour check too, with 0 in each byte. The alpha shows
    // that the disc was really drawn.
    EXPECT_GT(middle[3], 200);

    // A new record redraws in place: the letter follows.
    letter->setProfile({ bID, "Zoé", "#FF8A80", "letter" });
    EXPECT_EQ(letter->letter(), "Z");
    letter->setProfile({ bID, "Zoé", "#FF8A80", "star.fill" });
    ASSERT_NE(letter->symbol(), nullptr);
    // Changing to a symbol must also clear the letter left by the previous record.
    EXPECT_EQ(letter->letter(), "");
}

TEST_F(ProfilesTest, theMenuCreatesAProfileAndRelaunchesIntoIt)
{
    ProfileWorld world;
    // The second argument is what the "Gérer les profils…" entry runs. This test does not choose
    // that entry, so it does nothing.
    auto* menu = Gtk::make_managed<ProfileMenu>(*world.directory, [] { });
    // Aligned to the start both ways, the button keeps its natural size instead of filling the
    // window.
    menu->set_halign(Gtk::Align::START);
    menu->set_valign(Gtk::Align::START);
    test::ShownWidget shown(*menu, 320, 320);
    EXPECT_TRUE(test::hasAccessibleName(*menu, "Profil : Principal"));
    EXPECT_EQ(menu->get_tooltip_text(), "Profil : Principal");

    ASSERT_TRUE(test::input::click(*menu));
    ASSERT_TRUE(test::runUntil([&] { return menu->menu().get_mapped(); }, 5));
    // One profile and the two commands below it, "Nouveau profil…" and "Gérer les profils…".
    ASSERT_EQ(menu->items().size(), 3u);
    ASSERT_TRUE(test::findLabel(menu->menu(), "Principal ✓"));
    Gtk::Widget* create = test::findLabel(menu->menu(), "Nouveau profil…");
    ASSERT_TRUE(create);
    ASSERT_TRUE(test::findLabel(menu->menu(), "Gérer les profils…"));
    ASSERT_TRUE(test::input::click(*create));

    NewProfileSheet* sheet = waitForSheet([&] { return menu->sheet(); });
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(menu->menu().get_mapped());
    EXPECT_EQ(sheet->titleLabel().get_text(), "Nouveau profil");
    // The preview shows "?" while the name is empty, as previewName gives it.
    EXPECT_EQ(sheet->preview().letter(), "?");
    ASSERT_TRUE(test::input::type(sheet->nameField(), "Travail"));
    // Typed keys arrive through the main loop, so the text is waited for before the preview is
    // read.
    ASSERT_TRUE(test::runUntil([&] { return sheet->nameField().get_text() == "Travail"; }, 5));
    EXPECT_EQ(sheet->preview().letter(), "T");
    ASSERT_NE(sheet->createAndOpenButton(), nullptr);
    ASSERT_TRUE(test::input::click(*sheet->createAndOpenButton()));

    ASSERT_TRUE(test::runUntil([&] { return world.relaunches == 1; }, 5));
    auto all = world.directory->all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, "Travail");
    EXPECT_EQ(all[1].color, "#FF8A80");
    EXPECT_EQ(all[1].symbol, "letter");
    // The id is stored in the preferences, where resolveCurrent finds it at the next launch. This
    // is what makes the relaunch open the new profile.
    EXPECT_EQ(world.defaults.string("zelthCurrentProfile"), all[1].id.text());
    // A real relaunch would end the process. This one merely counts, so the sheet is still open
    // and has to be closed by hand.
    menu->sheet()->close();
    // Checked with no turn of the main loop in between: the menu must forget the sheet as soon as
    // it closes.
    EXPECT_EQ(menu->sheet(), nullptr);
    test::runFor(0.1);
}

TEST_F(ProfilesTest, choosingAProfileInTheMenuOpensItUnlessItIsTheCurrentOne)
{
    ProfileWorld world({ ZelthProfile::defaultProfile, profileB });
    int managed = 0;
    auto* menu = Gtk::make_managed<ProfileMenu>(*world.directory, [&managed] { ++managed; });
    menu->set_halign(Gtk::Align::START);
    menu->set_valign(Gtk::Align::START);
    test::ShownWidget shown(*menu, 320, 320);

    // Choosing an entry closes the menu, so each choice below opens it again. Four items are
    // expected: two profiles and the two commands.
    auto open = [&] {
        test::input::click(*menu);
        return test::runUntil([&] { return menu->menu().get_mapped() && menu->items().size() == 4; }, 5);
    };
    ASSERT_TRUE(open());
    ASSERT_TRUE(test::input::click(*test::findLabel(menu->menu(), "Principal ✓")));
    // Nothing is supposed to happen, so there is no condition to wait for; the test lets time pass
    // and then looks.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(world.relaunches, 0);
    // The current profile was chosen, and the key is still absent: the choice is ignored before
    // anything is written, not just before the relaunch.
    EXPECT_FALSE(world.defaults.string("zelthCurrentProfile"));

    ASSERT_TRUE(open());
    ASSERT_TRUE(test::input::click(*test::findLabel(menu->menu(), "Gérer les profils…")));
    EXPECT_TRUE(test::runUntil([&] { return managed == 1; }, 3));

    ASSERT_TRUE(open());
    // "Bureau" carries no tick because it is not the open profile, so its label is the bare name.
    ASSERT_TRUE(test::input::click(*test::findLabel(menu->menu(), "Bureau")));
    ASSERT_TRUE(test::runUntil([&] { return world.relaunches == 1; }, 3));
    EXPECT_EQ(world.defaults.string("zelthCurrentProfile"), bID.text());
}

TEST_F(ProfilesTest, creatingWithAnEmptyNameStoresNouveauProfilAndCloses)
{
    ProfileWorld world;
    auto* anchor = Gtk::make_managed<Gtk::Label>("ancre");
    test::ShownWidget shown(*anchor, 300, 200);
    bool closed = false;
    // Without a profile the sheet is in creation mode. It then has no save button, and its colour
    // and symbol start from the values for a new profile.
    auto* window = ProfileSheet::present(*anchor, *world.directory, std::nullopt, [&closed] { closed = true; });
    NewProfileSheet* sheet = waitForSheet([&] { return window; });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preview().letter(), "?");
    EXPECT_EQ(sheet->color(), "#FF8A80");
    EXPECT_EQ(sheet->symbol(), "letter");
    EXPECT_EQ(sheet->saveButton(), nullptr);
    ASSERT_NE(sheet->createButton(), nullptr);

    // Return in the field does nothing.
    ASSERT_TRUE(test::input::key(sheet->nameField(), "Return"));
    // As the key should have no effect, time is left for a wrong one to show before the checks.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_FALSE(closed);
    EXPECT_EQ(world.directory->all().size(), 1u);

    ASSERT_TRUE(test::input::click(*sheet->createButton()));
    ASSERT_TRUE(test::runUntil([&] { return closed; }, 5));
    auto all = world.directory->all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, "Nouveau profil");
    EXPECT_EQ(all[1].color, "#FF8A80");
    EXPECT_EQ(all[1].symbol, "letter");
    // "Créer" alone stores the profile and stays in the present one; the relaunch belongs to the
    // button that creates and opens.
    EXPECT_EQ(world.relaunches, 0);
}

TEST_F(ProfilesTest, escapeAndTheCloseButtonCloseTheSheetWithoutStoring)
{
    ProfileWorld world;
    auto* anchor = Gtk::make_managed<Gtk::Label>("ancre");
    test::ShownWidget shown(*anchor, 300, 200);
    // Each way out gets a fresh sheet with a name typed in, so the test shows that a filled form
    // is dropped too. The list must still hold one profile after each turn.
    for (const char* way : { "Escape", "close button", "Annuler" }) {
        bool closed = false;
        auto* window = ProfileSheet::present(*anchor, *world.directory, std::nullopt, [&closed] { closed = true; });
        NewProfileSheet* sheet = waitForSheet([&] { return window; });
        ASSERT_TRUE(sheet) << way;
        ASSERT_TRUE(test::input::type(sheet->nameField(), "Oublié"));
        if (std::string(way) == "Escape") {
            ASSERT_TRUE(test::input::key(sheet->nameField(), "Escape"));
        } else if (std::string(way) == "Annuler") {
            ASSERT_TRUE(test::input::click(sheet->cancelButton()));
        } else {
            // The close button is known by its CSS class rather than by a text. The search for an
            // empty label gives a starting value, which a button with the class replaces.
            auto* close = buttonLabelled(*window, "");
            for (auto* button : test::descendants<Gtk::Button>(*window)) {
                if (button->has_css_class("vn-sheet-close"))
                    close = button;
            }
            ASSERT_TRUE(close);
            ASSERT_TRUE(test::input::click(*close));
        }
        ASSERT_TRUE(test::runUntil([&] { return closed; }, 5)) << way;
        EXPECT_EQ(world.directory->all().size(), 1u) << way;
        // Lets the old window finish closing before the next sheet goes up over the same anchor.
        test::runFor(0.1);
    }
}

TEST_F(ProfilesTest, savingAnEditedProfileKeepsItsNameWhenTheFieldIsEmptied)
{
    ProfileWorld world({ ZelthProfile::defaultProfile, profileB });
    auto* anchor = Gtk::make_managed<Gtk::Label>("ancre");
    test::ShownWidget shown(*anchor, 300, 200);
    bool closed = false;
    // Passing a profile puts the sheet in editing mode: the fields start from its record, and
    // there is a save button where creation has its create button.
    auto* window = ProfileSheet::present(*anchor, *world.directory, profileB, [&closed] { closed = true; });
    NewProfileSheet* sheet = waitForSheet([&] { return window; });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel().get_text(), "Modifier le profil");
    EXPECT_EQ(sheet->nameField().get_text(), "Bureau");
    EXPECT_EQ(sheet->color(), "#7BD88F");
    EXPECT_EQ(sheet->symbol(), "briefcase.fill");
    EXPECT_EQ(sheet->createButton(), nullptr);
    ASSERT_NE(sheet->saveButton(), nullptr);

    ASSERT_TRUE(test::input::key(sheet->nameField(), "ctrl+a") && test::input::key(sheet->nameField(), "BackSpace"));
    ASSERT_TRUE(test::runUntil([&] { return sheet->nameField().get_text().empty(); }, 3));
    // The emptied name does not touch the preview, since this profile shows a symbol. The "?"
    // would appear with "letter".
    EXPECT_EQ(sheet->preview().symbol()->symbolName(), "briefcase.fill");
    // Rose, then the heart.
    ASSERT_TRUE(test::input::click(*sheet->colorButtons()[6]));
    ASSERT_TRUE(test::input::click(*sheet->symbolButtons()[6]));
    // Both clicks used index 6, which is the pink in the palette and the heart among the symbols.
    // Reordering either list breaks these lines.
    EXPECT_EQ(sheet->color(), "#FF9ECF");
    EXPECT_EQ(sheet->symbol(), "heart.fill");
    EXPECT_TRUE(test::hasAccessibleName(*sheet->colorButtons()[6], "Rose"));
    EXPECT_TRUE(test::hasAccessibleName(*sheet->symbolButtons()[6], "Cœur"));
    ASSERT_TRUE(test::input::click(*sheet->saveButton()));
    ASSERT_TRUE(test::runUntil([&] { return closed; }, 5));
    // The whole record is compared: same id and same place in the list, the old name kept because
    // the field was empty, and the new colour and symbol.
    EXPECT_EQ(world.directory->all()[1], (ZelthProfile { bID, "Bureau", "#FF9ECF", "heart.fill" }));
}

TEST_F(ProfilesTest, theCardsRowsFollowWhichProfileIsOpen)
{
    struct Case {
        const char* situation;
        std::vector<ZelthProfile> stored;
        Uuid current;
        // Per row: badge, "Ouvrir", trash.
        std::vector<std::tuple<std::string, bool, bool>> rows;
    };
    // The same two stored profiles appear in two cases with a different one open, so the change in
    // the rows comes from the current id alone.
    const Case cases[] = {
        { "default only", {}, ZelthProfile::defaultID, { { "Ouvert en ce moment", false, false } } },
        { "default open with B", { ZelthProfile::defaultProfile, profileB }, ZelthProfile::defaultID,
            { { "Ouvert en ce moment", false, false }, { "Données séparées", true, true } } },
        { "B open", { ZelthProfile::defaultProfile, profileB }, bID,
            { { "Profil d'origine", true, false }, { "Ouvert en ce moment", false, false } } },
    };
    for (const auto& testCase : cases) {
        // The world is declared before the card's window and so outlives it, which the card needs
        // as it works on the world's directory.
        auto world = ProfileWorld::openedOn(testCase.current, testCase.stored);
        auto* card = Gtk::make_managed<ProfilesCard>(*world->directory);
        test::ShownWidget shown(*card, 600, 400);
        // An ASSERT, because the loop below indexes the card's rows by the expected ones.
        ASSERT_EQ(card->rows().size(), testCase.rows.size()) << testCase.situation;
        for (size_t index = 0; index < testCase.rows.size(); ++index) {
            const auto& row = card->rows()[index];
            auto [badge, open, remove] = testCase.rows[index];
            EXPECT_EQ(std::string(row.badge->get_text()), badge) << testCase.situation << " row " << index;
            // An action that a row does not offer is a null pointer, not a disabled button. Code
            // that uses open or remove must check for it first.
            EXPECT_EQ(row.open != nullptr, open) << testCase.situation << " row " << index;
            EXPECT_NE(row.edit, nullptr);
            EXPECT_EQ(row.remove != nullptr, remove) << testCase.situation << " row " << index;
            if (row.remove) {
                EXPECT_TRUE(test::hasAccessibleName(*row.remove, "Supprimer"));
            }
            EXPECT_TRUE(test::hasAccessibleName(*row.edit, "Modifier"));
        }
        EXPECT_EQ(card->titleLabel().get_text(), "PROFILS");
    }
}

TEST_F(ProfilesTest, theCardOpensAProfileAndEditsTheDefaultOne)
{
    ProfileWorld world({ ZelthProfile::defaultProfile, profileB });
    auto* card = Gtk::make_managed<ProfilesCard>(*world.directory);
    test::ShownWidget shown(*card, 600, 400);
    // The second row is profileB. It has an open button because the default profile is the current
    // one.
    ASSERT_TRUE(test::input::click(*card->rows()[1].open));
    ASSERT_TRUE(test::runUntil([&] { return world.relaunches == 1; }, 3));
    EXPECT_EQ(world.defaults.string("zelthCurrentProfile"), bID.text());

    // The default profile's pencil: rename it.
    ASSERT_TRUE(test::input::click(*card->rows()[0].edit));
    NewProfileSheet* sheet = waitForSheet([&] { return card->sheet(); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::input::key(sheet->nameField(), "ctrl+a") && test::input::key(sheet->nameField(), "BackSpace"));
    ASSERT_TRUE(test::input::type(sheet->nameField(), "Maison"));
    ASSERT_TRUE(test::runUntil([&] { return sheet->nameField().get_text() == "Maison"; }, 3));
    ASSERT_TRUE(test::input::click(*sheet->saveButton()));
    // Waits for the sheet to go and for the row to show the new name. The rows are read afresh at
    // each poll, so no reference to an earlier row is kept.
    ASSERT_TRUE(test::runUntil([&] { return !card->sheet() && card->rows()[0].name->get_text() == "Maison"; }, 5));
    // The click on "Ouvrir" stored another id, but the running directory still has the default
    // profile as current. The badge follows the directory, not the preference.
    EXPECT_EQ(card->rows()[0].badge->get_text(), "Ouvert en ce moment");
    // Renaming keeps the id, which is what marks this profile as the default one.
    EXPECT_EQ(world.directory->all()[0].id, ZelthProfile::defaultID);
    EXPECT_EQ(world.directory->all()[0].name, "Maison");
}

TEST_F(ProfilesTest, aProfileCreatedFromTheCardJoinsItsRowsWhenTheSheetCloses)
{
    ProfileWorld world;
    auto* card = Gtk::make_managed<ProfilesCard>(*world.directory);
    test::ShownWidget shown(*card, 600, 400);
    ASSERT_TRUE(test::input::click(card->newButton()));
    NewProfileSheet* sheet = waitForSheet([&] { return card->sheet(); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::input::type(sheet->nameField(), "Atelier"));
    ASSERT_TRUE(test::runUntil([&] { return sheet->nameField().get_text() == "Atelier"; }, 3));
    ASSERT_TRUE(test::input::click(*sheet->symbolButtons()[3]));
    ASSERT_TRUE(test::input::click(*sheet->createButton()));
    // The new row is the sign to wait for: the card has read the directory again after the sheet
    // closed.
    ASSERT_TRUE(test::runUntil([&] { return card->rows().size() == 2; }, 5));
    EXPECT_EQ(card->rows()[1].name->get_text(), "Atelier");
    // Index 3 in the symbol grid, clicked above, is the graduation cap.
    EXPECT_EQ(card->rows()[1].profile.symbol, "graduationcap.fill");
    EXPECT_EQ(card->rows()[1].badge->get_text(), "Données séparées");
    EXPECT_EQ(world.relaunches, 0);
}

TEST_F(ProfilesTest, deletingAsksFirstThenRemovesTheProfileAndItsFolders)
{
    ProfileWorld world({ ZelthProfile::defaultProfile, profileB });
    // Each profile has a folder named after its id under "Profiles", one in the application data
    // and one in the cache.
    std::string folder = joinPath(joinPath(world.folder.file("app"), "Profiles"), bID.text());
    std::string cache = joinPath(joinPath(world.folder.file("cache"), "Profiles"), bID.text());
    // The folders are made by hand, as no browser has run here. With a subfolder and a file
    // inside, the deletion has to handle a tree that is not empty.
    ensureDirectory(joinPath(folder, "WebsiteData"));
    ASSERT_TRUE(writeAtomically("[]", joinPath(folder, "history.json")));
    ensureDirectory(cache);
    auto* card = Gtk::make_managed<ProfilesCard>(*world.directory);
    test::ShownWidget shown(*card, 600, 400);

    // Used twice, since cancelling does away with the first alert and the second question needs a
    // new one. It returns once the alert is on screen, so its buttons can be clicked.
    auto ask = [&] {
        test::input::click(*card->rows()[1].remove);
        return test::runUntil([&] { return card->deleteAlert() && card->deleteAlert()->get_mapped(); }, 5);
    };
    ASSERT_TRUE(ask());
    auto* alert = card->deleteAlert();
    EXPECT_EQ(alert->property_text().get_value(), "Supprimer « Bureau » ?");
    EXPECT_EQ(alert->property_secondary_text().get_value(), "Ses onglets, son historique, ses cookies et ses données seront effacés de cet ordinateur.");
    auto* cancel = buttonLabelled(*alert, "Annuler");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(test::input::click(*cancel));
    ASSERT_TRUE(test::runUntil([&] { return !card->deleteAlert(); }, 5));
    // Leaves time for a deletion that should not happen, so the checks below would catch a late
    // one.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(card->rows().size(), 2u);
    EXPECT_TRUE(directoryExists(folder));
    EXPECT_EQ(world.directory->all().size(), 2u);

    ASSERT_TRUE(ask());
    // Taken from the card again: the pointer kept from the first question belongs to an alert that
    // is gone.
    auto* confirm = buttonLabelled(*card->deleteAlert(), "Supprimer");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(test::input::click(*confirm));
    ASSERT_TRUE(test::runUntil([&] { return card->rows().size() == 1; }, 5));
    EXPECT_FALSE(card->deleteAlert());
    EXPECT_EQ(world.names(), std::vector<std::string> { "Principal" });
    // Removing the entry from the list is not enough; both the data and the cache must have left
    // the disk.
    EXPECT_FALSE(directoryExists(folder));
    EXPECT_FALSE(directoryExists(cache));
}

TEST_F(ProfilesTest, theGeneralPaneShowsTheProfilesCardThird)
{
    // The hook is static and shared by the whole test program, so the earlier value is kept and
    // put back at the end.
    auto previous = SettingsPanes::profilesCard;
    ProfileWorld world;
    // The lambda refers to the local world, so it must not stay installed after this test.
    SettingsPanes::profilesCard = [&world](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<ProfilesCard>(*world.directory); };
    test::SettingsWorld settings;
    auto* pane = Gtk::make_managed<GeneralSettings>(settings.context);
    // The index goes up for each child of the pane, whatever its type, so the position found is
    // the place among all its children.
    int index = 0;
    int position = -1;
    for (auto* child = pane->get_first_child(); child; child = child->get_next_sibling(), ++index) {
        if (dynamic_cast<ProfilesCard*>(child))
            position = index;
    }
    // Positions count from zero, so 1 is the second child. It is third in the pane's order once
    // the simple-mode card has its place.
    EXPECT_EQ(position, 1) << "after the default-browser card (the simple-mode card's place is empty)";
    SettingsPanes::profilesCard = previous;
}

}
