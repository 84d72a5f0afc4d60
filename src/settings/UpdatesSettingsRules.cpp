/*
 * Turns an updater state, the release on offer and the dates of checks into what the pane draws:
 * texts, colours, the one action and the menu entries. Nothing here changes the updater or keeps a
 * state; the only lasting data are constant tables built on first use and returned by reference.
 * The status functions each switch on the same state value, so a new state has to be placed in
 * each of them. Whether a release counts as a security fix is settled in one place, which the
 * titles share, while the history lines go through the same kind rule to pick their table entry.
 */
#include "settings/UpdatesSettingsRules.h"

#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "updates/UpdatePresentation.h"

#include <algorithm>

namespace vantrel::UpdatesSettingsRules {

using Case = UpdateState::Case;

UpdateKind effectiveKind(const std::optional<UpdateInfo>& release)
{
    // The same rule as every other update view's.
    return displayKind(release);
}

bool isSecurityFix(const std::optional<UpdateInfo>& release)
{
    // An empty release is ruled out first, so it is not a security fix whatever kind displayKind
    // gives it.
    return release && effectiveKind(release) == UpdateKind::security;
}

const KindLine& kindLine(UpdateKind kind)
{
    // The three entries are static because callers receive a reference, which must outlive the
    // call. Name, tag and description stay raw French here; historySubtitle shows the pattern,
    // passing the name through L() when it draws.
    static const KindLine feature { UpdateKind::feature, "Fonctionnalités", "Facultatives",
        "Un badge discret en bas à gauche. Vous installez quand vous voulez.", "ill-fusee", "#EB6371" };
    static const KindLine design { UpdateKind::design, "Design", "Facultatives",
        "Nouveaux visuels et animations, au même rythme que les fonctionnalités.", "ill-art", "#8A5CF5" };
    static const KindLine security { UpdateKind::security, "Sécurité", "Prioritaires",
        "Correctif mineur : posé en silence à la fermeture. Correctif important : redémarrage sous 60 secondes, onglets conservés.",
        "ill-zen", "#1F9A6A" };
    switch (kind) {
    case UpdateKind::feature:
        return feature;
    case UpdateKind::design:
        return design;
    case UpdateKind::security:
        return security;
    }
    // Reached only by a value the switch does not list; the function returns a reference, so it
    // needs some entry to fall back on.
    return feature;
}

const std::vector<UpdateKind>& kindOrder()
{
    static const std::vector<UpdateKind> order { UpdateKind::feature, UpdateKind::design, UpdateKind::security };
    return order;
}

std::string statusTitle(const UpdateState& state, const std::optional<UpdateInfo>& release)
{
    // The release matters in two states only, available and ready, where a security fix gets its
    // own wording. Idle reads the same as up to date, so no check needs to have run for that
    // title.
    switch (state.value) {
    case Case::idle:
    case Case::upToDate:
        return L("Vantrel est à jour");
    case Case::checking:
        return L("Vérification…");
    case Case::available:
        return isSecurityFix(release) ? L("Correctif de sécurité disponible") : L("Nouvelle version disponible");
    case Case::downloading:
        return L("Téléchargement…");
    case Case::installing:
        return L("Vérification de l'archive…");
    case Case::ready:
        return isSecurityFix(release) ? L("Correctif prêt") : L("Prête à être installée");
    case Case::failed:
        return L("Mise à jour bloquée");
    }
    return L("Vantrel est à jour");
}

std::string statusDetail(const UpdateState& state, const std::optional<UpdateInfo>& release, const std::string& appVersion,
    const std::optional<Date>& lastCheck, Date now)
{
    switch (state.value) {
    case Case::idle:
    case Case::upToDate: {
        std::string detail = formatL("Version %@", { appVersion });
        // Before any check there is no date to tell, so the line stops after the version: "Version
        // 2.1" alone for a running version 2.1.
        if (lastCheck)
            detail += " · " + formatL("vérifié %@", { relativeDate(*lastCheck, now) });
        return detail;
    }
    case Case::checking:
        return L("On demande à GitHub s'il y a du nouveau.");
    case Case::available:
    case Case::downloading:
    case Case::installing:
        // The offered version fills the first %@ and the running one the second. Without a release
        // an empty string still takes the first place, so the running version cannot slide into
        // it.
        return formatL("Vantrel %@ · vous avez la %@", { release ? release->version : std::string(), appVersion });
    case Case::ready:
        return L("Elle se pose quand vous fermez Vantrel, ou tout de suite avec « Redémarrer ».");
    case Case::failed:
        // The updater's own French message, as it is.
        return state.message;
    }
    return {};
}

StatusAction statusAction(const UpdateState& state)
{
    // A failure offers the same action as an idle updater: the way out of it is a new check, not a
    // second download.
    switch (state.value) {
    case Case::checking:
    case Case::downloading:
    case Case::installing:
        return StatusAction::spinner;
    case Case::available:
        return StatusAction::download;
    case Case::ready:
        return StatusAction::restart;
    case Case::idle:
    case Case::upToDate:
    case Case::failed:
        return StatusAction::check;
    }
    return StatusAction::check;
}

std::string actionLabel(StatusAction action)
{
    switch (action) {
    case StatusAction::spinner:
        return {};
    case StatusAction::download:
        return L("Télécharger");
    case StatusAction::restart:
        return L("Redémarrer");
    case StatusAction::check:
        return L("Rechercher");
    }
    return {};
}

DotLook dotLook(const UpdateState& state)
{
    switch (state.value) {
    case Case::idle:
    case Case::upToDate:
        return { "#34C759", "checkmark" };
    case Case::checking:
    case Case::available:
    case Case::downloading:
    case Case::installing:
        return { "#4060CD", "arrow.down" };
    case Case::ready:
        return { "#EB6371", "arrow.clockwise" };
    case Case::failed:
        return { "#FF9500", "exclamationmark" };
    }
    return { "#34C759", "checkmark" };
}

bool showsProgress(const UpdateState& state)
{
    // Installing keeps the bar that downloading showed, so it does not vanish between the two
    // steps.
    return state.is(Case::downloading) || state.is(Case::installing);
}

double shownProgress(double progress)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also gets
    // the minimum; a plain "less than" test would let it through to std::min and out again. So
    // 0.01 and NaN give 0.04, 0.5 stays 0.5 and 1.2 becomes 1.0.
    if (!(progress >= 0.04))
        return 0.04;
    return std::min(progress, 1.0);
}

