/*
 * Checks the terms text and the gate that asks the user to accept it. The TermsText tests call the
 * reader's static functions on strings, on a temporary folder and on the program's own texts, so
 * they need no window. The TermsGateTest ones show a reader or a whole gate in the fixture's
 * window and work it with the click helper or with real keys. They read the result from the open
 * section's index, from the settings flags termsAccepted and hasOnboarded, and from a counter
 * raised by the gate's quit callback. The tests with real keys take the window's focus first, or
 * the keys would go elsewhere.
 */
#include "OverlayTestSupport.h"
#include "RealInput.h"
#include "WindowTestSupport.h"

#include "design/FluidGradient.h"
#include "design/Gallery.h"
#include "design/QuilmLogoMark.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "shell/OverlayStylesheet.h"
#include "shell/TermsActions.h"
#include "shell/TermsGate.h"
#include "shell/TermsReader.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

using Section = TermsReader::Section;

TEST(TermsText, theEnglishTextIsForEveryEnglishLocalisationAndFrenchForTheRest)
{
    struct Case {
        std::string localization;
        std::string name;
    };
    // The region does not count: "en-GB" gets the same text as "en". French is the default, so
    // "de" ends at "Legal" too. The names carry no extension; the files written further down add
    // ".md".
    for (const auto& item : { Case { "en", "Legal-en" }, Case { "en-GB", "Legal-en" }, Case { "fr", "Legal" }, Case { "de", "Legal" }, Case { "", "Legal" } })
        EXPECT_EQ(TermsReader::resourceName(item.localization), item.name) << item.localization;
}

TEST(TermsText, onlyHeadingsOfTwoSignsOpenSectionsAndBlankLinesVanish)
{
    // The title and the introduction come before the first "## " and belong to no section, so they
    // are dropped. A line of spaces and a tab counts as blank. An indented "##" and a "###" stay
    // body lines, with their indent kept. The "\r" after "Seconde" must not end up in the title,
    // and the bold signs stay raw because lineMarkup handles them later.
    const std::string text = "# Titre\n"
                             "Un paragraphe d'introduction.\n"
                             "## Première\n"
                             "Ligne un.\n"
                             "\n"
                             "   \t\n"
                             "- un point\n"
                             "  - un point en retrait\n"
                             "  ## pas un titre\n"
                             "### pas un titre non plus\n"
                             "## Seconde\r\n"
                             "**gras** et *italique*";
    std::vector<Section> expected {
        { "Première", { "Ligne un.", "- un point", "  - un point en retrait", "  ## pas un titre", "### pas un titre non plus" } },
        { "Seconde", { "**gras** et *italique*" } },
    };
    EXPECT_EQ(TermsReader::parseSections(text), expected);
    // Without a heading there is no section at all, rather than one without a title.
    EXPECT_TRUE(TermsReader::parseSections("Sans titre du tout.\n").empty());
}

TEST(TermsText, loadingFallsBackToFrenchAndGivesNothingForUnreadableText)
{
    TemporaryFolder folder;
    // Neither language's file exists yet, so the fallback finds nothing either.
    EXPECT_TRUE(TermsReader::loadSections("en", folder.path()).empty());
    writeAtomically("## Bref\nTexte.\n", joinPath(folder.path(), "Legal.md"));
    // "en-US" asks for Legal-en.md, which is not there yet, and gets the French file.
    EXPECT_EQ(TermsReader::loadSections("en-US", folder.path()), (std::vector<Section> { { "Bref", { "Texte." } } }));
    // The bytes ff and fe cannot occur in UTF-8. Legal.md is still in the folder, so the empty
    // result shows that the fallback serves a missing file, not one that cannot be read.
    writeAtomically("## Short\n\xff\xfe broken\n", joinPath(folder.path(), "Legal-en.md"));
    EXPECT_TRUE(TermsReader::loadSections("en", folder.path()).empty());
}

TEST(TermsText, theProgramsTextsHaveTheSameSectionsInBothLanguages)
{
    auto french = TermsReader::loadSections("fr");
    auto english = TermsReader::loadSections("en");
    // This floor keeps the test honest: two failed loads would give two empty lists of equal size,
    // and the loop below would check nothing.
    ASSERT_GE(french.size(), 5u);
    EXPECT_EQ(french.size(), english.size());
    for (const auto& section : french)
        EXPECT_FALSE(section.lines.empty()) << section.title;
}

