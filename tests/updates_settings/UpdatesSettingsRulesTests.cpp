// What the updates pane shows for each state of the updater and each kind of
// release, read from its rules without a window.
#include "settings/UpdatesSettingsRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

namespace Rules = UpdatesSettingsRules;
using Case = UpdateState::Case;

// By default both the kind and the critical flag stay unset, the case where the rules must fall
// back. The URL is dereferenced unchecked, so it has to parse, and the 64 characters match the
// length of a SHA-256 written in hexadecimal.
UpdateInfo release(std::optional<UpdateKind> kind = std::nullopt, std::optional<bool> critical = std::nullopt, std::string version = "2.0")
{
    UpdateInfo info;
    info.version = std::move(version);
    info.url = *Url::parse("https://localhost/downloads/Vantrel.zip");
    info.sha256 = std::string(64, 'a');
    info.kind = kind;
    info.critical = critical;
    return info;
}

// A fixed "now" passed to the rules, so that wording such as "il y a 5 minutes" does not depend on
// when the tests run.
const Date reference = dateFromSecondsSince1970(1'800'000'000);

TEST(UpdatesSettingsRules, theEffectiveKindComesFromTheKindThenTheCriticalFlag)
{
    struct Case {
        const char* name;
        std::optional<UpdateInfo> release;
        UpdateKind expected;
    };
    // A stated kind wins over the flag in both directions: design with critical stays design, and
    // security with critical false stays security. The flag decides only when the kind is absent,
    // and then only true changes the result from the default, feature.
    const Case cases[] {
        { "no release", std::nullopt, UpdateKind::feature },
        { "neither kind nor flag", release(), UpdateKind::feature },
        { "critical, no kind", release(std::nullopt, true), UpdateKind::security },
        { "not critical, no kind", release(std::nullopt, false), UpdateKind::feature },
        { "design and critical", release(UpdateKind::design, true), UpdateKind::design },
        { "feature and critical", release(UpdateKind::feature, true), UpdateKind::feature },
        { "security, not critical", release(UpdateKind::security, false), UpdateKind::security },
        { "design", release(UpdateKind::design), UpdateKind::design },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::effectiveKind(c.release), c.expected) << c.name;
        // The security question must follow the effective kind, not the raw flag: "design and
        // critical" is not a security fix although its flag is true.
        EXPECT_EQ(Rules::isSecurityFix(c.release), c.expected == UpdateKind::security) << c.name;
    }
}

TEST(UpdatesSettingsRules, eachKindHasItsNamePictureColourTagAndDescription)
{
    // Vector equality checks the order as well as the content, so moving a kind in the list fails
    // here.
    ASSERT_EQ(Rules::kindOrder(), (std::vector<UpdateKind> { UpdateKind::feature, UpdateKind::design, UpdateKind::security }));
    struct Expected {
        UpdateKind kind;
        std::string name, illustration, colour, tag;
    };
    const Expected table[] {
        { UpdateKind::feature, "Fonctionnalités", "ill-fusee", "#EB6371", "Facultatives" },
        { UpdateKind::design, "Design", "ill-art", "#8A5CF5", "Facultatives" },
        { UpdateKind::security, "Sécurité", "ill-zen", "#1F9A6A", "Prioritaires" },
    };
    for (const auto& row : table) {
        const auto& line = Rules::kindLine(row.kind);
        EXPECT_EQ(line.kind, row.kind);
        EXPECT_EQ(line.name, row.name);
        EXPECT_EQ(line.illustration, row.illustration);
        EXPECT_EQ(line.colour, row.colour);
        EXPECT_EQ(line.tag, row.tag);
        // Only the presence of a description is required, so its wording can change without
        // touching this test.
        EXPECT_FALSE(std::string(line.description).empty());
    }
}

