/*
 * Holds the pane's fixed tables and the decisions drawn from them, so that the widgets only show
 * results. Texts are mostly returned as French keys that the caller looks up with L;
 * chromeFlagDetail is an exception and returns text already looked up. The tables are
 * function-local statics, built on first use and handed out by reference, and runningLanguage
 * keeps its first answer in the same way.
 */
#include "settings/AppearanceRules.h"

#include "design/ShortcutLabels.h"
#include "platform/Localize.h"
#include "platform/UserLanguages.h"
#include "storage/AppHelpers.h"
#include "storage/SettingsStore.h"

#include <glib.h>

#include <cmath>

namespace vantrel::AppearanceRules {

std::string interfaceLanguageOf(const std::string& code)
{
    // rfind with position 0 tests the prefix only: "en-GB" gives "en", "de-DE" gives "fr".
    return code.rfind("en", 0) == 0 ? "en" : "fr";
}

bool languageNeedsRestart(const std::string& running, const std::string& stored, const std::vector<std::string>& systemLanguages)
{
    std::string current = interfaceLanguageOf(running);
    std::string wanted = stored;
    // Only "system" is reduced to one of the two languages; any other stored value is compared as
    // it stands. With "fr" running, a stored "en" asks for a restart, and so does "system" when
    // the first system language is "en-US".
    if (stored == "system")
        wanted = interfaceLanguageOf(systemLanguages.empty() ? "fr" : systemLanguages.front());
    return current != wanted;
}

std::vector<std::string> systemLanguages()
{
    std::vector<std::string> languages;
    for (const auto& name : userLanguageNames()) {
        std::string language(name);
        if (language == "C" || language == "POSIX")
            continue;
        // Cuts the encoding or modifier: "sr_RS@latin" becomes "sr_RS", then "sr-RS" below. A name
        // with neither is kept whole, because substr takes npos as "to the end".
        language = language.substr(0, language.find_first_of(".@"));
        for (auto& character : language) {
            if (character == '_')
                character = '-';
        }
        languages.push_back(language);
    }
    return languages;
}

const std::string& runningLanguage()
{
    // The program's texts exist in both languages it offers; which one a
    // launch runs in is decided by the choice stored when it started.
    static const std::string running = interfaceLanguageOf(preferredLocalization(
        [] {
            std::vector<std::string> wanted;
            // An explicit choice goes ahead of the system's languages; "system" adds nothing of
            // its own. The list is built once, so a choice stored later does not change the answer
            // until the next launch.
            const std::string& stored = SettingsStore::shared().language.get();
            if (stored != "system")
                wanted.push_back(stored);
            for (const auto& language : systemLanguages())
                wanted.push_back(language);
            return wanted;
        }(),
        { "fr", "en" }));
    return running;
}

std::string restartBannerText(bool restoreSession)
{
    if (restoreSession)
        return "Vantrel doit redémarrer pour changer de langue. Vos onglets sont gardés.";
    return "Vantrel doit redémarrer pour changer de langue. Les onglets ouverts seront fermés.";
}

const std::vector<TransparencyPreset>& transparencyPresets()
{
    static const std::vector<TransparencyPreset> presets {
        { "Dépoli", 0.0, true },
        { "Translucide", 0.45, true },
        { "Cristal", 0.8, true },
        { "Invisible", 1.0, false },
    };
    return presets;
}

std::optional<std::string> selectedTransparencyPreset(double transparency, bool blur)
{
    for (const auto& preset : transparencyPresets()) {
        // The slider rarely lands on an exact value, hence the tolerance: 0.43 with blur selects
        // "Translucide". Blur must match as well, so 0.98 with blur on selects nothing. The
        // presets lie at least 0.2 apart, so two can never match at once.
        if (std::abs(transparency - preset.transparency) < 0.05 && blur == preset.blur)
            return preset.name;
    }
    return std::nullopt;
}

const std::vector<std::string>& accentSwatches()
{
    static const std::vector<std::string> swatches { "system", "#5B6CF0", "#0EA5E9", "#10B981", "#F59E0B", "#EF4444", "#EC4899", "#8B5CF6",
        "#64748B" };
    return swatches;
}

std::string accentSwatchHelp(const std::string& value)
{
    return value == "system" ? "Comme le système" : value;
}

std::string accentButtonHex(const std::string& accent)
{
    return accent == "system" ? "#EB6371" : accent;
}

std::string greetingDetail(const std::string& userName)
{
    if (userName.empty())
        return "« Bonjour » avec votre prénom";
    return "« Bonjour, " + userName + " »";
}

const std::vector<MountainChoice>& mountainChoices()
{
    static const std::vector<MountainChoice> choices {
        { .id = "auto", .name = "Selon l'heure" },
        { .id = "jour", .name = "Jour" },
        { .id = "coucher", .name = "Coucher de soleil" },
        { .id = "nuit", .name = "Nuit" },
    };
    return choices;
}

const std::vector<ChromeFlag>& chromeFlags()
{
    // Each row points to its setting as a member of SettingsStore, so the same table serves any
    // store passed in.
    static const std::vector<ChromeFlag> flags {
        { "Précédent, Suivant, Recharger", std::nullopt, &SettingsStore::showNavButtons },
        { "Favoris en tuiles", std::nullopt, &SettingsStore::showEssentials },
        { "Nom de l'espace", std::nullopt, &SettingsStore::showSpaceHeader },
        { "Raccourcis Notebook et Logbook", std::nullopt, &SettingsStore::showLibraryChips },
        { "Ligne « Effacer » au-dessus des onglets", std::nullopt, &SettingsStore::showTabTools },
        { "Bouclier dans la barre d'adresse", "Il continue de bloquer en silence.", &SettingsStore::showShieldInBar },
        { "Barre des extensions", std::nullopt, &SettingsStore::showExtensionsBar },
        { "Activité (téléchargements, mémoire, alertes)", std::nullopt, &SettingsStore::showActivity },
        { "Points des espaces", std::nullopt, &SettingsStore::showSpaceStrip },
        { "Ivra dans la barre", "Les Narvés restent accessibles sans la mascotte.", &SettingsStore::showMascot, "agents" },
        { "Bouton Accueil", std::nullopt, &SettingsStore::showHomeButton },
    };
    return flags;
}

std::optional<std::string> chromeFlagDetail(const ChromeFlag& flag)
{
    if (!flag.detailAction.empty()) {
        // When the command has no shortcut label, the fixed detail below is used instead.
        if (auto label = ShortcutLabels::label(flag.detailAction))
            return formatL("Les Narvés restent sur %@.", { *label });
    }
    return flag.detail ? std::optional<std::string>(L(*flag.detail)) : std::nullopt;
}

void setChromeVisibility(SettingsStore& settings, bool visible)
{
    // Going through the table means that a row added there is hidden and shown with the others.
    for (const auto& flag : chromeFlags())
        (settings.*flag.property).set(visible);
}

std::string fileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}
