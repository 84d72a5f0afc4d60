// The legal text as the legal pane shows it: the shared parser's sections,
// the English text for every English localisation with French as the
// fallback, and the pane's card, tiles and section cards.
#include "SettingsTestSupport.h"

#include "platform/FileSystem.h"
#include "settings/BigStat.h"
#include "settings/LegalSettings.h"
#include "settings/ProblemReportCard.h"
#include "settings/SettingsCard.h"
#include "shell/LegalSections.h"

#include <glib/gstdio.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {
namespace {

// A heading needs two signs, a space and column zero. Whole section lists are compared, so a lost,
// extra or altered line fails a case just as a wrong title does.
TEST(LegalSectionsTest, onlyTwoSignHeadingsAtTheStartOfALineOpenSections)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<LegalSection> sections;
    };
    // Each expected list follows from one rule: a line starting with "## " opens a section, and
    // any other line that is not blank joins the section then open, its leading spaces intact. So
    // "##collé" and "  ## pas un titre" stay lines of "Un", while "# Titre" and "Intro." are lost
    // because no section is open yet.
    const Case cases[] = {
        { "headings and lines", "## Un\nA\nB\n## Deux\nC", { { "Un", { "A", "B" } }, { "Deux", { "C" } } } },
        { "text before the first heading is dropped", "# Titre\nIntro.\n## Un\nA", { { "Un", { "A" } } } },
        { "other headings and indented ones are lines", "## Un\n# h1\n### h3\n  ## pas un titre\n##collé",
            { { "Un", { "# h1", "### h3", "  ## pas un titre", "##collé" } } } },
        { "indented items keep their spaces", "## Un\n- point\n  - retrait\n\t- tab", { { "Un", { "- point", "  - retrait", "\t- tab" } } } },
        { "blank and white lines never give a line", "## Un\n\n   \n\t \nA\n\n", { { "Un", { "A" } } } },
        { "Windows line ends", "## Un\r\nA\r\n\r\n- b\r\n", { { "Un", { "A", "- b" } } } },
        { "an empty section still counts", "## Vide\n## Plein\nA", { { "Vide", {} }, { "Plein", { "A" } } } },
        { "no heading at all", "Rien.\n- point", {} },
        { "nothing", "", {} },
    };
    for (const auto& test : cases)
        EXPECT_EQ(parseLegalSections(test.text), test.sections) << test.name;
}

// The tag picks the file: "en" alone or with a region counts as English, whether a hyphen or an
// underscore joins them. An empty tag goes the French way, like "de".
TEST(LegalSectionsTest, englishLocalisationsReadTheEnglishTextAndEverythingElseTheFrenchOne)
{
    // Both files are written to a folder of the test's own and that folder is passed to the
    // loader, so the result does not depend on the program's real text.
    test::TemporaryFolder folder;
    ASSERT_TRUE(writeAtomically("## Bref\nTexte.\n", folder.file("Legal.md")));
    ASSERT_TRUE(writeAtomically("## Short\nText.\n", folder.file("Legal-en.md")));
    const std::vector<LegalSection> french { { "Bref", { "Texte." } } };
    const std::vector<LegalSection> english { { "Short", { "Text." } } };
    struct Case {
        const char* localization;
        bool isEnglish;
    };
    for (const auto& test : { Case { "en", true }, Case { "en-GB", true }, Case { "en_US", true }, Case { "fr", false }, Case { "de", false },
             Case { "", false } })
        EXPECT_EQ(loadLegalSections(test.localization, folder.path()), test.isEnglish ? english : french) << test.localization;

    // Without an English file, the French text.
    g_remove(folder.file("Legal-en.md").c_str());
    EXPECT_EQ(loadLegalSections("en-GB", folder.path()), french);
    // Neither file, or a file that is not UTF-8: nothing, and no error.
    ASSERT_TRUE(writeAtomically("## Mal\n\xff\xfe\n", folder.file("Legal.md")));
    // The bytes FF and FE cannot occur in UTF-8. The heading "## Mal" before them is valid, yet it
    // must not come through: one bad byte rejects the whole text.
    EXPECT_TRUE(loadLegalSections("fr", folder.path()).empty());
    g_remove(folder.file("Legal.md").c_str());
    EXPECT_TRUE(loadLegalSections("fr", folder.path()).empty());
}

