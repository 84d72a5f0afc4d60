/*
 * Pins down the pure rules that turn a release and an updater state into what the user sees: the
 * kind with its look, the highlight list and the texts of the badge. No updater, server or folder
 * is needed, since the tested functions work from the values passed in. Most checks are tables
 * whose rows run through one loop, so a new rule usually means a new row.
 */
#include "updates/UpdatePresentation.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

// Neither kind nor critical is set, so a plain sample counts as a feature until a test says
// otherwise.
UpdateInfo sampleRecord(const std::string& version = "2.0")
{
    UpdateInfo info;
    info.version = version;
    info.url = *Url::parse("https://localhost/downloads/Vantrel.zip");
    info.sha256 = std::string(64, 'a');
    return info;
}

TEST(UpdatePresentation, theDisplayKindFollowsTheKindThenCriticalAndAgreesWithSecurity)
{
    struct Case {
        std::optional<UpdateKind> kind;
        std::optional<bool> critical;
        UpdateKind shown;
    };
    // A kind that is present decides alone: design stays design even when critical is true. The
    // critical flag matters only without a kind, where true gives security and false or nothing
    // gives feature.
    const Case cases[] {
        { UpdateKind::design, true, UpdateKind::design },
        { UpdateKind::feature, true, UpdateKind::feature },
        { UpdateKind::security, false, UpdateKind::security },
        { std::nullopt, true, UpdateKind::security },
        { std::nullopt, false, UpdateKind::feature },
        { std::nullopt, std::nullopt, UpdateKind::feature },
    };
    for (const auto& item : cases) {
        auto record = sampleRecord();
        record.kind = item.kind;
        record.critical = item.critical;
        EXPECT_EQ(displayKind(record), item.shown);
        // Both functions read the same two fields and must agree, or a release could look like a
        // feature while being handled as a security fix.
        EXPECT_EQ(record.isSecurity(), item.shown == UpdateKind::security);
    }
    // With no release at all the display falls back to the feature look.
    EXPECT_EQ(displayKind(std::nullopt), UpdateKind::feature);
}

TEST(UpdatePresentation, eachKindHasItsColourSymbolLabelAndPicture)
{
    struct Case {
        UpdateKind kind;
        std::string accent, symbol, label, illustration;
    };
    const Case cases[] {
        { UpdateKind::feature, "#EB6371", "sparkles", "Fonctionnalités", "ill-fusee" },
        { UpdateKind::design, "#8A5CF5", "paintpalette.fill", "Design", "ill-art" },
        { UpdateKind::security, "#1F9A6A", "lock.shield.fill", "Sécurité", "ill-zen" },
    };
    for (const auto& item : cases) {
        const auto& look = kindPresentation(item.kind);
        EXPECT_EQ(look.accent, item.accent);
        EXPECT_EQ(look.symbol, item.symbol);
        EXPECT_EQ(look.label, item.label);
        EXPECT_EQ(look.illustration, item.illustration);
    }
}

TEST(UpdatePresentation, highlightListsKeepFiveOrSixLinesCyclingEightPicturesSeventyMillisecondsApart)
{
    // The flag raises the limit from five lines to six. Seven lines are cut to 5 or 6, while a
    // list of three is shown whole.
    EXPECT_EQ(UpdateHighlightRules::shownCount(7, false), 5u);
    EXPECT_EQ(UpdateHighlightRules::shownCount(7, true), 6u);
    EXPECT_EQ(UpdateHighlightRules::shownCount(3, true), 3u);
    EXPECT_EQ(UpdateHighlightRules::shownCount(0, false), 0u);
    EXPECT_STREQ(UpdateHighlightRules::illustration(0), "ill-fusee");
    // Index 7 is the last of the eight pictures. Index 9 wraps round to 9 - 8 = 1, the second one.
    EXPECT_STREQ(UpdateHighlightRules::illustration(7), "ill-palmier");
    EXPECT_STREQ(UpdateHighlightRules::illustration(9), "ill-idee");
    EXPECT_NEAR(UpdateHighlightRules::entranceDelay(0), 0.2, 1e-9);
    EXPECT_NEAR(UpdateHighlightRules::entranceDelay(2), 0.34, 1e-9);
}

TEST(UpdatePresentation, badgeTextsFollowTheStateAndTheOffer)
{
    auto feature = sampleRecord("2.1");
    auto security = sampleRecord("2.1.1");
    // Critical without a kind is enough to make this a security release.
    security.critical = true;
    struct Case {
        UpdateState state;
        std::optional<UpdateInfo> info;
        std::string title, subtitle;
    };
    // The version shows until the release is ready or has failed; then the subtitle says what
    // comes next. Without an offer the version part is empty, which leaves the space after the
    // name. Only the ready title tells a security release apart.
    const Case cases[] {
        { UpdateState::idle(), std::nullopt, "Mise à jour", "Vantrel " },
        { UpdateState::checking(), feature, "Mise à jour", "Vantrel 2.1" },
        { UpdateState::upToDate(), feature, "Mise à jour", "Vantrel 2.1" },
        { UpdateState::available(), feature, "Mise à jour", "Vantrel 2.1" },
        { UpdateState::downloading(), feature, "Téléchargement…", "Vantrel 2.1" },
        { UpdateState::installing(), feature, "Vérification…", "Vantrel 2.1" },
        { UpdateState::ready(), feature, "Mise à jour prête", "s'installe à la fermeture" },
        { UpdateState::ready(), security, "Correctif prêt", "s'installe à la fermeture" },
        { UpdateState::ready(), std::nullopt, "Mise à jour prête", "s'installe à la fermeture" },
        { UpdateState::failed("Archive abîmée."), feature, "Mise à jour bloquée", "Voir le détail" },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(UpdateBadgeTexts::title(item.state, item.info), item.title);
        EXPECT_EQ(UpdateBadgeTexts::subtitle(item.state, item.info), item.subtitle);
    }
    // A security release cannot be put aside; a feature, or no offer at all, can.
    EXPECT_FALSE(UpdateBadgeTexts::canPutAside(security));
    EXPECT_TRUE(UpdateBadgeTexts::canPutAside(feature));
    EXPECT_TRUE(UpdateBadgeTexts::canPutAside(std::nullopt));
    EXPECT_EQ(UpdateBadgeTexts::primaryAction(UpdateState::ready()), "Redémarrer");
    EXPECT_EQ(UpdateBadgeTexts::primaryAction(UpdateState::failed("x")), "Installer");
}

}
}
