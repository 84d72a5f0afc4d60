// The space editor: what it starts with, what saving writes, and the keys
// and buttons that close it.
#include "ChromeTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "chrome/SpaceEditor.h"
#include "design/Illustration.h"
#include "sidebar/SpaceIcon.h"

#include <gtkmm/entry.h>

namespace vantrel::test {
namespace {

// Fixture with shortcuts into the store. space() fetches one space to act on, and names() flattens
// all of them into one string, so a single comparison covers their number, order, names, icons and
// tints.
class SpaceEditorTest : public ChromeTest {
protected:
    // Whether key presses go to the entry (its inner text has the focus).
    bool typingIn(Gtk::Entry& entry) const
    {
        auto* focus = window->get_focus();
        return focus && (focus == &entry || focus->is_ancestor(entry));
    }

    BrowserStore& store { world.browser };

    // Gives the first match in store order, so of two spaces with the same name the later one is
    // out of reach. Null when no space has the name.
    std::shared_ptr<Workspace> space(const std::string& name) const
    {
        for (const auto& workspace : store.workspaces.get()) {
            if (workspace->name.get() == name)
                return workspace;
        }
        return nullptr;
    }
    // Writes name/icon/tint for each space, with - for no tint, separated by blanks. The default
    // spaces read "Perso/ill-maison/- Travail/ill-travail/murel".
    std::string names() const
    {
        std::string out;
        for (const auto& workspace : store.workspaces.get())
            out += (out.empty() ? "" : " ") + workspace->name.get() + "/" + workspace->icon.get() + "/" + workspace->tint.get().value_or("-");
        return out;
    }
};

TEST_F(SpaceEditorTest, everyIllustrationIsAPictureOfTheProgram)
{
    std::vector<std::string> names;
    for (const auto& illustration : SpaceEditor::illustrations())
        names.push_back(illustration.imageName());
    // The count is fixed first, because a loop over an empty or shortened list would pass without
    // testing the missing pictures.
    ASSERT_EQ(names.size(), 30u);
    for (const auto& name : names) {
        ASSERT_TRUE(Illustration::picturePath(name)) << name;
        Illustration picture(name, 24.65);
        EXPECT_TRUE(picture.drawsSomething()) << name << " does not load";
        SpaceIcon icon(name, 17);
        EXPECT_EQ(icon.kind(), SpaceIcon::Kind::illustration) << name;
    }
    // A legacy symbol is drawn as its illustration too.
    EXPECT_EQ(SpaceIcon("house.fill", 17).kind(), SpaceIcon::Kind::illustration);
}

// A new editor proposes the first illustration whose name no space holds as its icon value. With
// ill-maison and ill-travail taken, that is ill-ecole.
TEST_F(SpaceEditorTest, aNewSpaceStartsOnTheFirstIllustrationNoSpaceStores)
{
    ASSERT_EQ(names(), "Perso/ill-maison/- Travail/ill-travail/murel");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* expected;
    };
    // The rows share one store and build on each other, so their order matters. The second leaves
    // house.fill in Perso: the comparison is with the stored text, not with the picture drawn, so
    // ill-maison counts as free.
    const Case cases[] = {
        { "the two default spaces", [] {}, "ill-ecole" },
        { "a legacy symbol drawn as maison blocks nothing", [&] { space("Perso")->icon.set("house.fill"); }, "ill-maison" },
        { "every illustration in use", [&] {
             // Gives each illustration a space of its own. With none left free, the editor falls
             // back to ill-etoile.
             for (const auto& illustration : SpaceEditor::illustrations())
                 store.appendWorkspace(Workspace::create(Uuid::random(), illustration.label, illustration.imageName()));
         },
            "ill-etoile" },
    };
    for (const auto& c : cases) {
        c.arrange();
        // A null space means the editor creates one, so it starts with no name and no tint.
        SpaceEditor editor(store, nullptr);
        EXPECT_EQ(editor.emoji(), c.expected) << c.name;
        EXPECT_EQ(editor.name(), "") << c.name;
        EXPECT_EQ(editor.tint(), std::nullopt) << c.name;
        EXPECT_EQ(editor.deleteButton(), nullptr) << "a new space cannot be deleted";
    }
}

TEST_F(SpaceEditorTest, editingStartsFromTheSpaceAndSavingWritesTheSheetsChoices)
{
    // Looked up once and kept, because the row that saves "Maison" renames the space and a search
    // for "Perso" would then find nothing.
    auto perso = space("Perso");
    struct Case {
        const char* name;
        std::string icon;
        std::optional<std::string> tint;
        std::string typed;
        // The outer optional says whether the row picks a tint at all, the inner one is the tint
        // picked. A plain std::nullopt leaves setTint uncalled, while std::optional<std::string>()
        // calls it with no value, which clears the tint.
        std::optional<std::optional<std::string>> chosenTint;
        std::string shownIcon;
        std::string savedName;
        // Saving writes the icon as the editor shows it, so opening and saving a space is enough
        // to turn house.fill into ill-maison.
        std::string savedIcon;
        std::optional<std::string> savedTint;
    };
    const Case cases[] = {
        { "a blank name keeps the name", "ill-maison", std::nullopt, "   ", std::optional<std::string>("jungle"), "ill-maison", "Perso", "ill-maison", "jungle" },
        { "the name is trimmed", "ill-maison", std::nullopt, " Maison \n", std::nullopt, "ill-maison", "Maison", "ill-maison", std::nullopt },
        { "an unknown emoji becomes ill-travail", "🦄", std::nullopt, "Perso", std::nullopt, "ill-travail", "Perso", "ill-travail", std::nullopt },
        { "a legacy symbol shows its illustration", "house.fill", std::nullopt, "Perso", std::nullopt, "ill-maison", "Perso", "ill-maison", std::nullopt },
        { "an unknown tint is written back", "ill-maison", std::string("arc-en-ciel"), "Perso", std::nullopt, "ill-maison", "Perso", "ill-maison", "arc-en-ciel" },
        { "Teinte générale clears the tint", "ill-maison", std::string("soleil"), "Perso", std::optional<std::string>(), "ill-maison", "Perso", "ill-maison", std::nullopt },
    };
    for (const auto& c : cases) {
        // Undoes what the previous row saved. This has to come before the editor is built, since
        // the editor takes its starting values from the space.
        perso->name.set("Perso");
        perso->icon.set(c.icon);
        perso->tint.set(c.tint);
        SpaceEditor editor(store, perso);
        EXPECT_EQ(editor.name(), "Perso") << c.name;
        EXPECT_EQ(editor.emoji(), c.shownIcon) << c.name;
        // The tint is compared with the stored text itself, so a value such as arc-en-ciel has to
        // survive in the editor without being replaced.
        EXPECT_EQ(editor.tint(), c.tint) << c.name;
        ASSERT_NE(editor.deleteButton(), nullptr);
        editor.setName(c.typed);
        if (c.chosenTint)
            editor.setTint(*c.chosenTint);
        // Raised by hand, otherwise the check that save() lowers it would pass even if save()
        // never touched it.
        store.showSpaceEditor.set(true);
        editor.save();
        EXPECT_EQ(perso->name.get(), c.savedName) << c.name;
        EXPECT_EQ(perso->icon.get(), c.savedIcon) << c.name;
        EXPECT_EQ(perso->tint.get(), c.savedTint) << c.name;
        EXPECT_FALSE(store.showSpaceEditor.get()) << c.name;
    }
    // The file may be written later than the change in memory, so it is polled instead of read
    // once.
    EXPECT_TRUE(runUntil([&] { return world.dataFile("workspaces.json").value_or("").find("ill-maison") != std::string::npos; }, 10));
}

// Three editors run one after the other on the same store, and the final list shows what each of
// them left behind.
TEST_F(SpaceEditorTest, newSpacesAreNamedFromTheTrimmedTextAndCancelWritesNothing)
{
    {
        SpaceEditor editor(store, nullptr);
        editor.setName(" Perso ");
        editor.setTint("orchidee");
        editor.save();
        // The second save() has to do nothing: an editor that has saved is spent, so the list
        // below gains a single Perso/ill-ecole/orchidee.
        editor.save();
    }
    {
        SpaceEditor editor(store, nullptr);
        // Nothing remains after trimming, so the space is called "Nouvel espace". Its icon is
        // ill-livre because the block above took ill-ecole.
        editor.setName(" \n ");
        editor.save();
    }
    {
        SpaceEditor editor(store, nullptr);
        editor.setName("Oublié");
        editor.setEmoji("ill-zen");
        editor.setTint("minuit");
        // Cancelling spends the editor just as saving does, so the save() that follows creates no
        // "Oublié".
        editor.cancel();
        editor.save();
    }
    // Names need not be unique, hence the second Perso, and new spaces go to the end of the list.
    EXPECT_EQ(names(), "Perso/ill-maison/- Travail/ill-travail/murel Perso/ill-ecole/orchidee Nouvel espace/ill-livre/-");
    EXPECT_EQ(store.currentWorkspace()->name.get(), "Nouvel espace");
}

TEST_F(SpaceEditorTest, deletingTheCurrentSpaceSelectsTheFirstOtherAndTheLastSpaceCannotGo)
{
    auto travail = space("Travail");
    // The space has to be the current one when it is deleted, or the test would not show that the
    // selection moves on to Perso.
    store.switchToWorkspace(travail->id);
    {
        SpaceEditor editor(store, travail);
        ASSERT_NE(editor.deleteButton(), nullptr);
        // Emits the signal directly, so this test needs neither a window nor a pointer. The test
        // below deletes with a real click.
        g_signal_emit_by_name(editor.deleteButton()->gobj(), "clicked");
    }
    EXPECT_EQ(names(), "Perso/ill-maison/-");
    EXPECT_EQ(store.currentWorkspace()->name.get(), "Perso");
    // Built only after the deletion, because the delete button depends on how many spaces are
    // left, and Perso is now the only one.
    SpaceEditor last(store, space("Perso"));
    EXPECT_EQ(last.deleteButton(), nullptr);
}

TEST_F(SpaceEditorTest, annulerAndSupprimerUnderTheRealPointer)
{
    auto travail = space("Travail");
    store.showSpaceEditor.set(true);
    // A managed widget belongs to its container, so this pointer must not be used once
    // unset_child() below has let go of it.
    auto* editor = Gtk::make_managed<SpaceEditor>(store, travail);
    show(*editor);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.clickCentre(*editor->tintButtons()[0]));
    // Button 29 is the last of the 30 illustrations, ill-palmier. It differs from the stored
    // ill-travail, so a cancel that wrote anything would show in names().
    ASSERT_TRUE(input.clickCentre(*editor->illustrationButtons()[29]));
    // The clicks are read a moment later on a busy machine.
    EXPECT_TRUE(runUntil([&] { return editor->emoji() == "ill-palmier" && editor->tintMarked(0); }, 5));
    EXPECT_EQ(editor->emoji(), "ill-palmier");
    EXPECT_TRUE(editor->tintMarked(0));
    ASSERT_TRUE(input.clickCentre(editor->cancelButton()));
    ASSERT_TRUE(runUntil([&] { return !store.showSpaceEditor.get(); }, 5));
    EXPECT_EQ(names(), "Perso/ill-maison/- Travail/ill-travail/murel");