TEST(TermsText, linesBecomeEscapedMarkupWithBoldPairs)
{
    EXPECT_EQ(TermsReader::lineMarkup("a < b & c"), "a &lt; b &amp; c");
    EXPECT_EQ(TermsReader::lineMarkup("**Aucun compte** : rien"), "<b>Aucun compte</b> : rien");
    // The text inside a bold pair is escaped as well, while the pair's own tags stay real markup.
    // A "**" without a partner, as in the next case, is left as text.
    EXPECT_EQ(TermsReader::lineMarkup("**<i>**"), "<b>&lt;i&gt;</b>");
    EXPECT_EQ(TermsReader::lineMarkup("seul ** reste"), "seul ** reste");
}

class TermsGateTest : public WindowTest {
protected:
    // The base constructor has already started GTK when this runs, and a stylesheet needs that.
    TermsGateTest() { installOverlayStylesheet(); }
};

TEST_F(TermsGateTest, theReaderOpensOneSectionAtATimeStartingWithTheSecond)
{
    // Three sections are enough to tell "the second" (index 1) from both the first and the last.
    auto* reader = Gtk::make_managed<TermsReader>(std::vector<Section> { { "A", { "un" } }, { "B", { "deux" } }, { "C", { "trois" } } });
    show(*reader);
    EXPECT_EQ(reader->openSection(), 1u);
    // A click on the open section's header closes it and opens no other, so no index is left.
    click(reader->header(1));
    EXPECT_EQ(reader->openSection(), std::nullopt);
    click(reader->header(0));
    EXPECT_EQ(reader->openSection(), 0u);
    // Section 0 is still open here; opening 2 has to close it, since the reader reports a single
    // index.
    click(reader->header(2));
    EXPECT_EQ(reader->openSection(), 2u);

    // With one section there is no index 1 to start with, so it starts closed. This reader is
    // never shown; its state is enough.
    TermsReader single(std::vector<Section> { { "Seule", { "ligne" } } });
    EXPECT_EQ(single.openSection(), std::nullopt);
}

TEST_F(TermsGateTest, acceptingSetsBothFlagsAndRefusingQuits)
{
    int quits = 0;
    // The callback only counts, so the gate survives the refusal and the same one can be accepted
    // afterwards.
    auto* gate = Gtk::make_managed<TermsGate>(world.settings, [&] { ++quits; });
    show(*gate);
    EXPECT_GE(gate->reader().sectionCount(), 5u);
    // The column is led by the logo mark, over the still colour field.
    EXPECT_EQ(gate->logo().fields().size, 72);
    EXPECT_TRUE(gate->logo().fields().orbit);
    EXPECT_EQ(gate->logo().get_parent(), gate->reader().get_parent());
    EXPECT_EQ(gate->logo().get_parent()->get_first_child(), &gate->logo());
    EXPECT_FALSE(gate->gradient().animated());
    EXPECT_TRUE(gate->gradient().drawsMesh());
    EXPECT_NEAR(gate->gradient().get_opacity(), 0.5, 0.01);
    click(gate->actions().refuseButton());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(world.settings.termsAccepted.get());

    click(gate->actions().acceptButton());
    EXPECT_TRUE(world.settings.termsAccepted.get());
    EXPECT_TRUE(world.settings.hasOnboarded.get());
    // Still the one from the refusal: accepting does not call the quit callback.
    EXPECT_EQ(quits, 1);

    // A picture for the eye, when asked for.
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        EXPECT_TRUE(writeWidgetPng(*window, joinPath(folder, "terms-gate.png")));
    }
}

