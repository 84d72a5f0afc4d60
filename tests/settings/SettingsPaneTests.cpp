/*
 * Checks the fixed data behind the settings panes and the header that displays it. Raw values,
 * titles, subtitles, symbols and badge measures are read through plain functions, so those tests
 * need no toolkit. The header test does: it sets up GTK, shows a PaneHero in a real window and
 * then switches its pane while it is on screen.
 */
#include "SettingsTestSupport.h"

#include "settings/PaneHero.h"
#include "settings/PaneIcon.h"
#include "settings/SettingsPane.h"

#include <gtkmm/label.h>

namespace vantrel {
namespace {

TEST(SettingsPaneTest, aPaneIsMadeOnlyFromItsExactRawValue)
{
    // Near misses must give nullopt, not the closest pane: "import" is not taken as a prefix of
    // "importer", and neither case nor surrounding spaces are forgiven.
    struct Case {
        const char* raw;
        std::optional<SettingsPane> pane;
    };
    const Case cases[] = {
        { "passwords", SettingsPane::passwords },
        { "general", SettingsPane::general },
        { "importer", SettingsPane::importer },
        { "ai", SettingsPane::ai },
        { "password", std::nullopt },
        { "Passwords", std::nullopt },
        { "", std::nullopt },
        { " general", std::nullopt },
        { "general ", std::nullopt },
        { "import", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(settingsPaneFromRawValue(testCase.raw), testCase.pane) << '"' << testCase.raw << '"';
    // The round trip covers the panes the table leaves out.
    for (SettingsPane pane : allSettingsPanes)
        EXPECT_EQ(settingsPaneFromRawValue(rawValue(pane)), pane) << rawValue(pane);
}

TEST(SettingsPaneTest, theElevenPanesComeInListOrderWithTheirTitles)
{
    std::vector<std::string> titles;
    for (SettingsPane pane : allSettingsPanes)
        titles.push_back(paneTitle(pane));
    // Comparing whole vectors pins order and count together, so a pane added to or moved within
    // allSettingsPanes fails here until this list follows.
    EXPECT_EQ(titles, (std::vector<std::string> { "Général", "Apparence", "Importer", "Extensions", "Bouclier", "Mots de passe", "Narvés",
                          "Vantrel Cinéma", "Mises à jour", "Raccourcis", "Légal" }));
    EXPECT_EQ(paneSubtitle(SettingsPane::general), "Recherche, onglets, mémoire et comportement de Vantrel.");
    EXPECT_EQ(paneSymbol(SettingsPane::shield), "shield.lefthalf.filled");
    // No subtitle names another platform or keeps the elided "d'Vantrel".
    for (SettingsPane pane : allSettingsPanes) {
        EXPECT_EQ(paneSubtitle(pane).find("Mac"), std::string::npos) << rawValue(pane);
        EXPECT_EQ(paneSubtitle(pane).find("d'Vantrel"), std::string::npos) << rawValue(pane);
    }
}

TEST(SettingsPaneTest, badgesScaleTheirCornerAndSymbolWithTheirSize)
{
    // The corner is 0.26 of the size (22 * 0.26 = 5.72) and the symbol is half of it (54 / 2 =
    // 27).
    EXPECT_DOUBLE_EQ(PaneIcon::cornerRadius(22), 5.72);
    EXPECT_DOUBLE_EQ(PaneIcon::symbolSize(22), 11);
    EXPECT_DOUBLE_EQ(PaneIcon::cornerRadius(54), 14.04);
    EXPECT_DOUBLE_EQ(PaneIcon::symbolSize(54), 27);
    PaneColors tv = paneColors(SettingsPane::tv);
    EXPECT_EQ(tv.light.hexString(), "#FF9A6B");
    EXPECT_EQ(tv.dark.hexString(), "#5B2A86");
}

TEST(SettingsPaneTest, theHeaderShowsItsPaneAndFollowsANewOneInPlace)
{
    test::ensureToolkit();
    auto* hero = Gtk::make_managed<PaneHero>(SettingsPane::general);
    test::ShownWidget shown(*hero);
    EXPECT_EQ(std::string(hero->titleLabel().get_text()), "Général");
    EXPECT_EQ(std::string(hero->subtitleLabel().get_text()), "Recherche, onglets, mémoire et comportement de Vantrel.");
    EXPECT_EQ(hero->icon().pane(), SettingsPane::general);
    EXPECT_EQ(hero->icon().size(), 54);

    // The address is kept so that the comparison after setPane can tell an updated label from a
    // rebuilt one showing the right text.
    Gtk::Label* title = &hero->titleLabel();
    hero->setPane(SettingsPane::tv);
    EXPECT_EQ(&hero->titleLabel(), title);
    EXPECT_EQ(std::string(hero->titleLabel().get_text()), "Vantrel Cinéma");
    EXPECT_EQ(hero->icon().pane(), SettingsPane::tv);
    // The subtitle wraps rather than widening the pane.
    EXPECT_TRUE(hero->subtitleLabel().get_wrap());
}

}
}