TEST(UpdatesSettingsRules, theStatusLineOfEveryState)
{
    const std::optional<UpdateInfo> feature = release();
    // No kind is given here, so the "Correctif" titles below can only come from the critical flag.
    const std::optional<UpdateInfo> security = release(std::nullopt, true, "2.0.1");
    struct Row {
        UpdateState state;
        std::optional<UpdateInfo> release;
        std::string title;
        std::string detail;
        Rules::StatusAction action;
        std::string colour;
        std::string symbol;
    };
    const std::string readyDetail = "Elle se pose quand vous fermez Vantrel, ou tout de suite avec « Redémarrer ».";
    // Idle and up to date give the same line, even when a release is known. Available and ready
    // change their title for a security release, while downloading and installing have one title
    // each in this table. With no release the version's place stays empty, which leaves two spaces
    // before the dot. A failure shows its own message as the detail and offers a new check.
    const Row table[] {
        { UpdateState::idle(), std::nullopt, "Vantrel est à jour", "Version 1.0", Rules::StatusAction::check, "#34C759", "checkmark" },
        { UpdateState::upToDate(), feature, "Vantrel est à jour", "Version 1.0", Rules::StatusAction::check, "#34C759", "checkmark" },
        { UpdateState::checking(), std::nullopt, "Vérification…", "On demande à GitHub s'il y a du nouveau.", Rules::StatusAction::spinner, "#4060CD", "arrow.down" },
        { UpdateState::available(), feature, "Nouvelle version disponible", "Vantrel 2.0 · vous avez la 1.0", Rules::StatusAction::download, "#4060CD", "arrow.down" },
        { UpdateState::available(), security, "Correctif de sécurité disponible", "Vantrel 2.0.1 · vous avez la 1.0", Rules::StatusAction::download, "#4060CD", "arrow.down" },
        { UpdateState::available(), std::nullopt, "Nouvelle version disponible", "Vantrel  · vous avez la 1.0", Rules::StatusAction::download, "#4060CD", "arrow.down" },
        { UpdateState::downloading(), feature, "Téléchargement…", "Vantrel 2.0 · vous avez la 1.0", Rules::StatusAction::spinner, "#4060CD", "arrow.down" },
        { UpdateState::installing(), security, "Vérification de l'archive…", "Vantrel 2.0.1 · vous avez la 1.0", Rules::StatusAction::spinner, "#4060CD", "arrow.down" },
        { UpdateState::ready(), feature, "Prête à être installée", readyDetail, Rules::StatusAction::restart, "#EB6371", "arrow.clockwise" },
        { UpdateState::ready(), security, "Correctif prêt", readyDetail, Rules::StatusAction::restart, "#EB6371", "arrow.clockwise" },
        { UpdateState::failed("Archive de mise à jour invalide : refusée."), feature, "Mise à jour bloquée", "Archive de mise à jour invalide : refusée.",
            Rules::StatusAction::check, "#FF9500", "exclamationmark" },
    };
    for (const auto& row : table) {
        // Titles repeat between rows, so the release's version is added to tell them apart in a
        // failure, as in "Vantrel est à jour / none" and "Vantrel est à jour / 2.0".
        std::string name = row.title + " / " + (row.release ? row.release->version : "none");
        EXPECT_EQ(Rules::statusTitle(row.state, row.release), row.title) << name;
        // Without a last check the up-to-date rows must read just "Version 1.0"; the dated forms
        // have their own test below.
        EXPECT_EQ(Rules::statusDetail(row.state, row.release, "1.0", std::nullopt, reference), row.detail) << name;
        // The action and the dot take the state alone, so a security release cannot change the
        // button or the colour.
        EXPECT_EQ(Rules::statusAction(row.state), row.action) << name;
        EXPECT_EQ(Rules::dotLook(row.state).colour, row.colour) << name;
        EXPECT_EQ(Rules::dotLook(row.state).symbol, row.symbol) << name;
    }
    EXPECT_EQ(Rules::actionLabel(Rules::StatusAction::check), "Rechercher");
    EXPECT_EQ(Rules::actionLabel(Rules::StatusAction::download), "Télécharger");
    EXPECT_EQ(Rules::actionLabel(Rules::StatusAction::restart), "Redémarrer");
    // The spinner stands where a button would be, so it has no label.
    EXPECT_EQ(Rules::actionLabel(Rules::StatusAction::spinner), "");
}