    // The first editor is spent after its cancel, so deleting needs a fresh one, with the flag
    // raised again.
    window->unset_child();
    store.showSpaceEditor.set(true);
    auto* second = Gtk::make_managed<SpaceEditor>(store, travail);
    show(*second);
    ASSERT_TRUE(second->deleteButton());
    ASSERT_TRUE(input.clickCentre(*second->deleteButton()));
    ASSERT_TRUE(runUntil([&] { return !store.showSpaceEditor.get(); }, 5));
    EXPECT_EQ(names(), "Perso/ill-maison/-");
}

TEST_F(SpaceEditorTest, returnInTheNameFieldCreatesExactlyOneSpaceAndEscapeWritesNothing)
{
    store.showSpaceEditor.set(true);
    auto* editor = Gtk::make_managed<SpaceEditor>(store, nullptr);
    show(*editor);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // Keys go to whatever has the focus, so typing waits until the name field has it.
    ASSERT_TRUE(runUntil([&] { return typingIn(editor->nameEntry()); }, 5)) << "the name field did not take the keyboard";
    // The blanks are typed on purpose: the new space has to be called "Perso" without them.
    ASSERT_TRUE(input.type(" Perso "));
    ASSERT_TRUE(input.clickCentre(*editor->illustrationButtons()[4]));
    ASSERT_TRUE(input.clickCentre(*editor->tintButtons()[3]));
    EXPECT_TRUE(runUntil([&] { return editor->tintMarked(3); }, 5));
    EXPECT_FALSE(editor->tintMarked(0));
    // The clicks on the two buttons may have moved the focus, and Return is meant to be pressed in
    // the name field.
    editor->nameEntry().grab_focus();
    ASSERT_TRUE(input.key("Return"));
    ASSERT_TRUE(runUntil([&] { return !store.showSpaceEditor.get(); }, 5));
    // Illustration button 4 stands for ill-code and tint button 3 for corail, which ties the
    // positions clicked above to the values stored.
    const std::string expected = "Perso/ill-maison/- Travail/ill-travail/murel Perso/ill-code/corail";
    ASSERT_TRUE(runUntil([&] { return names() == expected; }, 5)) << "the new space never showed";
    // Exactly one: no second space follows a moment later.
    ASSERT_TRUE(runPast(0.1));
    EXPECT_EQ(names(), expected);

    window->unset_child();
    store.showSpaceEditor.set(true);
    auto* second = Gtk::make_managed<SpaceEditor>(store, space("Travail"));
    show(*second);
    ASSERT_TRUE(runUntil([&] { return typingIn(second->nameEntry()); }, 5));
    ASSERT_TRUE(input.type("Bureau"));
    ASSERT_TRUE(input.key("Escape"));
    ASSERT_TRUE(runUntil([&] { return !store.showSpaceEditor.get(); }, 5));
    // Finding the space under its old name already shows that the typed text was not written.
    EXPECT_EQ(space("Travail")->icon.get(), "ill-travail");
    EXPECT_EQ(space("Bureau"), nullptr);
}

}
}