bool showsRelease(const UpdateState& state, const std::optional<UpdateInfo>& release)
{
    // A release still held while checking or after a failure stays on screen; only the two resting
    // states hide it.
    return release && !state.is(Case::idle) && !state.is(Case::upToDate);
}

std::optional<std::string> nextCheckDetail(const std::optional<Date>& nextCheck, Date now)
{
    if (!nextCheck)
        return std::nullopt;
    return formatL("Prochaine vérification %@.", { relativeDate(*nextCheck, now) });
}

const std::vector<IntervalChoice>& intervalChoices()
{
    static const std::vector<IntervalChoice> choices {
        { "Toutes les heures", 1 },
        { "Toutes les 3 heures", 3 },
        { "Toutes les 6 heures", 6 },
        { "Une fois par jour", 24 },
    };
    return choices;
}

std::optional<size_t> intervalChoiceIndex(int64_t hours)
{
    // The index is the position in intervalChoices(), so reordering that table moves the result
    // too. With the present table 6 hours gives 2, and 12 hours gives none rather than the nearest
    // option.
    const auto& choices = intervalChoices();
    for (size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].hours == hours)
            return index;
    }
    return std::nullopt;
}

std::string historyTitle(const UpdateInfo& release)
{
    if (release.title)
        return *release.title;
    return "Vantrel " + release.version;
}

std::string historySubtitle(const UpdateInfo& release)
{
    // The release converts to a temporary optional here, so a past version follows the same kind
    // rule as the one on offer.
    return std::string(L(kindLine(effectiveKind(release)).name)) + " · " + release.version;
}

bool isInstalledVersion(const UpdateInfo& release, const std::string& appVersion)
{
    // Compares the exact text, not the numbers: "2.1" and "2.1.0" are different versions here.
    return release.version == appVersion;
}

std::string footerText(bool verifiesDigestAndSignature)
{
    if (verifiesDigestAndSignature)
        return L("Les mises à jour viennent uniquement de Tessaly Labs, sur GitHub, et chaque archive est vérifiée (empreinte SHA-256 et signature) avant d'être posée.");
    // A build that pins no signing key refuses every archive: it cannot
    // promise a verification it never makes.
    return L("Les mises à jour viennent uniquement de Tessaly Labs, sur GitHub. Sans clé de signature, cette version n'en installe aucune.");
}

}