TEST(LegalSectionsTest, theProgramsFrenchTextIsReadByDefault)
{
    auto sections = loadLegalSections("fr");
    // This has to be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.front().title, "En bref");
}

TEST(LegalSectionsTest, aLineShowsBoldRunsAndEverythingElseAsTyped)
{
    EXPECT_EQ(legalLineMarkup("**Aucun compte** : rien"), "<b>Aucun compte</b> : rien");
    EXPECT_EQ(legalLineMarkup("*italique* et [lien](https://x)"), "*italique* et [lien](https://x)");
    // The last "**" has no partner, so it stays as typed. The "<" and "&" must be escaped because
    // the result is markup, where they would be read as syntax.
    EXPECT_EQ(legalLineMarkup("a < b & c **"), "a &lt; b &amp; c **");
    // The flag says whether the line is a bullet, and a bullet loses its "- ". An indented dash or
    // one without a space after it gives false and the text untouched.
    EXPECT_EQ(LegalSettings::lineOf("- point"), (LegalSettings::Line { true, "point" }));
    EXPECT_EQ(LegalSettings::lineOf("  - retrait"), (LegalSettings::Line { false, "  - retrait" }));
    EXPECT_EQ(LegalSettings::lineOf("-collé"), (LegalSettings::Line { false, "-collé" }));
}

TEST(LegalSettingsTest, thePaneShowsTheReportCardTheTilesAndOneCardPerSection)
{
    test::ensureToolkit();
    int reports = 0;
    int journals = 0;
    // The card is made here and handed to the pane, so the test can click its buttons and count
    // the calls to the two callbacks.
    auto* card = Gtk::make_managed<ProblemReportCard>([&] { ++reports; }, [&] { ++journals; });
    auto* pane = Gtk::make_managed<LegalSettings>(std::vector<LegalSection> { { "Vos données", { "Tout reste ici.", "- un point", "  - en retrait" } },
                                                      { "Vide", {} } },
        card);
    // The scroller lets the pane be taller than the 800 given to the window.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*pane);
    test::ShownWidget shown(*scroller, 660, 800);

    auto tiles = test::descendants<BigStat>(*pane);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0]->value(), "0");
    EXPECT_EQ(std::string(tiles[0]->captionLabel().get_text()), "donnée collectée");
    EXPECT_EQ(tiles[2]->value(), "100 %");
    EXPECT_EQ(std::string(tiles[2]->captionLabel().get_text()), "sur votre ordinateur");

    // "Vide" has no lines and still gets its card, hence two.
    ASSERT_EQ(pane->sectionCards().size(), 2u);
    auto& data = *pane->sectionCards()[0];
    // The heading is shown in capitals, accents included: "Vos données" becomes "VOS DONNÉES".
    EXPECT_EQ(std::string(data.titleLabel().get_text()), "VOS DONNÉES");
    EXPECT_NE(test::findLabel(data, "un point"), nullptr);
    EXPECT_NE(test::findLabel(data, "  - en retrait"), nullptr);
    // The bullet sign of "- un point" is a label of its own. "  - en retrait" is not a bullet for
    // lineOf, so it adds one label, which gives five in total.
    EXPECT_EQ(test::descendants<Gtk::Label>(data).size(), 1u + 3u + 1u) << "heading, three lines, one bullet";
    EXPECT_TRUE(static_cast<Gtk::Label*>(test::findLabel(data, "Tout reste ici."))->get_selectable());

    ASSERT_TRUE(test::input::click(card->writeButton()));
    ASSERT_TRUE(test::runUntil([&] { return reports == 1; }, 5));
    ASSERT_TRUE(test::input::click(card->showJournalButton()));
    ASSERT_TRUE(test::runUntil([&] { return journals == 1; }, 5));
}

TEST(LegalSettingsTest, withoutALegalTextThePaneShowsTheCardAndTheTilesOnly)
{
    test::ensureToolkit();
    auto* pane = Gtk::make_managed<LegalSettings>(std::vector<LegalSection> {});
    test::ShownWidget shown(*pane, 660, 500);
    EXPECT_TRUE(pane->sectionCards().empty());
    // No report card is passed in this time, yet the pane must still hold one card.
    EXPECT_EQ(test::descendants<SettingsCard>(*pane).size(), 1u);
    EXPECT_EQ(test::descendants<BigStat>(*pane).size(), 3u);
}

}
}
