// The fixed tables and small rules of the appearance pane, without any
// toolkit: the restart question after a change of language, the glass
// presets, the accent swatches, the greeting text, the horizon choices and
// the chrome flags that "Mode épuré" hides.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SettingsStore;
template<typename T>
class Preference;

namespace AppearanceRules {

// "en" for a language code starting with "en", "fr" for anything else.
std::string interfaceLanguageOf(const std::string& code);

// Whether the stored language choice differs from the language the
// interface runs in. `running` is the language the program started with;
// "system" looks at the first of `systemLanguages` ("fr" when empty).
bool languageNeedsRestart(const std::string& running, const std::string& stored, const std::vector<std::string>& systemLanguages);

// The language the interface started in (captured on the first call, which
// the program makes at start, before any choice is changed).
const std::string& runningLanguage();
// The system's preferred languages, best first ("fr_FR.UTF-8" → "fr-FR").
std::vector<std::string> systemLanguages();

// The banner's text: the tabs are said to be kept only when the session is
// restored at start.
std::string restartBannerText(bool restoreSession);

struct TransparencyPreset {
    std::string name;
    double transparency;
    bool blur;
};
const std::vector<TransparencyPreset>& transparencyPresets();
// The preset whose chip is selected, or none between presets.
std::optional<std::string> selectedTransparencyPreset(double transparency, bool blur);

// "system" then eight hex colours.
const std::vector<std::string>& accentSwatches();
// The help text of a swatch: "Comme le système" for "system", else the hex.
std::string accentSwatchHelp(const std::string& value);
// The colour the accent's colour button shows: the stored hex, or #EB6371
// while the accent is "system".
std::string accentButtonHex(const std::string& accent);

// "« Bonjour » avec votre prénom" for an empty name, else "« Bonjour, <name> »".
std::string greetingDetail(const std::string& userName);

struct MountainChoice {
    std::string id;
    std::string name;
};
const std::vector<MountainChoice>& mountainChoices();

struct ChromeFlag {
    std::string title;
    std::optional<std::string> detail;
    Preference<bool> SettingsStore::*property;
    // A command whose live shortcut the detail names, or empty.
    std::string detailAction {};
};
// The eleven flags of the "Minimaliste" card, in the order of its rows.
const std::vector<ChromeFlag>& chromeFlags();
// The detail shown under a flag: for the mascot's, where the Narvés stay
// ("Les Narvés restent sur Ctrl+E.") with the shortcut as it is now.
std::optional<std::string> chromeFlagDetail(const ChromeFlag& flag);
// Writes one value to all eleven flags.
void setChromeVisibility(SettingsStore& settings, bool visible);

// The last path component ("" for an empty path).
std::string fileNameOf(const std::string& path);

}

}
