/*
 * Checks the help of the simple mode: the wording of its steps as plain data, then the sheet that
 * shows them in a real window. The sheet tests open the view, click its help button and wait until
 * the sheet is drawn before they touch it. Closing counts as done once the view's flag is off and
 * its sheet pointer is null.
 */
#include "SimpleTestSupport.h"

#include "design/VnSheetChrome.h"
#include "simple/BigButton.h"
#include "simple/SimpleHelp.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel::test {
namespace {

TEST(SimpleHelpSteps, explainTheScreenInEightSteps)
{
    const auto& steps = SimpleHelp::standardSteps();
    // Fatal on a wrong count, because the indexes up to 7 below would run past the end.
    ASSERT_EQ(steps.size(), 8u);
    std::vector<std::string> titles;
    for (const auto& step : steps)
        titles.push_back(step.title);
    EXPECT_EQ(titles, std::vector<std::string>({ "Chercher quelque chose", "Revenir en arrière", "Revenir à l'accueil", "Garder un site sur l'accueil",
                          "Lire plus facilement", "Ouvrir une autre page", "En cas de doute", "Retrouver le mode habituel" }));
    EXPECT_EQ(steps[1].text, "Le bouton « Retour » vous ramène à la page précédente.");
    EXPECT_EQ(steps[3].text, "Ouvrez le site, puis cliquez sur « Garder » : il apparaît en grand sur l'accueil.");
    EXPECT_EQ(steps[4].symbol, "textformat.size.larger");
    // The last step names where this program keeps the setting, with the
    // single angle quotation mark between the steps of the path.
    EXPECT_EQ(steps[7].text, "Menu principal › Réglages… › Général › Mode simple.");
    // The opening guillemet takes more than one byte in UTF-8, so its length is added to reach
    // what follows. A no-break space is not a single plain byte and fails the comparison.
    for (const auto& step : steps) {
        // French guillemets with a plain space inside.
        for (size_t at = step.text.find("«"); at != std::string::npos; at = step.text.find("«", at + 1))
            EXPECT_EQ(step.text.substr(at + std::string("«").size(), 1), " ") << step.title;
        for (size_t at = step.text.find("»"); at != std::string::npos; at = step.text.find("»", at + 1))
            EXPECT_EQ(step.text.substr(at - 1, 1), " ") << step.title;
    }
}

class SimpleHelpTest : public SimpleTest {
protected:
    // Opens help as the user does and returns the sheet once it is drawn. The checks are not fatal
    // ones, since those cannot be used in a function that returns a value.
    Gtk::Window& openHelp()
    {
        input().clickCentre(view().helpButton());
        EXPECT_TRUE(view().showHelp());
        EXPECT_TRUE(runUntil([&] { return view().helpSheet() && view().helpSheet()->get_mapped(); }, 5));
        // The sheet's content is laid out a frame after it shows.
        EXPECT_TRUE(waitForFrames(*view().helpSheet())) << "the help sheet never drew";
        return *view().helpSheet();
    }

    [[nodiscard]] bool closed()
    {
        // Both are awaited, since the flag could go off before the sheet itself is gone.
        return runUntil([&] { return !view().showHelp() && view().helpSheet() == nullptr; }, 5);
    }
};

TEST_F(SimpleHelpTest, everyWayOfClosingLetsHelpOpenAgain)
{
    openView();
    // A fatal check inside a close function leaves that function only; the loop goes on, and
    // closed() then reports the sheet as still open.
    struct Way {
        const char* name;
        std::function<void(Gtk::Window& sheet)> close;
    } ways[] = {
        { "J'ai compris", [](Gtk::Window& sheet) {
             auto* help = findWidget<SimpleHelp>(sheet);
             ASSERT_NE(help, nullptr);
             RealInput(sheet).clickCentre(help->understoodButton());
         } },
        { "Fermer", [](Gtk::Window& sheet) {
             auto* chrome = findWidget<VnSheetChrome>(sheet);
             ASSERT_NE(chrome, nullptr);
             EXPECT_EQ(chrome->closeButton().get_tooltip_text(), "Fermer");
             RealInput(sheet).clickCentre(chrome->closeButton());
         } },
        { "Escape", [](Gtk::Window& sheet) {
             // The key goes to the window with the focus, so the sheet is focused first.
             RealInput input(sheet);
             input.focus();
             input.key("Escape");
         } },
        { "the window's own close", [](Gtk::Window& sheet) { sheet.close(); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto& sheet = openHelp();
        EXPECT_TRUE(sheet.get_modal());
        EXPECT_EQ(sheet.get_transient_for(), window);
        way.close(sheet);
        EXPECT_TRUE(closed());
        // "Aide" answers again at once.
    }
    // In the loop, the next round's openHelp() shows that the way before it left help usable; this
    // call does so for the final way.
    openHelp();
    EXPECT_TRUE(view().showHelp());
}

TEST_F(SimpleHelpTest, onlyTheStepsScrollInTheSquareSheet)
{
    openView();
    auto& sheet = openHelp();
    auto* help = view().help();
    ASSERT_NE(help, nullptr);
    // The frame is 640 points square, whatever the texts.
    EXPECT_EQ(help->get_width() + 2 * SimpleHelp::padding, SimpleHelp::width);
    // Padding is counted twice, for the top and the bottom, because get_height() gives the size
    // without it.
    EXPECT_EQ(help->get_height() + 2 * SimpleHelp::padding, SimpleHelp::height);
    // The title and its button are outside the scrolled list.
    auto& list = help->stepList();
    EXPECT_FALSE(help->understoodButton().is_ancestor(list));
    EXPECT_EQ(findWidget<Gtk::Label>(list, [](Gtk::Label& label) { return std::string(label.get_text()) == "Comment ça marche"; }), nullptr);
    EXPECT_NE(findLabel(list, "Retrouver le mode habituel"), nullptr);
    auto adjustment = list.get_vadjustment();
    // Content taller than the visible part means that the list really scrolls.
    EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
    // Each text keeps all its lines.
    auto* text = findLabel(list, SimpleHelp::standardSteps()[6].text);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(static_cast<Gtk::Label*>(text)->get_ellipsize() != Pango::EllipsizeMode::NONE);
    EXPECT_GT(text->get_height(), 40);
    sheet.close();
    EXPECT_TRUE(closed());
}

}
}
