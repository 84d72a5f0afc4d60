/*
 * Checks a settings store from end to end: what it reads from a preferences file, what it writes
 * back and whom it tells. Each test builds a store over a preferences file in a temporary folder
 * and a desktop appearance it controls, then compares the values in memory with the JSON kept
 * under each key. Building a second store over the same defaults stands for the next launch, which
 * shows what outlives the first. Table tests turn values of every type into text through the
 * helpers at the top. Handlers that are set outside a store must be cleared before the test's
 * local variables go.
 */
#include "TestSupport.h"
#include "TestWaits.h"

#include "ai/OllamaRecommendation.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SystemAppearance.h"
#include "storage/AppHelpers.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

namespace vantrel {

namespace {

using nlohmann::json;

std::string describe(bool value) { return value ? "true" : "false"; }
// Whole numbers print without a decimal point, so a maxAwakeTabs of 3 is "3" both here and in the
// stored JSON.
std::string describe(int64_t value) { return std::to_string(value); }
std::string describe(const std::string& value) { return value; }
// A missing value prints as "none", which is how the tables expect an unset tvPhotoPath.
std::string describe(const std::optional<std::string>& value) { return value ? *value : "none"; }

// A stream drops trailing zeros and keeps six significant digits, so 280.0 prints as "280" and
// 0.16 as "0.16". The JSON form of the same width is "280.0", so expected values taken from
// stored() are spelled differently from those taken from a probe.
std::string describe(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Items keep their order and are joined without spaces, as in "[library,split,dropzone]"; an empty
// list gives "[]".
std::string describe(const std::vector<std::string>& values)
{
    std::string text = "[";
    // The text starts as one bracket, so a length above 1 means an item is already there and a
    // comma is due.
    for (const auto& value : values)
        text += (text.size() > 1 ? "," : "") + value;
    return text + "]";
}

// The SettingsEnum constraint keeps this template away from other types. An enumeration prints as
// the raw value that is also its stored form, such as "sidebar" for the layout.
template<SettingsEnum E>
std::string describe(E value)
{
    return std::string(rawValue(value));
}

// Reads one preference of a store as text, so one table can hold
// preferences of every type.
struct Probe {
    // Both functions take the store as an argument, so a table can be built before its stores
    // exist and one probe can read any of them.
    std::function<std::string(SettingsStore&)> value;
    std::function<std::string(SettingsStore&)> key;
};

// Takes a pointer to a member rather than a preference, and deduces T from it. The lambdas copy
// that pointer, so the probe depends on no store, and describe() is chosen at compile time for the
// type of the preference.
template<typename T>
Probe probe(Preference<T> SettingsStore::*member)
{
    return {
        [member](SettingsStore& store) { return describe((store.*member).get()); },
        [member](SettingsStore& store) { return (store.*member).key(); },
    };
}

// User defaults in a file of their own, written out before the folder goes.
struct Preferences {
    // Must stay above defaults: members are built in order, and the file path of defaults comes
    // from this folder. In destruction the order turns round, so defaults goes while the folder is
    // still there.
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };

    // The destructor body runs before any member is destroyed, so this write still finds its
    // folder.
    ~Preferences() { defaults.synchronize(); }

    // Each call makes a new store over the same defaults, so calling it twice acts out a restart
    // without going through the disk. The store writes to these defaults, so it has to go before
    // this object does; the tests declare their stores later for that reason.
    std::unique_ptr<SettingsStore> load(SystemAppearanceSource& appearance)
    {
        return std::make_unique<SettingsStore>(defaults, appearance);
    }

    // Gives the JSON text of the raw value, past any rule the store applies on loading. Texts keep
    // their quotes, so a missing key, reported as absent without quotes, can't be mistaken for a
    // stored text.
    std::string stored(const std::string& key) const
    {
        auto value = defaults.object(key);
        return value ? value->dump() : "absent";
    }
};

// GoogleTest builds a new fixture for each test, so no preference carries over from one test to
// another. The defaults reference is only a shorter name and must follow preferences, to which it
// is bound.
struct SettingsStoreTest : ::testing::Test {
    Preferences preferences;
    Defaults& defaults = preferences.defaults;
    // Starts as a light desktop, which is why systemDark is false in a store loaded from this
    // fixture until a test calls setDark(true).
    FixedAppearance appearance { false };

