/*
 * Maps a release record and the updater's state to the colours, names, delays and texts that the
 * views show. Every function depends on its arguments alone, apart from the text lookup made by
 * L(). Whether a release counts as security is left to UpdateInfo, so badge texts and kinds follow
 * one rule.
 */
#include "updates/UpdatePresentation.h"

#include "platform/Localize.h"

namespace vantrel {

UpdateKind displayKind(const std::optional<UpdateInfo>& info)
{
    if (!info)
        return UpdateKind::feature;
    return info->displayKind();
}

const KindPresentation& kindPresentation(UpdateKind kind)
{
    // Static storage keeps the returned reference valid after the call.
    static const KindPresentation feature { "#EB6371", "sparkles", "Fonctionnalités", "ill-fusee" };
    static const KindPresentation design { "#8A5CF5", "paintpalette.fill", "Design", "ill-art" };
    static const KindPresentation security { "#1F9A6A", "lock.shield.fill", "Sécurité", "ill-zen" };
    switch (kind) {
    case UpdateKind::feature:
        return feature;
    case UpdateKind::design:
        return design;
    case UpdateKind::security:
        return security;
    }
    return feature;
}

namespace UpdateHighlightRules {

size_t shownCount(size_t items, bool large)
{
    size_t limit = large ? 6 : 5;
    // Eight items give 6 lines in the large variant and 5 otherwise; three items give 3 in both.
    return items < limit ? items : limit;
}

const char* illustration(size_t index)
{
    static const char* const pictures[] { "ill-fusee", "ill-idee", "ill-etoile", "ill-coeur", "ill-globe", "ill-soleil", "ill-vague", "ill-palmier" };
    // The divisor must equal the length of the array. Index 9 wraps to 1, "ill-idee".
    return pictures[index % 8];
}

double entranceDelay(size_t index)
{
    return 0.2 + 0.07 * static_cast<double>(index);
}

}

namespace UpdateBadgeTexts {

std::string title(const UpdateState& state, const std::optional<UpdateInfo>& info)
{
    using Case = UpdateState::Case;
    switch (state.value) {
    case Case::idle:
    case Case::checking:
    case Case::upToDate:
    case Case::available:
        return L("Mise à jour");
    case Case::downloading:
        return L("Téléchargement…");
    case Case::installing:
        return L("Vérification…");
    case Case::ready:
        // Without a record the general wording is used.
        return info && info->isSecurity() ? L("Correctif prêt") : L("Mise à jour prête");
    case Case::failed:
        return L("Mise à jour bloquée");
    }
    return L("Mise à jour");
}

std::string subtitle(const UpdateState& state, const std::optional<UpdateInfo>& info)
{
    // These two states replace the version text, so the record matters only in the others.
    if (state.is(UpdateState::Case::failed))
        return L("Voir le détail");
    if (state.is(UpdateState::Case::ready))
        return L("s'installe à la fermeture");
    return "Vantrel " + (info ? info->version : std::string());
}

bool isWorking(const UpdateState& state)
{
    return state.is(UpdateState::Case::downloading) || state.is(UpdateState::Case::installing);
}

bool canPutAside(const std::optional<UpdateInfo>& info)
{
    // With no record the answer is true: only a known security release is held in view.
    return !(info && info->isSecurity());
}

std::string primaryAction(const UpdateState& state)
{
    return state.is(UpdateState::Case::ready) ? L("Redémarrer") : L("Installer");
}

}

}