TEST_F(TermsGateTest, returnAcceptsWhereverTheFocusIsInTheGate)
{
    int quits = 0;
    auto* gate = Gtk::make_managed<TermsGate>(world.settings, [&] { ++quits; });
    show(*gate);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // Walks the reader depth first and keeps the first selectable label that is drawable, which
    // passes over labels that are not mapped. It needs a section on display, and the reader starts
    // with its second one open.
    auto firstBodyLine = [&]() -> Gtk::Widget& {
        Gtk::Widget* found = nullptr;
        std::function<void(Gtk::Widget&)> look = [&](Gtk::Widget& widget) {
            if (!found && dynamic_cast<Gtk::Label*>(&widget) && static_cast<Gtk::Label&>(widget).get_selectable() && widget.is_drawable())
                found = &widget;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                look(*child);
        };
        look(gate->reader());
        return *found;
    };
    struct Case {
        const char* focus;
        std::function<Gtk::Widget*()> widget;
    };
    // Each widget is looked up when its turn comes. A null one means that the window is left
    // without a focus.
    const Case cases[] {
        { "nothing", [] { return nullptr; } },
        { "a closed section's header", [&] { return &gate->reader().header(0); } },
        { "the open section's header", [&] { return &gate->reader().header(1); } },
        { "a line of the text", [&] { return &firstBodyLine(); } },
        { "Refuser et quitter", [&] { return &gate->actions().refuseButton(); } },
        { "J'accepte", [&] { return &gate->actions().acceptButton(); } },
    };
    for (const auto& item : cases) {
        // Both flags go back to false each turn, or the first acceptance would make the later
        // cases pass by itself.
        world.settings.termsAccepted.set(false);
        world.settings.hasOnboarded.set(false);
        if (auto* widget = item.widget())
            ASSERT_TRUE(widget->grab_focus()) << item.focus;
        else
            window->unset_focus();
        // Noted before the key, because Return on a focused header could toggle its section
        // instead of accepting.
        auto open = gate->reader().openSection();
        ASSERT_TRUE(input.key("Return")) << item.focus;
        // Without a focus the window's default button plays its press first.
        EXPECT_TRUE(runUntil([&] { return world.settings.termsAccepted.get(); }, 2)) << item.focus;
        EXPECT_TRUE(world.settings.hasOnboarded.get()) << item.focus;
        EXPECT_EQ(gate->reader().openSection(), open) << item.focus << ": no section opened or closed";
        EXPECT_EQ(quits, 0) << item.focus << ": no key refuses";
    }
    // The keypad's Enter is a Return too.
    world.settings.termsAccepted.set(false);
    // A header has the focus again, the place where Enter could be taken for a toggle.
    ASSERT_TRUE(gate->reader().header(0).grab_focus());
    ASSERT_TRUE(input.key("KP_Enter"));
    EXPECT_TRUE(world.settings.termsAccepted.get());
}

TEST_F(TermsGateTest, spaceStillTogglesTheFocusedSection)
{
    auto* gate = Gtk::make_managed<TermsGate>(world.settings, [] { });
    show(*gate);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // Section 1 is the open one at the start, so the first Space opens section 0 and the second
    // closes it.
    ASSERT_TRUE(gate->reader().header(0).grab_focus());
    ASSERT_TRUE(input.key("space"));
    // Waiting for the section to open makes sure that the second Space finds it open.
    ASSERT_TRUE(runUntil([&] { return gate->reader().openSection() == 0u; }, 5)) << "Space never opened the section";
    EXPECT_EQ(gate->reader().openSection(), 0u);
    ASSERT_TRUE(input.key("space"));
    ASSERT_TRUE(runUntil([&] { return !gate->reader().openSection(); }, 5)) << "Space never closed the section";
    EXPECT_EQ(gate->reader().openSection(), std::nullopt);
    // A click on a header toggles it too, and Return after it accepts.
    ASSERT_TRUE(input.clickCentre(gate->reader().header(2)));
    ASSERT_TRUE(runUntil([&] { return gate->reader().openSection() == 2u; }, 5)) << "the click never opened the section";
    EXPECT_EQ(gate->reader().openSection(), 2u);
    // The click alone accepts nothing; only the Return that follows does, and it leaves section 2
    // open.
    EXPECT_FALSE(world.settings.termsAccepted.get());
    ASSERT_TRUE(input.key("Return"));
    EXPECT_TRUE(runUntil([&] { return world.settings.termsAccepted.get(); }, 5));
    EXPECT_EQ(gate->reader().openSection(), 2u);
}

}
}