TEST(UpdatesSettingsRules, theUpToDateDetailDatesTheLastCheckOnlyWhenThereIsOne)
{
    auto state = UpdateState::upToDate();
    EXPECT_EQ(Rules::statusDetail(state, std::nullopt, "1.4", std::nullopt, reference), "Version 1.4");
    EXPECT_EQ(Rules::statusDetail(state, std::nullopt, "1.4", reference - std::chrono::minutes(5), reference), "Version 1.4 · vérifié il y a 5 minutes");
    // Idle dates the check just as up to date does. At 26 hours, more than one day and less than
    // two, the text switches from a count to "hier".
    EXPECT_EQ(Rules::statusDetail(UpdateState::idle(), std::nullopt, "1.4", reference - std::chrono::hours(26), reference), "Version 1.4 · vérifié hier");
    // Other states never speak of the last check.
    EXPECT_EQ(Rules::statusDetail(UpdateState::checking(), std::nullopt, "1.4", reference, reference), "On demande à GitHub s'il y a du nouveau.");
}

TEST(UpdatesSettingsRules, progressShowsOnlyWhileDownloadingOrInstallingAndNeverBelowFourPercent)
{
    for (auto state : { UpdateState::idle(), UpdateState::checking(), UpdateState::upToDate(), UpdateState::available(), UpdateState::ready(), UpdateState::failed("x") })
        EXPECT_FALSE(Rules::showsProgress(state)) << static_cast<int>(state.value);
    EXPECT_TRUE(Rules::showsProgress(UpdateState::downloading()));
    EXPECT_TRUE(Rules::showsProgress(UpdateState::installing()));
    // Values are held between 0.04 and 1, so a download at 0 still shows a sliver of bar and 1.5
    // shows a full one. NaN must come out as 0.04: std::clamp alone would hand it back, since
    // comparisons with NaN are false.
    const std::pair<double, double> values[] { { 0, 0.04 }, { 0.03, 0.04 }, { 0.04, 0.04 }, { 0.5, 0.5 }, { 1, 1 }, { 1.5, 1 }, { -1, 0.04 }, { std::nan(""), 0.04 } };
    for (const auto& [progress, shown] : values)
        EXPECT_DOUBLE_EQ(Rules::shownProgress(progress), shown) << progress;
}

TEST(UpdatesSettingsRules, theReleaseBlockNeedsAReleaseAndAStateBeyondUpToDate)
{
    const std::optional<UpdateInfo> offered = release();
    // Both conditions are needed: a fitting state without a release shows nothing, and neither
    // does a release while idle or up to date.
    EXPECT_FALSE(Rules::showsRelease(UpdateState::available(), std::nullopt));
    EXPECT_FALSE(Rules::showsRelease(UpdateState::idle(), offered));
    EXPECT_FALSE(Rules::showsRelease(UpdateState::upToDate(), offered));
    // A new check or a failure keeps a known release on view, so the block does not vanish while
    // the updater is checking.
    for (auto state : { UpdateState::checking(), UpdateState::available(), UpdateState::downloading(), UpdateState::installing(), UpdateState::ready(), UpdateState::failed("x") })
        EXPECT_TRUE(Rules::showsRelease(state, offered)) << static_cast<int>(state.value);
}

