// Every user preference of the program, one observed property each, backed
// by the user defaults: loaded once when the store is created, written under
// its key on every assignment. One shared store for all profiles; views read
// the properties and connect to their changed() signals. Main thread only.
#pragma once

#include "ai/OllamaRecommendation.h"
#include "platform/Defaults.h"
#include "platform/Observable.h"
#include "platform/SystemAppearance.h"
#include "storage/Preference.h"
#include "storage/SettingsEnums.h"

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SettingsStore {
public:
    // The program's store over the standard user defaults and the desktop's
    // appearance, created on first use and kept for the whole run.
    static SettingsStore& shared();

    // A store over explicit dependencies, for tests. Loading reads every key
    // and writes only the one-time memory migration.
    SettingsStore(Defaults& defaults, SystemAppearanceSource& appearance);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // What assigning adblockEnabled does besides storing it: the web layer
    // installs a handler that makes every tab with a controller re-apply its
    // content rules. Without one, nothing more happens.
    static void setContentRulesReapplier(std::function<void()> reapplier);

    // The model the agents ask the local server for, among the models it
    // holds: "ollamaModel" once a model was chosen (the key is written);
    // without a choice, one the server has, the recommended one first
    // (OllamaBackendRecommendation::modelToRun).
    std::string ollamaModelAmong(const std::vector<std::string>& installed) const;
    // The model chosen for the local server; none while "ollamaModel" holds
    // only its default.
    std::optional<std::string> chosenOllamaModel() const;

private:
    // Declared before the preferences, which read the defaults as they are
    // created (members are initialised in declaration order).
    Defaults& m_defaults;
    SystemAppearanceSource& m_appearance;

public:
    // The first-run wizard was completed.
    Preference<bool> hasOnboarded { storedBool("hasOnboardedV3", false) };
    // The privacy terms were accepted.
    Preference<bool> termsAccepted { storedBool("termsAcceptedV1", false) };
    // Hide the mascot entirely while AI is off.
    Preference<bool> hideZidoreWhenOff { storedBool("hideZidoreWhenOff", false) };
    // Ambient light: a glow around the TV player.
    Preference<bool> tvAmbient { storedBool("tvAmbient", true) };
    // Also offer the system keyring's (the Secret Service's) items of other
    // programs for a site. The preference file keeps the key's first name,
    // "useMacKeychain": stored preferences rely on it.
    Preference<bool> useSystemKeyring { storedBool("useMacKeychain", true) };
    // Offer to fill saved passwords in pages.
    Preference<bool> offerAutofill { storedBool("offerAutofill", true) };
    // Suggest strong passwords in forms.
    Preference<bool> suggestStrongPasswords { storedBool("suggestStrongPasswords", true) };
    // Break reminder toast after an hour of activity.
    Preference<bool> breakReminder { storedBool("breakReminder", true) };
    // Window transparency amount.
    Preference<double> transparency { storedNumber("transparencyV2", 0) };
    // Blur behind the translucent chrome.
    Preference<bool> glassBlur { storedBool("glassBlur", true) };
    // Home button in the navigation row.
    Preference<bool> showHomeButton { storedBool("showHomeButton", true) };
    // Back and forward buttons.
    Preference<bool> showNavButtons { storedBool("showNavButtons", true) };
    // The favorites grid in the sidebar.
    Preference<bool> showEssentials { storedBool("showEssentials", true) };
    // Library shortcut chips.
    Preference<bool> showLibraryChips { storedBool("showLibraryChips", true) };
    // Shield indicator in the bar.
    Preference<bool> showShieldInBar { storedBool("showShieldInBar", true) };
    // Header of the current space.
    Preference<bool> showSpaceHeader { storedBool("showSpaceHeader", true) };
    // Strip of spaces.
    Preference<bool> showSpaceStrip { storedBool("showSpaceStrip", true) };
    // Activity section of the sidebar.
    Preference<bool> showActivity { storedBool("showActivity", true) };
    // Extension bar.
    Preference<bool> showExtensionsBar { storedBool("showExtensionsBar", true) };
    // Per-tab tool buttons.
    Preference<bool> showTabTools { storedBool("showTabTools", true) };
    // The snowflake mascot in the chrome.
    Preference<bool> showMascot { storedBool("showMascot", true) };
    // Address of the home page; empty means the new-tab page.
    Preference<std::string> homeURL { storedText("homeURL", "") };
    // Cloud provider id.
    Preference<std::string> cloudProvider { storedText("cloudProvider", "openai") };
    // Cloud model name.
    Preference<std::string> cloudModel { storedText("cloudModel", "") };
    // Base address of a custom cloud provider.
    Preference<std::string> cloudBaseURL { storedText("cloudBaseURL", "") };
    // Strip tracking parameters from links.
    Preference<bool> cleanLinks { storedBool("cleanLinks", true) };
    // "dark", "light", or anything else to follow the system. Every
    // assignment schedules the appearance to be applied again.
    Preference<std::string> appearanceMode { storedText("appearanceMode", "auto", [](const std::string& mode) { scheduleAppearance(mode); }) };
    // Interface language code, or "system". Every assignment rewrites the
    // program's language list, used from the next launch.
    Preference<std::string> language { storedText("language", "system", [this](const std::string& value) { applyLanguage(value); }) };
    // Whether the desktop currently uses its dark appearance; follows the
    // system, never stored.
    Observable<bool> systemDark { m_appearance.isDark() };
    // Opacity of the backdrop.
    Preference<double> wallpaperOpacity { storedNumber("wallpaperOpacity", 1.0) };
    // Sidebar width in points; loads as at least 250.
    Preference<double> sidebarWidth { storedNumber("sidebarWidth", 280) };
    // Sidebar on the right-hand side.
    Preference<bool> sidebarOnRight { storedBool("sidebarOnRight", false) };
    // Ids of the items pinned in the sidebar footer, in order.
    Preference<std::vector<std::string>> footerPins { storedTextList("footerPins", { "library", "split", "dropzone" }) };
    // Corner radius of the page area in points.
    Preference<double> pageRadius { storedNumber("pageRadius", 10) };
    // Gap around the page area in points.
    Preference<double> pageGap { storedNumber("pageGap", 8) };
    // Accent colour: "system" or a hex colour #RRGGBB.
    Preference<std::string> accent { storedText("accent", "system") };
    // Clock on the new-tab page.
    Preference<bool> homeClock { storedBool("homeClock", false) };
    // Favorites on the new-tab page.
    Preference<bool> homeFavorites { storedBool("homeFavorites", true) };
    // Shadow under the page area.
    Preference<bool> pageShadow { storedBool("pageShadow", true) };
    // Asking in TV mode starts listening at once.
    Preference<bool> tvVoiceAuto { storedBool("tvVoiceAutoV2", false) };
    // Read answers aloud.
    Preference<bool> agentsSpeak { storedBool("agentsSpeak", false) };
    // Search field on the new-tab page.
    Preference<bool> homeSearch { storedBool("homeSearch", true) };
    // Greeting on the new-tab page.
    Preference<bool> homeGreeting { storedBool("homeGreeting", true) };
    // Mascot on the new-tab page.
    Preference<bool> homeZidore { storedBool("homeZidore", true) };
    // The now-playing mini player.
    Preference<bool> miniPlayer { storedBool("miniPlayer", true) };
    // Id of the chosen application icon.
    Preference<std::string> appIcon { storedText("appIconVantrel", "nuit") };
    // Use the system glass effect where the system offers it.
    Preference<bool> liquidGlass { storedBool("liquidGlass", true) };
    // TV mode backdrop ("auto" follows the hour; a phase name, "sombre" or "photo").
    Preference<std::string> tvBackground { storedText("tvBackgroundZelth", "auto") };
    // File path of the TV backdrop photo.
    Preference<std::optional<std::string>> tvPhotoPath { storedOptionalText("tvPhotoPath") };
    // Tabs in a sidebar or in a top bar.
    Preference<LayoutMode> layout { storedChoice("layout", LayoutMode::sidebar) };
    // Whether a closed tab goes to the Logbook.
    Preference<LogbookPolicy> logbookPolicy { storedChoice("logbookPolicy", LogbookPolicy::always) };
    // Engine for searches typed in the command bar.
    Preference<SearchEngine> searchEngine { storedChoice("searchEngine", SearchEngine::duckduckgo) };
    // Idle minutes before a tab is put to sleep.
    Preference<int64_t> suspendAfterMinutes { convertedInteger("suspendAfterMinutes", 5) };
    // How many tabs stay awake.
    Preference<int64_t> maxAwakeTabs { convertedInteger("maxAwakeTabs", 3) };
    // Reopen the saved tabs at start.
    Preference<bool> restoreSession { storedBool("restoreSession", true) };
    // Fewer animations.
    Preference<bool> reduceMotion { storedBool("reduceMotion", false) };
    // The large-print simple mode replaces the browser window.
    Preference<bool> simpleMode { storedBool("simpleMode", false) };
    // How the window gradient is chosen.
    Preference<GlassMode> glassMode { storedChoice("glassMode", GlassMode::preset) };
    // Id of the gradient preset.
    Preference<std::string> glassPreset { storedText("glassPreset", "murel") };
    // First colour of the custom gradient.
    Preference<std::string> customStart { storedText("customStart", "#F28A5C") };
    // Second colour of the custom gradient.
    Preference<std::string> customEnd { storedText("customEnd", "#EB6371") };
    // Look of the translucent chrome.
    Preference<GlassStyle> glassStyle { storedChoice("glassStyle", GlassStyle::clear) };
    // Grain over the glass.
    Preference<double> glassGrain { convertedDouble("glassGrain", 0) };
    // Compact window: the sidebar is hidden.
    Preference<bool> compactMode { storedBool("compactMode", false) };
    // Strength of the gradient tint.
    Preference<double> glassTint { convertedDouble("glassTintV2", 0.16) };
    // Which backdrop is drawn behind the chrome.
    Preference<BackgroundKind> backgroundKind { storedChoice("backgroundKindVantrel", BackgroundKind::mountain) };
    // Phase of the horizon backdrop: "auto" (follows the hour) or a phase name.
    Preference<std::string> mountain { storedText("mountain", "auto") };
    // Id of the animated scene.
    Preference<std::string> scene { storedText("sceneV2", "aurora") };
    // File path of the user's backdrop image.
    Preference<std::string> customImagePath { storedText("customImagePath", "") };
    // File path of the user's backdrop video.
    Preference<std::string> customVideoPath { storedText("customVideoPath", "") };
    // Backdrops may move.
    Preference<bool> animatedBackgrounds { storedBool("animatedBackgrounds", true) };
    // The backdrop follows the time of day.
    Preference<bool> backgroundFollowsDay { storedBool("backgroundFollowsDay", true) };
    // The built-in content-blocking rules are active. Every assignment makes
    // the open tabs re-apply their rules.
    Preference<bool> adblockEnabled { storedBool("adblockEnabled", true, [](bool) { reapplyContentRules(); }) };
    // Refuse cookie banners in pages.
    Preference<bool> cookieRefuser { storedBool("cookieRefuser", true) };
    // How the agents address the user.
    Preference<std::string> userName { storedText("userName", "") };
    // Searches become thread tabs whose results file under them.
    Preference<bool> threadMode { storedBool("threadMode", false) };
    // What happens when an external screen is connected.
    Preference<TVPolicy> tvPolicy { storedChoice("tvPolicy", TVPolicy::ask) };
    // Toast when trackers are blocked.
    Preference<bool> trackerToast { storedBool("trackerToast", true) };
    // Toast when a cookie banner is refused.
    Preference<bool> cookieToast { storedBool("cookieToast", true) };
    // Block cookies set by other sites than the page's own.
    Preference<bool> blockThirdPartyCookies { storedBool("blockThirdPartyCookies", true) };
    // Black out ad slots.
    Preference<bool> blackoutAds { storedBool("blackoutAds", true) };
    // Remove ads on the video site.
    Preference<bool> youtubeShield { storedBool("youtubeShield", true) };
    // Load http addresses over https.
    Preference<bool> httpsUpgrade { storedBool("httpsUpgrade", true) };
    // Send the Global Privacy Control signal.
    Preference<bool> globalPrivacyControl { storedBool("globalPrivacyControl", true) };
    // Hosts on which the shield is switched off.
    Preference<std::vector<std::string>> shieldOffHosts { storedTextList("shieldOffHosts", {}) };
    // The agents and every AI surface are on.
    Preference<bool> aiEnabled { storedBool("aiEnabled", true) };
    // Model backend of the agents. This system has no built-in model, so the
    // local Ollama server is the default. Only apple and ollama load; any
    // other stored backend loads as ollama without being rewritten.
    Preference<AIBackendKind> aiBackend { storedChoice("aiBackendV2", AIBackendKind::ollama) };
    // Model of the local Ollama server. Defaults to the model recommended for
    // this computer's memory, chosen afresh at every load.
    Preference<std::string> ollamaModel { storedText("ollamaModel", OllamaBackendRecommendation::recommended().id) };
    // Address of the local OpenAI-compatible server.
    Preference<std::string> openAIBaseURL { storedText("openAIBaseURL", "http://127.0.0.1:1234") };
    // Model name for that server (optional).
    Preference<std::string> openAIModel { storedText("openAIModel", "") };
    // Ask before each click or typed text in a page.
    Preference<bool> agentsAskBeforeAction { storedBool("agentsAskBeforeActionV2", false) };
    // Open an answer's sources automatically.
    Preference<bool> agentsAutoOpenSources { storedBool("agentsAutoOpenSources", false) };
    // Invisible web research is allowed.
    Preference<bool> agentsCanSearchWeb { storedBool("agentsCanSearchWeb", true) };
    // Check for updates automatically.
    Preference<bool> autoCheckUpdates { storedBool("autoCheckUpdates", true) };
    // Hours between automatic checks.
    Preference<int64_t> updateIntervalHours { storedInteger("updateIntervalHours", 1) };
    // Download a found update automatically.
    Preference<bool> autoDownloadUpdates { storedBool("autoDownloadUpdates", true) };
    // Install security updates automatically.
    Preference<bool> autoInstallSecurity { storedBool("autoInstallSecurity", true) };
    // Notify about updates.
    Preference<bool> updateNotifications { storedBool("updateNotifications", true) };

private:
    // Loading rules, one per kind of stored value; an absent key always gives
    // `fallback`.

    // A stored value is read with the defaults' boolean conversion.
    Preference<bool> storedBool(const char* key, bool fallback, Preference<bool>::SideEffect sideEffect = {});
    // A stored number; anything else gives the fallback.
    Preference<double> storedNumber(const char* key, double fallback);
    // A stored value is read with the defaults' floating-point conversion
    // (a text reads as 0).
    Preference<double> convertedDouble(const char* key, double fallback);
    // A stored value is read with the defaults' integer conversion (a text
    // reads as 0).
    Preference<int64_t> convertedInteger(const char* key, int64_t fallback);
    // A stored integer; anything else gives the fallback.
    Preference<int64_t> storedInteger(const char* key, int64_t fallback);
    Preference<std::string> storedText(const char* key, std::string fallback, Preference<std::string>::SideEffect sideEffect = {});
    Preference<std::optional<std::string>> storedOptionalText(const char* key);
    // A stored list of texts; any other value gives the fallback.
    Preference<std::vector<std::string>> storedTextList(const char* key, std::vector<std::string> fallback);
    // A stored raw value; a text that names no case gives the fallback.
    template<SettingsEnum E>
    Preference<E> storedChoice(const char* key, E fallback);

    void migrateMemoryLimitsOnce();
    void refreshSystemDark();

    static void scheduleAppearance(const std::string& mode);
    // "system" removes the program's language list; any other code becomes
    // its only entry. Takes effect at the next launch.
    void applyLanguage(const std::string& language);
    static void reapplyContentRules();

    sigc::connection m_appearanceConnection;
    // Tells delayed refreshes whether the store still exists.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
