// The new-tab page while a person types into its search field: what else
// changes on the page (the tracker count, the favourites, a setting) never
// takes the field's keyboard, caret or text away.
#include "PagesTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/ShortcutLabels.h"
#include "library/PrivacyStats.h"
#include "pages/NewTabPage.h"

#include <gtkmm/entry.h>

#include <map>

namespace vantrel::test {
namespace {

// Supplies a tracker count and a new-tab tab that is already in the browser, so a test only has to
// make the page.
class NewTabPageTypingTest : public PagesTest {
protected:
    NewTabPageTypingTest()
    {
        // Members are built before this body runs, so the environment gets the address of a
        // finished object.
        environment->privacy = &privacy;
        tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
        tab->store = browser->weakHandle();
        browser->perform(std::nullopt, [&] { browser->insertTab(nullptr, tab); });
    }
    // The environment belongs to the base class and outlives privacy, so its pointer is cleared
    // before the members are destroyed.
    ~NewTabPageTypingTest() override { environment->privacy = nullptr; }

    PrivacyStats privacy { { folder.path() } };
    std::shared_ptr<BrowserTab> tab;
};

TEST_F(NewTabPageTypingTest, typingWhileTheTrackerCountTheFavouritesAndASettingChangeKeepsEveryCharacter)
{
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    Gtk::Entry* field = page->searchField();
    // The keyboard is in the field (its text part) and the window is active.
    auto typingInField = [&] {
        Gtk::Widget* focus = shown.window().get_focus();
        return focus && (focus == field || focus->is_ancestor(*field)) && focus->has_focus();
    };
    // The field takes the keyboard as the page opens.
    ASSERT_TRUE(runUntil(typingInField, 3));

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    int favourites = 0;
    // Each change carries a name for the failure messages and is applied between two typed pieces.
    const Change changes[] {
        { "a tracker is counted", [&] { privacy.record(1, 0, "traqueur.test"); } },
        { "another tracker is counted", [&] { privacy.record(3, 1, "traqueur.test"); } },
        { "a favourite is added", [&] {
             auto list = browser->favorites.get();
             list.push_back(Favorite { Uuid::random(), "Site " + std::to_string(++favourites), makeURL("https://site.test/") });
             browser->favorites.set(list);
         } },
        { "the name in the greeting changes", [&] { settings.userName.set("Léa"); } },
        { "the clock is turned on", [&] { settings.homeClock.set(true); } },
        { "the agents are turned off", [&] { settings.aiEnabled.set(false); } },
    };
    std::string typed;
    // Seven pieces for six changes: one is typed before each change and the last after the loop,
    // which gives "exemple.test/a". They are plain ASCII, so the byte count of typed is also the
    // caret position, which the entry counts in characters.
    const char* pieces[] { "ex", "em", "pl", "e.", "te", "st", "/a" };
    size_t piece = 0;
    for (const auto& change : changes) {
        ASSERT_TRUE(input.type(pieces[piece]));
        typed += pieces[piece++];
        // The change follows the keys without waiting for their text, so it can fall while
        // characters are still on their way.
        change.apply();
        // A rebuild the change might have scheduled has had its turn, and
        // the keys sent have come in (on a busy machine, after the change).
        ASSERT_TRUE(runPast(0.05));
        EXPECT_TRUE(runUntil([&] { return std::string(field->get_text()) == typed; }, 5)) << change.what;
        // The same pointer means the same entry. A new field could be filled with the right text
        // and would still lose the caret and the input on its way.
        EXPECT_EQ(page->searchField(), field) << change.what << ": the field was rebuilt";
        EXPECT_TRUE(typingInField()) << change.what;
        EXPECT_EQ(std::string(field->get_text()), typed) << change.what;
        EXPECT_EQ(field->get_position(), static_cast<int>(typed.size())) << change.what << ": the caret stays at the end";
    }
    // The last piece shows that the field still takes keys after the sixth change.
    ASSERT_TRUE(input.type(pieces[piece]));
    typed += pieces[piece];
    ASSERT_TRUE(runUntil([&] { return std::string(field->get_text()) == typed; }, 5)) << "the field never held the typed text";
    EXPECT_EQ(std::string(field->get_text()), typed);
    ASSERT_NE(page->trackerPill(), nullptr);
    // The first arguments of the two record calls, 1 and 3, make up the 4.
    EXPECT_TRUE(showsText(*page, "4 traqueurs bloqués"));
    // Either greeting word passes, so this checks the name and does not depend on the hour.
    EXPECT_TRUE(showsText(*page, "Bonsoir, Léa") || showsText(*page, "Bonjour, Léa"));

    // Return opens what was typed in this same tab.
    ASSERT_TRUE(input.key("Return"));
    // The address has to exist before it is dereferenced. The host of "exemple.test/a" leaves the
    // path out.
    ASSERT_TRUE(tab->url.get());
    EXPECT_EQ(tab->url.get()->host(), "exemple.test");
}

TEST_F(NewTabPageTypingTest, privateModeChangesThePlaceholderWithoutRebuildingTheField)
{
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    Gtk::Entry* field = page->searchField();
    // This text marks the field: it would be gone if private mode or the search setting put a new
    // entry in its place.
    field->set_text("garde");
    browser->privateMode.set(true);
    EXPECT_EQ(page->searchField(), field);
    EXPECT_EQ(std::string(field->get_placeholder_text()), "Recherche privée");
    EXPECT_EQ(std::string(field->get_text()), "garde");
    EXPECT_EQ(page->trackerPill(), nullptr) << "nothing personal in private mode";
    // The row is taken out of the page instead of being hidden, while the page still hands out a
    // reference to it.
    EXPECT_FALSE(page->favoritesRow().get_parent());
    settings.homeSearch.set(false);
    // The setting hides the field's parent and leaves the field itself alone, so the text is still
    // there when the search comes back.
    EXPECT_FALSE(field->get_parent()->get_visible());
    settings.homeSearch.set(true);
    EXPECT_EQ(std::string(field->get_text()), "garde");
}

TEST_F(NewTabPageTypingTest, theKeyHintsNameTheShortcutsAsTheMenusDo)
{
    std::map<std::string, std::string> labels { { "newTab", "Ctrl+T" }, { "private", "Ctrl+Maj+N" } };
    // The lookup holds labels by reference, so later edits of the map are seen without setting it
    // again. An action missing from the map gives no label.
    ShortcutLabels::setLookup([&](const std::string& action) -> std::optional<std::string> {
        auto found = labels.find(action);
        return found == labels.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    auto hints = labelTexts(page->hintRow());
    // Keys and words alternate. The first key comes from newTab and the last from private, while
    // "?" and ">" are not in the map.
    EXPECT_EQ(hints, (std::vector<std::string> { "Ctrl+T", "Rechercher", "?", "Narvés", ">", "Commandes", "Ctrl+Maj+N", "Privé" }));
    // A shortcut the user changed, and one removed: the hint follows.
    labels["newTab"] = "Ctrl+Alt+K";
    labels.erase("private");
    // Editing the map tells nobody; this signal makes the page read the labels again.
    ShortcutLabels::changed().emit();
    hints = labelTexts(page->hintRow());
    // Without a shortcut the key goes but its word "Privé" stays, so eight texts become seven.
    EXPECT_EQ(hints, (std::vector<std::string> { "Ctrl+Alt+K", "Rechercher", "?", "Narvés", ">", "Commandes", "Privé" }));
    // The lookup is static and refers to the local map, so it is removed before the map goes out
    // of scope.
    ShortcutLabels::setLookup(nullptr);
}

}
}