    std::unique_ptr<SettingsStore> load() { return preferences.load(appearance); }
};

// The counter is held by reference and must live as long as the signal can fire. Several signals
// may share one counter when a test only needs the total.
void countChanges(sigc::signal<void()>& signal, int& counter)
{
    signal.connect([&counter] { ++counter; });
}

}

TEST_F(SettingsStoreTest, emptyDefaultsGiveEveryTableDefault)
{
    auto store = load();
    // Each row pins the stored key as well as the default, because a renamed key would make
    // existing files read as unset. The ollamaModel row asks the recommendation for its id instead
    // of spelling it out, so it holds whichever model is recommended.
    struct Case {
        Probe probe;
        const char* key;
        std::string value;
    } cases[] = {
        { probe(&SettingsStore::hasOnboarded), "hasOnboardedV3", "false" },
        { probe(&SettingsStore::termsAccepted), "termsAcceptedV1", "false" },
        { probe(&SettingsStore::useSystemKeyring), "useMacKeychain", "true" },
        { probe(&SettingsStore::transparency), "transparencyV2", "0" },
        { probe(&SettingsStore::showMascot), "showMascot", "true" },
        { probe(&SettingsStore::cloudProvider), "cloudProvider", "openai" },
        { probe(&SettingsStore::appearanceMode), "appearanceMode", "auto" },
        { probe(&SettingsStore::language), "language", "system" },
        { probe(&SettingsStore::wallpaperOpacity), "wallpaperOpacity", "1" },
        { probe(&SettingsStore::sidebarWidth), "sidebarWidth", "280" },
        { probe(&SettingsStore::footerPins), "footerPins", "[library,split,dropzone]" },
        { probe(&SettingsStore::pageRadius), "pageRadius", "10" },
        { probe(&SettingsStore::pageGap), "pageGap", "8" },
        { probe(&SettingsStore::tvVoiceAuto), "tvVoiceAutoV2", "false" },
        { probe(&SettingsStore::appIcon), "appIconVantrel", "nuit" },
        { probe(&SettingsStore::tvBackground), "tvBackgroundZelth", "auto" },
        { probe(&SettingsStore::tvPhotoPath), "tvPhotoPath", "none" },
        { probe(&SettingsStore::layout), "layout", "sidebar" },
        { probe(&SettingsStore::logbookPolicy), "logbookPolicy", "always" },
        { probe(&SettingsStore::searchEngine), "searchEngine", "duckduckgo" },
        { probe(&SettingsStore::suspendAfterMinutes), "suspendAfterMinutes", "5" },
        { probe(&SettingsStore::maxAwakeTabs), "maxAwakeTabs", "3" },
        { probe(&SettingsStore::restoreSession), "restoreSession", "true" },
        { probe(&SettingsStore::glassMode), "glassMode", "preset" },
        { probe(&SettingsStore::glassPreset), "glassPreset", "murel" },
        { probe(&SettingsStore::customStart), "customStart", "#F28A5C" },
        { probe(&SettingsStore::customEnd), "customEnd", "#EB6371" },
        { probe(&SettingsStore::glassStyle), "glassStyle", "clear" },
        { probe(&SettingsStore::glassGrain), "glassGrain", "0" },
        { probe(&SettingsStore::glassTint), "glassTintV2", "0.16" },
        { probe(&SettingsStore::backgroundKind), "backgroundKindVantrel", "mountain" },
        { probe(&SettingsStore::scene), "sceneV2", "aurora" },
        { probe(&SettingsStore::adblockEnabled), "adblockEnabled", "true" },
        { probe(&SettingsStore::userName), "userName", "" },
        { probe(&SettingsStore::tvPolicy), "tvPolicy", "ask" },
        { probe(&SettingsStore::shieldOffHosts), "shieldOffHosts", "[]" },
        { probe(&SettingsStore::aiBackend), "aiBackendV2", "ollama" },
        { probe(&SettingsStore::ollamaModel), "ollamaModel", OllamaBackendRecommendation::recommended().id },
        { probe(&SettingsStore::openAIBaseURL), "openAIBaseURL", "http://127.0.0.1:1234" },
        { probe(&SettingsStore::openAIModel), "openAIModel", "" },
        { probe(&SettingsStore::agentsAskBeforeAction), "agentsAskBeforeActionV2", "false" },
        { probe(&SettingsStore::agentsCanSearchWeb), "agentsCanSearchWeb", "true" },
        { probe(&SettingsStore::updateIntervalHours), "updateIntervalHours", "1" },
        { probe(&SettingsStore::updateNotifications), "updateNotifications", "true" },
    };
    // The key is compared first: a probe aimed at the wrong member then shows up as a key
    // mismatch, not just as an odd value.
    for (const auto& c : cases) {
        EXPECT_EQ(c.probe.key(*store), c.key);
        EXPECT_EQ(c.probe.value(*store), c.value) << c.key;
    }
    // Stands outside the table because it comes from the desktop appearance and not from a stored
    // key.
    EXPECT_FALSE(store->systemDark.get());

    // Loading writes nothing but the one-time migration.
    defaults.synchronize();
    auto file = readFile(defaults.filePath());
    // Stops here if the file can't be read, since the next line dereferences the result.
    ASSERT_TRUE(file);
    // Compares the whole object, so one extra key written while loading fails the test. Both
    // limits are written although neither was stored before, while the other defaults stay in
    // memory only.
    EXPECT_EQ(json::parse(*file), json({ { "memoryDiet124", true }, { "maxAwakeTabs", 3 }, { "suspendAfterMinutes", 5 } }));
}

TEST_F(SettingsStoreTest, storedValuesLoadByTheRuleOfTheirType)
{
    // The stored side is raw JSON and the loaded side is text, so a row can give a preference a
    // value of another type. For the sidebar, 200 is raised to the lower bound of 250, 320 passes
    // unchanged and the text "300" gives the default of 280.
    struct Case {
        Probe probe;
        const char* key;
        json stored;
        std::string loaded;
    } cases[] = {
        // Booleans: the stored value wins over a true default; texts convert.
        { probe(&SettingsStore::showMascot), "showMascot", false, "false" },
        { probe(&SettingsStore::hasOnboarded), "hasOnboardedV3", "YES", "true" },
        // Numbers that are not numbers give the default...
        { probe(&SettingsStore::sidebarWidth), "sidebarWidth", 200, "250" },
        { probe(&SettingsStore::sidebarWidth), "sidebarWidth", 320, "320" },
        { probe(&SettingsStore::sidebarWidth), "sidebarWidth", "300", "280" },
        { probe(&SettingsStore::wallpaperOpacity), "wallpaperOpacity", "half", "1" },
        { probe(&SettingsStore::transparency), "transparencyV2", 0.4, "0.4" },
        // ...except for grain and tint, which convert (a text reads as 0).
        { probe(&SettingsStore::glassTint), "glassTintV2", "strong", "0" },
        { probe(&SettingsStore::glassTint), "glassTintV2", true, "1" },
        { probe(&SettingsStore::glassGrain), "glassGrain", 0.3, "0.3" },
        { probe(&SettingsStore::updateIntervalHours), "updateIntervalHours", 6, "6" },
        { probe(&SettingsStore::updateIntervalHours), "updateIntervalHours", "6", "1" },
        { probe(&SettingsStore::updateIntervalHours), "updateIntervalHours", 2.5, "1" },
        // Enumerations match raw values exactly, else fall back.
        { probe(&SettingsStore::layout), "layout", "Top", "sidebar" },
        { probe(&SettingsStore::layout), "layout", "top", "top" },
        { probe(&SettingsStore::backgroundKind), "backgroundKindVantrel", "photo", "mountain" },
        { probe(&SettingsStore::backgroundKind), "backgroundKindVantrel", "none", "none" },
        { probe(&SettingsStore::tvPolicy), "tvPolicy", "", "ask" },
        { probe(&SettingsStore::glassMode), "glassMode", "dayCycle", "dayCycle" },
        { probe(&SettingsStore::searchEngine), "searchEngine", 3, "duckduckgo" },
        // Only the on-device model and Ollama load as backends; the stored
        // on-device value stays readable.
        { probe(&SettingsStore::aiBackend), "aiBackendV2", "cloud", "ollama" },
        { probe(&SettingsStore::aiBackend), "aiBackendV2", "openAICompatible", "ollama" },
        { probe(&SettingsStore::aiBackend), "aiBackendV2", "ollama", "ollama" },
        { probe(&SettingsStore::aiBackend), "aiBackendV2", "apple", "apple" },
        // Texts and lists.
        { probe(&SettingsStore::ollamaModel), "ollamaModel", "llama3.2", "llama3.2" },
        { probe(&SettingsStore::appIcon), "appIconVantrel", "aube", "aube" },
        { probe(&SettingsStore::userName), "userName", 42, "" },
        { probe(&SettingsStore::tvPhotoPath), "tvPhotoPath", "/photos/tv.jpg", "/photos/tv.jpg" },
        { probe(&SettingsStore::tvPhotoPath), "tvPhotoPath", false, "none" },
        { probe(&SettingsStore::footerPins), "footerPins", json::array({ "split" }), "[split]" },
        { probe(&SettingsStore::footerPins), "footerPins", json::array({ "split", 3 }), "[library,split,dropzone]" },
        { probe(&SettingsStore::shieldOffHosts), "shieldOffHosts", "example.org", "[]" },
    };
    // The table has no row for the two memory limits: the migration rewrites those on a first
    // load, which would break the check that the stored value stays as it was.
    for (const auto& c : cases) {
        // New preferences for each row, because many rows share a key and a value left from the
        // row before could hide a failure.
        Preferences fresh;
        // Stores the JSON value as it is, without the typed setters, which is how a value of the
        // wrong type gets in.
        fresh.defaults.setObject(c.key, c.stored);
        auto store = fresh.load(appearance);
        EXPECT_EQ(c.probe.value(*store), c.loaded) << c.key << " = " << c.stored.dump();
        // Loading never repairs what is stored.
        EXPECT_EQ(fresh.stored(c.key), c.stored.dump()) << c.key;
    }
}

// A preferences file (edited by hand, or left by another program) whose
// every setting holds a value of a wrong kind: it loads without an
// exception, the texts and choices take their table defaults, and the next
// change is stored.
TEST_F(SettingsStoreTest, aPreferencesFileWithEveryValueOfAWrongKindLoadsWithItsDefaults)
{
    // Keys are spelled as they appear in the file, version suffixes included. A key missing from
    // this list would simply load its default and test nothing.
    const char* keys[] = { "hasOnboardedV3", "termsAcceptedV1", "hideZidoreWhenOff", "tvAmbient", "useMacKeychain", "offerAutofill", "suggestStrongPasswords", "breakReminder", "transparencyV2", "glassBlur", "showHomeButton", "showNavButtons", "showEssentials", "showLibraryChips", "showShieldInBar", "showSpaceHeader", "showSpaceStrip", "showActivity", "showExtensionsBar", "showTabTools", "showMascot", "homeURL", "cloudProvider", "cloudModel", "cloudBaseURL", "cleanLinks", "appearanceMode", "language", "wallpaperOpacity", "sidebarWidth", "sidebarOnRight", "footerPins", "pageRadius", "pageGap", "accent", "homeClock", "homeFavorites", "pageShadow", "tvVoiceAutoV2", "agentsSpeak", "homeSearch", "homeGreeting", "homeZidore", "miniPlayer", "appIconVantrel", "liquidGlass", "tvBackgroundZelth", "tvPhotoPath", "layout", "logbookPolicy", "searchEngine", "suspendAfterMinutes", "maxAwakeTabs", "restoreSession", "reduceMotion", "simpleMode", "glassMode", "glassPreset", "customStart", "customEnd", "glassStyle", "glassGrain", "compactMode", "glassTintV2", "backgroundKindVantrel", "mountain", "sceneV2", "customImagePath", "customVideoPath", "animatedBackgrounds", "backgroundFollowsDay", "adblockEnabled", "cookieRefuser", "userName", "threadMode", "tvPolicy", "trackerToast", "cookieToast", "blockThirdPartyCookies", "blackoutAds", "youtubeShield", "httpsUpgrade", "globalPrivacyControl", "shieldOffHosts", "aiEnabled", "aiBackendV2", "ollamaModel", "openAIBaseURL", "openAIModel", "agentsAskBeforeActionV2", "agentsAutoOpenSources", "agentsCanSearchWeb", "autoCheckUpdates", "updateIntervalHours", "autoDownloadUpdates", "autoInstallSecurity", "updateNotifications" };
    // Covers null, empty and nested containers, a list with a null in it, and numbers at the
    // edges: 1e308 is near the top of a double, and 18446744073709551615 is the largest unsigned
    // 64-bit integer, too big for int64_t.
    const json wrongKinds[] = { nullptr, json::object(), json { { "a", json::array({ 1 }) } }, json::array({ 1, nullptr }), 1e308, -1, 18446744073709551615ull };
    for (const auto& wrong : wrongKinds) {
        SCOPED_TRACE(wrong.dump());
        test::TemporaryFolder folder;
        json file = json::object();
        for (const char* key : keys)
            file[key] = wrong;
        // The file is written before any Defaults exists, so the values come in by way of parsing,
        // as they would at a real launch, and not through setObject().
        ASSERT_TRUE(writeAtomically(file.dump(), folder.file("preferences.json")));

        // Declared outside the macro because its block ends their scope, and the checks below need
        // both. The store comes second so that it is destroyed before the defaults it uses.
        std::unique_ptr<Defaults> stored;
        std::unique_ptr<SettingsStore> store;
        ASSERT_NO_THROW({
            stored = std::make_unique<Defaults>(folder.file("preferences.json"));
            store = std::make_unique<SettingsStore>(*stored, appearance);
        });
        EXPECT_EQ(describe(store->layout.get()), "sidebar");
        EXPECT_EQ(describe(store->searchEngine.get()), "duckduckgo");
        EXPECT_EQ(describe(store->appearanceMode.get()), "auto");
        EXPECT_EQ(store->userName.get(), "");
        EXPECT_EQ(describe(store->footerPins.get()), "[library,split,dropzone]");
        EXPECT_EQ(describe(store->tvPhotoPath.get()), "none");
        // Only the lower bound is checked because the result depends on the kind of value: null
        // gives the default of 280, while a number such as -1 is held to the bound of 250.
        EXPECT_GE(store->sidebarWidth.get(), 250);

        // Differs from the default of "sidebar", so reading "top" back can only come from this
        // assignment replacing the wrong value.
        store->layout.set(LayoutMode::top);
        stored->synchronize();
        // A second Defaults reads the file anew, which proves that the change reached the disk and
        // not just the memory of the first one.
        EXPECT_EQ(Defaults(folder.file("preferences.json")).string("layout"), "top");
    }
}

// Without the flag, limits above 3 tabs and 5 minutes come down to those numbers, and 0 turns into
// them as well. Lower values stay: 2 and 4 are kept, and so are -1 and -2. With the flag set
// nothing is touched, so 8 and 60 or a pair of zeros load as stored.
TEST_F(SettingsStoreTest, memoryLimitsAreBroughtDownOnceOnTheFirstLoad)
{
    struct Case {
        // No value means the key is left out of the file, which is a different case from a stored
        // 0.
        std::optional<int64_t> maxAwakeTabs;
        std::optional<int64_t> suspendAfterMinutes;
        bool alreadyMigrated;
        int64_t expectedMaxAwakeTabs;
        int64_t expectedSuspendAfterMinutes;
    } cases[] = {
        { 8, 60, false, 3, 5 },
        { 2, 4, false, 2, 4 },
        { 0, 0, false, 3, 5 },
        { 3, 5, false, 3, 5 },
        { -1, -2, false, -1, -2 },
        { std::nullopt, std::nullopt, false, 3, 5 },
        { 8, 60, true, 8, 60 },
        { 0, 0, true, 0, 0 },
    };
    for (const auto& c : cases) {
        Preferences fresh;
        if (c.maxAwakeTabs)
            fresh.defaults.setInteger("maxAwakeTabs", *c.maxAwakeTabs);
        if (c.suspendAfterMinutes)
            fresh.defaults.setInteger("suspendAfterMinutes", *c.suspendAfterMinutes);
        // Must be set before the store is built, because the migration runs during loading.
        if (c.alreadyMigrated)
            fresh.defaults.setBool("memoryDiet124", true);
        auto store = fresh.load(appearance);
        // Names the row in a failure message; -99 marks a limit that was not stored.
        std::string label = std::to_string(c.maxAwakeTabs.value_or(-99)) + "/" + std::to_string(c.suspendAfterMinutes.value_or(-99))
            + (c.alreadyMigrated ? " migrated" : "");
        EXPECT_EQ(store->maxAwakeTabs.get(), c.expectedMaxAwakeTabs) << label;
        EXPECT_EQ(store->suspendAfterMinutes.get(), c.expectedSuspendAfterMinutes) << label;
        // Holds for every row: the load either sets the flag or finds it set.
        EXPECT_TRUE(fresh.defaults.boolForKey("memoryDiet124")) << label;
        // A first load writes both limits even when they did not change, so the row with nothing
        // stored ends with 3 and 5 in the defaults.
        if (!c.alreadyMigrated) {
            EXPECT_EQ(fresh.stored("maxAwakeTabs"), std::to_string(c.expectedMaxAwakeTabs)) << label;
            EXPECT_EQ(fresh.stored("suspendAfterMinutes"), std::to_string(c.expectedSuspendAfterMinutes)) << label;
        } else if (!c.maxAwakeTabs) {
            EXPECT_FALSE(fresh.defaults.has("maxAwakeTabs")) << label;
        }
    }
}

TEST_F(SettingsStoreTest, theMigrationLeavesLaterChoicesAlone)
{
    // The first load migrates and sets the flag, then 12 is written and the temporary store goes
    // at the end of the statement. The second load finds the flag and keeps 12; if the migration
    // ran again it would be cut to 3.
    load()->maxAwakeTabs.set(12);
    EXPECT_EQ(load()->maxAwakeTabs.get(), 12);
}

TEST_F(SettingsStoreTest, assigningTheCurrentValueWritesItWithoutNotifying)
{
    auto store = load();
    // One counter serves all three signals, since the test expects no call from any of them.
    int changes = 0;
    countChanges(store->restoreSession.changed(), changes);
    countChanges(store->userName.changed(), changes);
    countChanges(store->sidebarWidth.changed(), changes);
    // Makes sure the key is absent after loading, so that finding it later shows the assignment
    // wrote it.
    ASSERT_FALSE(defaults.has("restoreSession"));

    // These three values equal the defaults already in memory. Writing them anyway turns an
    // implied default into an explicit choice in the file.
    store->restoreSession.set(true);
    store->userName.set("");
    store->sidebarWidth.set(280);

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(preferences.stored("restoreSession"), "true");
    EXPECT_EQ(preferences.stored("userName"), "\"\"");
    // The width is a double, so the integer 280 is converted and its JSON form has a decimal
    // point.
    EXPECT_EQ(preferences.stored("sidebarWidth"), "280.0");
}

TEST_F(SettingsStoreTest, aChangedValueIsStoredBeforeObserversHearOfIt)
{
    auto store = load();
    int changes = 0;
    // Filled inside the handler, so it holds what the defaults contained when the signal fired. If
    // the signal came before the write it would read "absent".
    std::string storedWhenTold;
    store->glassTint.changed().connect([&] {
        ++changes;
        storedWhenTold = preferences.stored("glassTintV2");
    });
    store->glassTint.set(0.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->glassTint.get(), 0.5);
    EXPECT_EQ(storedWhenTold, "0.5");
}

TEST_F(SettingsStoreTest, eachTypeIsWrittenInItsOwnFormUnderItsKey)
{
    auto store = load();
    struct Case {
        // The setters take different types, so each row wraps its assignment in a function of one
        // common shape.
        std::function<void(SettingsStore&)> assign;
        const char* key;
        const char* stored;
    } cases[] = {
        { [](SettingsStore& s) { s.layout.set(LayoutMode::top); }, "layout", "\"top\"" },
        { [](SettingsStore& s) { s.searchEngine.set(SearchEngine::qwant); }, "searchEngine", "\"qwant\"" },
        { [](SettingsStore& s) { s.glassMode.set(GlassMode::dayCycle); }, "glassMode", "\"dayCycle\"" },
        { [](SettingsStore& s) { s.aiBackend.set(AIBackendKind::cloud); }, "aiBackendV2", "\"cloud\"" },
        { [](SettingsStore& s) { s.hasOnboarded.set(true); }, "hasOnboardedV3", "true" },
        { [](SettingsStore& s) { s.glassTint.set(0.25); }, "glassTintV2", "0.25" },
        { [](SettingsStore& s) { s.pageGap.set(12); }, "pageGap", "12.0" },
        { [](SettingsStore& s) { s.maxAwakeTabs.set(7); }, "maxAwakeTabs", "7" },
        { [](SettingsStore& s) { s.appIcon.set("aube"); }, "appIconVantrel", "\"aube\"" },
        { [](SettingsStore& s) { s.tvBackground.set("sombre"); }, "tvBackgroundZelth", "\"sombre\"" },
        { [](SettingsStore& s) { s.tvPhotoPath.set("/p.jpg"); }, "tvPhotoPath", "\"/p.jpg\"" },
        { [](SettingsStore& s) { s.shieldOffHosts.set({ "a.org", "b.org" }); }, "shieldOffHosts", "[\"a.org\",\"b.org\"]" },
    };
    // One store is enough for all rows because no two of them share a key. The cloud backend is
    // written as given here: loading replaces that value, but the setter does not.
    for (const auto& c : cases) {
        c.assign(*store);
        EXPECT_EQ(preferences.stored(c.key), c.stored) << c.key;
    }
}

TEST_F(SettingsStoreTest, assigningNoPhotoRemovesItsKey)
{
    auto store = load();
    store->tvPhotoPath.set("/photos/tv.jpg");
    // Removes the key rather than storing null, so a cleared path looks the same in the file as
    // one that was never chosen.
    store->tvPhotoPath.set(std::nullopt);
    EXPECT_FALSE(defaults.has("tvPhotoPath"));
    // A new store proves that the photo is gone from the defaults and not only from the memory of
    // the first store.
    EXPECT_EQ(load()->tvPhotoPath.get(), std::nullopt);
}

TEST_F(SettingsStoreTest, theLanguageSetsTheProgramsLanguageList)
{
    auto store = load();
    store->language.set("de");
    // One assignment writes two keys: the preference itself and a list with a single language.
    EXPECT_EQ(defaults.stringArray("AppleLanguages"), std::vector<std::string> { "de" });
    store->language.set("system");
    // Choosing "system" drops the list so that it no longer overrides anything, while the
    // preference keeps its own key.
    EXPECT_FALSE(defaults.has("AppleLanguages"));
    EXPECT_EQ(preferences.stored("language"), "\"system\"");

    // Assigning the current language writes the list again.
    store->language.set("it");
    // Takes the list away behind the store's back. The next assignment changes nothing in memory,
    // so the list can return only if it is written for equal values too.
    defaults.remove("AppleLanguages");
    store->language.set("it");
    EXPECT_EQ(defaults.stringArray("AppleLanguages"), std::vector<std::string> { "it" });
}

TEST_F(SettingsStoreTest, listsAreEqualOnlyInTheSameOrder)
{
    auto store = load();
    int changes = 0;
    countChanges(store->footerPins.changed(), changes);
    // The same as the default, item by item, so no one is told. The next call has the same three
    // items in another order and counts as a change.
    store->footerPins.set({ "library", "split", "dropzone" });
    EXPECT_EQ(changes, 0);
    store->footerPins.set({ "split", "library", "dropzone" });
    EXPECT_EQ(changes, 1);
    store->footerPins.set({ "split", "library" });
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsStoreTest, composedAndDecomposedAccentsAreTheSameText)
{
    auto store = load();
    // Assigned before the counter is connected, so this change is not counted. The name ends in
    // the single character U+00E9.
    store->userName.set("Ren\u00e9");
    int changes = 0;
    countChanges(store->userName.changed(), changes);

    // The same name spelled as a plain e followed by the combining accent U+0301. Its bytes differ
    // but the comparison treats both as one text, so observers stay quiet.
    store->userName.set("Rene\u0301");
    EXPECT_EQ(changes, 0);
    // The assigned form is kept and stored all the same.
    EXPECT_EQ(store->userName.get(), "Rene\u0301");
    // std::string compares bytes, so this would fail if the composed form had been kept or the
    // text normalised on the way to the defaults.
    EXPECT_EQ(defaults.string("userName"), "Rene\u0301");

    // Dropping the accent altogether is a real difference, so the comparison is not simply blind
    // to accents.
    store->userName.set("Rene");
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsStoreTest, aNaNNeverEqualsTheCurrentValue)
{
    auto store = load();
    int changes = 0;
    countChanges(store->glassGrain.changed(), changes);
    // The first call moves from 0 to NaN. The second assigns NaN over NaN, which are unequal under
    // floating-point rules, so it notifies again and the count is 2.
    store->glassGrain.set(std::nan(""));
    store->glassGrain.set(std::nan(""));
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsStoreTest, everyAdblockAssignmentReappliesTheContentRules)
{
    auto store = load();
    store->adblockEnabled.set(false); // No handler yet: only stored.
    EXPECT_EQ(preferences.stored("adblockEnabled"), "false");

    int reapplied = 0;
    // The handler belongs to the class and not to one store. It captures a local counter by
    // reference, so it has to be cleared before this test returns or a later assignment would
    // reach a dead variable.
    SettingsStore::setContentRulesReapplier([&] { ++reapplied; });
    // Already false, yet it counts: the rules are reapplied on each assignment and not only on a
    // change. With the switch to true that makes 2.
    store->adblockEnabled.set(false);
    store->adblockEnabled.set(true);
    SettingsStore::setContentRulesReapplier({});
    EXPECT_EQ(reapplied, 2);
}

TEST_F(SettingsStoreTest, everyAppearanceAssignmentSchedulesTheAppearance)
{
    auto store = load();
    std::vector<Appearance> applied;
    // Set for the whole program rather than for this store, and it writes to a local list, hence
    // the reset below.
    setAppearanceApplier([&](Appearance appearance) { applied.push_back(appearance); });
    store->appearanceMode.set("dark");
    store->appearanceMode.set("dark");
    EXPECT_TRUE(applied.empty()); // Applied on a later turn of the main queue.
    // Runs the queue until both assignments have arrived. The applier may be cleared only after
    // this, or a pending turn would no longer find it.
    EXPECT_TRUE(test::runUntil([&] { return applied.size() == 2; }));
    setAppearanceApplier({});
    // Two equal entries show that the second "dark" was neither skipped as unchanged nor merged
    // with the first.
    EXPECT_EQ(applied, (std::vector<Appearance> { Appearance::Dark, Appearance::Dark }));
    EXPECT_EQ(preferences.stored("appearanceMode"), "\"dark\"");
}

TEST_F(SettingsStoreTest, loadingFixesStayInMemoryUntilTheNextAssignment)
{
    // 200 is below the lower bound of 250, and "cloud" is a backend that does not load, so both
    // values need a fix when read.
    defaults.setDouble("sidebarWidth", 200);
    defaults.setString("aiBackendV2", "cloud");
    auto store = load();
    EXPECT_EQ(store->sidebarWidth.get(), 250);
    EXPECT_EQ(store->aiBackend.get(), AIBackendKind::ollama);

    // A setter repeats none of the fixes.
    store->sidebarWidth.set(100);
    // The setter accepts a backend that loading would replace, just as the width of 100 goes in
    // below the bound.
    store->aiBackend.set(AIBackendKind::cloud);
    EXPECT_EQ(store->sidebarWidth.get(), 100);
    EXPECT_EQ(store->aiBackend.get(), AIBackendKind::cloud);
    EXPECT_EQ(preferences.stored("sidebarWidth"), "100.0");

    // The next store applies the fixes afresh to the stored 100 and "cloud", giving 250 and ollama
    // again.
    auto next = load();
    EXPECT_EQ(next->sidebarWidth.get(), 250);
    EXPECT_EQ(next->aiBackend.get(), AIBackendKind::ollama);
}

TEST_F(SettingsStoreTest, systemDarkStartsFromTheDesktop)
{
    FixedAppearance dark(true);
    // The store is a temporary that lasts until the end of the statement, while the appearance it
    // listens to is declared before it and outlives it.
    EXPECT_TRUE(preferences.load(dark)->systemDark.get());
    EXPECT_FALSE(load()->systemDark.get());
}

TEST_F(SettingsStoreTest, systemDarkFollowsTheDesktopAMomentAfterItChanges)
{
    auto store = load();
    int changes = 0;
    // Connected after loading, so the starting value is not counted.
    countChanges(store->systemDark.changed(), changes);

    appearance.setDark(true);
    EXPECT_FALSE(store->systemDark.get()); // Read again only after a short wait.
    // Runs the main loop, because the delayed refresh can't happen while the test holds the
    // thread.
    EXPECT_TRUE(test::runUntil([&] { return store->systemDark.get(); }));
    EXPECT_EQ(changes, 1);
    // The desktop owns this value, so it is not saved; a stored copy could contradict the desktop
    // at the next launch.
    EXPECT_FALSE(defaults.has("systemDark"));

    appearance.setDark(true); // No real change: nobody is told.
    // Gives the refresh time to come due before the count is read. Checking at once would pass
    // even if a needless notification were on its way.
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsStoreTest, aStoreGoneBeforeTheRefreshIsLeftAlone)
{
    // Taken before loading as a base, so the test counts only the listener its own store adds.
    size_t listeners = appearance.changed().size();
    auto store = load();
    ASSERT_EQ(appearance.changed().size(), listeners + 1);
    appearance.setDark(true);
    // Destroyed between the change and the delayed refresh, the moment when a callback that held
    // on to the store would touch freed memory.
    store.reset();
    EXPECT_EQ(appearance.changed().size(), listeners) << "the store gone no longer listens";
    // The refresh asked for before it went comes due and finds it gone.
    ASSERT_TRUE(test::runPast(0.3));
}

}