TEST(UpdatesSettingsRules, theNextCheckIsDatedFromNowAndAbsentBeforeTheFirstCheck)
{
    // Without a date there is no sentence at all, rather than an empty string.
    EXPECT_EQ(Rules::nextCheckDetail(std::nullopt, reference), std::nullopt);
    EXPECT_EQ(Rules::nextCheckDetail(reference + std::chrono::hours(1), reference), std::optional<std::string>("Prochaine vérification dans 1 heure."));
    // Exactly 24 hours ahead already reads "demain", not "dans 24 heures".
    EXPECT_EQ(Rules::nextCheckDetail(reference + std::chrono::hours(24), reference), std::optional<std::string>("Prochaine vérification demain."));
}

TEST(UpdatesSettingsRules, onlyTheOfferedIntervalsHaveAnOption)
{
    const auto& choices = Rules::intervalChoices();
    // This must stop the test on a mismatch: the loop below runs over the choices but also indexes
    // the four expected rows, so a fifth choice would read past their end.
    ASSERT_EQ(choices.size(), 4u);
    const std::pair<std::string, int64_t> expected[] {
        { "Toutes les heures", 1 }, { "Toutes les 3 heures", 3 }, { "Toutes les 6 heures", 6 }, { "Une fois par jour", 24 }
    };
    for (size_t index = 0; index < choices.size(); ++index) {
        EXPECT_EQ(choices[index].label, expected[index].first);
        EXPECT_EQ(choices[index].hours, expected[index].second);
        // Goes back from the hours to the position, so a stored interval selects the same entry it
        // was chosen from.
        EXPECT_EQ(Rules::intervalChoiceIndex(expected[index].second), std::optional<size_t>(index));
    }
    // An interval that is not offered gives no index instead of the nearest one: 2 lies between 1
    // and 3 but selects neither.
    for (int64_t unexpected : { 0, 2, 12, -1, 48 })
        EXPECT_EQ(Rules::intervalChoiceIndex(unexpected), std::nullopt) << unexpected;
}

TEST(UpdatesSettingsRules, aRecentVersionLine)
{
    // A release with its own title shows that title, and the version then appears only in the
    // subtitle, after the kind's name.
    auto titled = release(UpdateKind::design, std::nullopt, "1.4");
    titled.title = "Les Espaces";
    EXPECT_EQ(Rules::historyTitle(titled), "Les Espaces");
    EXPECT_EQ(Rules::historySubtitle(titled), "Design · 1.4");
    // With no title the line falls back to the program's name and version. With no kind either,
    // the subtitle takes "Sécurité" from the critical flag, by the same fallback as the effective
    // kind.
    auto bare = release(std::nullopt, true, "1.4.1");
    EXPECT_EQ(Rules::historyTitle(bare), "Vantrel 1.4.1");
    EXPECT_EQ(Rules::historySubtitle(bare), "Sécurité · 1.4.1");
    EXPECT_TRUE(Rules::isInstalledVersion(titled, "1.4"));
    EXPECT_FALSE(Rules::isInstalledVersion(bare, "1.4"));
    // Unlike isNewerVersion, which treats "1.2.0" and "1.2" as equal, this compares the text, so
    // "1.4.0" does not mark the 1.4 entry as installed.
    EXPECT_FALSE(Rules::isInstalledVersion(titled, "1.4.0")) << "versions are compared exactly";
}

TEST(UpdatesSettingsRules, theFooterPromisesVerificationOnlyWhenItIsMade)
{
    EXPECT_EQ(Rules::footerText(true),
        "Les mises à jour viennent uniquement de Tessaly Labs, sur GitHub, et chaque archive est vérifiée (empreinte SHA-256 et signature) avant d'être posée.");
    std::string unverified = Rules::footerText(false);
    EXPECT_EQ(unverified.find("SHA-256"), std::string::npos) << unverified;
    EXPECT_EQ(unverified.find("vérifiée"), std::string::npos) << unverified;
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The full stop after GitHub matters: the verified text has a comma there and goes on to
    // promise the check, while this one must end its sentence.
    EXPECT_EQ(unverified.rfind("Les mises à jour viennent uniquement de Tessaly Labs, sur GitHub.", 0), 0u) << unverified;
}

}
}
