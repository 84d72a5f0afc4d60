/*
 * Holds what the settings window shows for each pane in one constant table and answers lookups
 * from it. Going from a pane to its facts uses the enumerator's number as the row index, while
 * going from a raw name to a pane searches the rows. A compile-time check keeps the rows in list
 * order, which the indexing relies on. Titles and subtitles are localised and colours parsed at
 * each call, so the table itself holds only literals.
 */
#include "settings/SettingsPane.h"

#include "platform/Localize.h"

namespace vantrel {

namespace {

struct PaneFacts {
    SettingsPane pane;
    const char* raw;
    const char* title;
    const char* subtitle;
    const char* symbol;
    const char* light;
    const char* dark;
};

// Each pane's title, subtitle, symbol and the two tints of its icon.
constexpr std::array<PaneFacts, 11> facts { {
    { SettingsPane::general, "general", "Général", "Recherche, onglets, mémoire et comportement de Vantrel.", "gearshape.fill", "#4A55B8", "#2B3577" },
    { SettingsPane::appearance, "appearance", "Apparence", "Le verre, ses couleurs et la page de départ.", "paintpalette.fill", "#FFB3A0", "#E8457A" },
    { SettingsPane::importer, "importer", "Importer",
        "Vos signets, votre historique et vos mots de passe, depuis vos anciens navigateurs. Tout se fait sur cet ordinateur.",
        "square.and.arrow.down.fill", "#8AF2EA", "#1C8FA6" },
    { SettingsPane::extensions, "extensions", "Extensions", "Vos extensions Chrome préférées, dans Vantrel.", "puzzlepiece.extension.fill", "#D7C9FF",
        "#6E52F5" },
    { SettingsPane::shield, "shield", "Bouclier", "Le bloqueur maison de Vantrel : pubs, traqueurs, cookies.", "shield.lefthalf.filled", "#7BD9A0",
        "#1F7A5A" },
    { SettingsPane::passwords, "passwords", "Mots de passe", "Vos identifiants, dans le Trousseau de cet ordinateur uniquement.", "key.fill", "#FFE3A0",
        "#FF8A3C" },
    { SettingsPane::ai, "ai", "Narvés", "Des agents IA qui tournent sur votre ordinateur, sans rien envoyer.", "sparkles", "#FFC36B", "#EB6371" },
    { SettingsPane::tv, "tv", "Vantrel Cinéma", "Transformez n'importe quelle télé en Vantrel Cinéma.", "film.fill", "#FF9A6B", "#5B2A86" },
    { SettingsPane::updates, "updates", "Mises à jour", "Vantrel se tient à jour, en toute sécurité.", "arrow.down.circle.fill", "#7DF0E8", "#2C6FD6" },
    { SettingsPane::shortcuts, "shortcuts", "Raccourcis", "Tout Vantrel au bout des doigts.", "command", "#C7D3E0", "#46607E" },
    { SettingsPane::legal, "legal", "Légal", "Zéro télémétrie. Vos données restent sur votre ordinateur.", "doc.text.fill", "#E2C496", "#8C6B45" },
} };

// Compares the rows with allSettingsPanes, not with the enumerators' numbers, so that list must
// itself follow the enum. A new pane needs an enumerator, an entry there and a row here at the
// same position, with both array sizes raised.
constexpr bool inEnumerationOrder()
{
    for (size_t index = 0; index < facts.size(); ++index) {
        if (facts[index].pane != allSettingsPanes[index])
            return false;
    }
    return true;
}
static_assert(inEnumerationOrder(), "the facts are looked up by the pane's position");

const PaneFacts& factsOf(SettingsPane pane)
{
    // The enumerators count from 0 without gaps, so ai, the seventh, has the value 6 and reads
    // facts[6]. There is no range check: the pane must be one of the declared enumerators.
    return facts[static_cast<size_t>(pane)];
}

}

std::string_view rawValue(SettingsPane pane)
{
    // The view points at a string literal, so it stays valid for the whole run.
    return factsOf(pane).raw;
}

std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw)
{
    for (const auto& entry : facts) {
        // Compares the characters, not the pointers, and needs the whole name: "tv" matches, "TV"
        // and an empty text give no pane.
        if (raw == entry.raw)
            return entry.pane;
    }
    return std::nullopt;
}

std::string paneTitle(SettingsPane pane)
{
    return L(factsOf(pane).title);
}

std::string paneSubtitle(SettingsPane pane)
{
    return L(factsOf(pane).subtitle);
}

std::string_view paneSymbol(SettingsPane pane)
{
    return factsOf(pane).symbol;
}

PaneColors paneColors(SettingsPane pane)
{
    return { Color::fromHex(factsOf(pane).light), Color::fromHex(factsOf(pane).dark) };
}

}
