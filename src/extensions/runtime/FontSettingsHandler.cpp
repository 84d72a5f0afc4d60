/*
 * Answers chrome.fontSettings by mapping generic families and font sizes to properties of
 * WebKitSettings. One table describes the settings; `functions` makes the rows from it, and
 * `change` checks a call's arguments before it hands the work to the shared ChromeSettings. That
 * object decides which extension controls a value and gets from `setting` a description whose
 * `apply` writes to the followed views. `followWebSettings` brings a new view up to date, and a
 * weak reference drops it from the set when it goes. The destructor has to run while the shared
 * ChromeSettings still exists.
 */
#include "extensions/runtime/FontSettingsHandler.h"

#include "extensions/runtime/HandlerTerms.h"

#include <pango/pangocairo.h>

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

// Each name in the table below starts with this. The constructor registers the handler's keys
// under it and the destructor removes them by the same string.
constexpr const char* prefix = "fonts.";

// One row of the table that ties a setting's key, its name in the extension API and its WebKit
// property together.
struct FontSetting {
    // The setting's name among the controllers' ("fonts.standard").
    const char* name;
    // The generic family ("standard") or the size's function stem
    // ("DefaultFontSize").
    const char* chromeName;
    // The WebKitSettings property.
    const char* property;
    // True for a size, whose property is an unsigned number, and false for a family, whose
    // property is a string. Reading and writing pick the C type by this, so it must agree with the
    // property.
    bool size;
    // The range in pixels, both ends included, that `change` accepts for a size. Families leave
    // both at 0, and nothing reads them there.
    int smallest;
    int largest;
};

const std::vector<FontSetting>& fontSettings()
{
    // Static and constant because pointers to its elements are handed out and captured by the
    // lambdas that `setting` makes, which outlive the call.
    static const std::vector<FontSetting> list {
        { "fonts.standard", "standard", "default-font-family", false, 0, 0 },
        { "fonts.sansserif", "sansserif", "sans-serif-font-family", false, 0, 0 },
        { "fonts.serif", "serif", "serif-font-family", false, 0, 0 },
        { "fonts.fixed", "fixed", "monospace-font-family", false, 0, 0 },
        { "fonts.cursive", "cursive", "cursive-font-family", false, 0, 0 },
        { "fonts.fantasy", "fantasy", "fantasy-font-family", false, 0, 0 },
        // Chrome's own settings offer 9 to 72 pixels for the text and 0
        // (none) to 24 for the smallest; a few smaller text sizes are let
        // through for the extensions that shrink pages on purpose.
        { "fonts.defaultFontSize", "DefaultFontSize", "default-font-size", true, 6, 72 },
        { "fonts.defaultFixedFontSize", "DefaultFixedFontSize", "default-monospace-font-size", true, 6, 72 },
        { "fonts.minimumFontSize", "MinimumFontSize", "minimum-font-size", true, 0, 24 },
    };
    return list;
}

const FontSetting* findFontSetting(const std::string& name)
{
    for (const auto& setting : fontSettings()) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

// Sizes are passed over, so a genericFamily of "DefaultFontSize" finds nothing instead of a size's
// row.
const FontSetting* familySetting(const std::string& genericFamily)
{
    for (const auto& setting : fontSettings()) {
        if (!setting.size && genericFamily == setting.chromeName)
            return &setting;
    }
    return nullptr;
}

// What a web view's settings hold before anything changes them.
WebKitSettings* pristineSettings()
{
    // Made once and kept for the life of the process. Nothing here writes to it, so reading it
    // gives WebKit's defaults even after extensions have changed the views.
    static WebKitSettings* settings = webkit_settings_new();
    return settings;
}

// Gives an integer for a size and a string for a family, the same JSON types `writeSetting` takes,
// so a value read here can be written back. A family without a value reads as an empty string.
json readSetting(WebKitSettings* settings, const FontSetting& setting)
{
    if (setting.size) {
        // `g_object_get` writes through the pointer with the property's own type, so the variable
        // has to be a guint and not the int that is returned.
        guint value = 0;
        g_object_get(settings, setting.property, &value, nullptr);
        return static_cast<int>(value);
    }
    char* value = nullptr;
    g_object_get(settings, setting.property, &value, nullptr);
    std::string text = value ? value : "";
    // For a string property `g_object_get` hands out a copy that the caller owns, so it is freed
    // once `text` has its own.
    g_free(value);
    return text;
}

// A value of the wrong JSON type leaves the property as it is. The cast to unsigned relies on
// `change` having refused negative sizes.
void writeSetting(WebKitSettings* settings, const FontSetting& setting, const json& value)
{
    if (setting.size && value.is_number_integer())
        g_object_set(settings, setting.property, static_cast<guint>(value.get<int>()), nullptr);
    else if (!setting.size && value.is_string())
        g_object_set(settings, setting.property, value.get_ref<const std::string&>().c_str(), nullptr);
}

// A family name as fontconfig could know it: printable, of reasonable
// length.
bool plausibleFamily(const std::string& name)
{
    // The limit of 256 counts bytes, not characters, so a name in a non-Latin script reaches it
    // sooner.
    if (name.empty() || name.size() > 256 || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return false;
    // Without the cast, the bytes of a letter such as "é" (0xC3 0xA9) would be negative where char
    // is signed, and would count as control characters.
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The families Pango knows (the system's and the program's own), by name.
json fontList()
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    std::vector<std::string> names;
    for (int index = 0; index < count; ++index) {
        if (const char* name = pango_font_family_get_name(families[index]))
            names.emplace_back(name);
    }
    // Only the array belongs to the caller. The families in it are the font map's and must not be
    // released here.
    g_free(families);
    std::sort(names.begin(), names.end());
    // `unique` removes only neighbouring duplicates, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    json list = json::array();
    for (const auto& name : names)
        list.push_back({ { "fontId", name }, { "displayName", name } });
    return list;
}

}

FontSettingsHandler::FontSettingsHandler(ExtensionCore& core, ChromeSettings& settings)
    : NamespaceHandler(core)
    , m_settings(settings)
{
    // The callback holds `this`, which is why the destructor must remove the kind before the
    // handler is gone.
    m_settings.addKind(prefix, [this](const std::string& key) { return setting(key); });
}

FontSettingsHandler::~FontSettingsHandler()
{
    // The views get back the browser's own fonts with the runtime's end.
    m_settings.removeKind(prefix);
    // This still asks `m_settings` who controls each setting, and it drops the weak references
    // that carry `this`.
    leaveWebSettings();
}

// Makes a row for the font list and, for each verb, one for fonts and one for each size. "get"
// with "DefaultFontSize" gives "fontSettings.getDefaultFontSize", bound to the key
// "fonts.defaultFontSize"; the font rows pass an empty key, which tells `change` to read the
// family from the details.
std::vector<NamespaceHandler::Row> FontSettingsHandler::functions()
{
    std::vector<Row> rows { row("fontSettings.getFontList", this, &FontSettingsHandler::getFontList) };
    for (std::string verb : { "get", "set", "clear" }) {
        rows.push_back({ "fontSettings." + verb + "Font", [this, verb](const ExtensionCall& call, Reply reply) { change(call, verb, {}, std::move(reply)); } });
        for (const auto& known : fontSettings()) {
            if (!known.size)
                continue;
            rows.push_back({ "fontSettings." + verb + known.chromeName,
                [this, verb, key = std::string(known.name)](const ExtensionCall& call, Reply reply) { change(call, verb, key, std::move(reply)); } });
        }
    }
    return rows;
}

std::optional<Error> FontSettingsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("fontSettings"))
        return failure("The \"fontSettings\" permission is required.");
    return std::nullopt;
}

// Describes one setting to ChromeSettings: its names, its value without extensions, and how to
// write and present it. An unknown key gives nothing.
std::optional<ChromeSetting> FontSettingsHandler::setting(const std::string& key) const
{
    const FontSetting* known = findFontSetting(key);
    if (!known)
        return std::nullopt;
    ChromeSetting setting;
    setting.key = key;
    setting.name = known->chromeName;
    setting.permission = "fontSettings";
    // Each size has an event of its own, such as "fontSettings.onDefaultFontSizeChanged", while
    // the families share one.
    setting.event = known->size ? std::string("fontSettings.on") + known->chromeName + "Changed" : "fontSettings.onFontChanged";
    setting.personValue = readSetting(pristineSettings(), *known);
    setting.controllable = true;
    // A null value means that no extension's value applies, and the views get the default captured
    // here. The set is read when the lambda runs, so views followed later are included.
    setting.apply = [this, known, person = setting.personValue](const json* value) {
        for (WebKitSettings* settings : m_webSettings)
            writeSetting(settings, *known, value ? *value : person);
    };
    // Turns the general form into this API's: a value of 16 for a size becomes "pixelSize": 16,
    // and a family's value becomes "fontId". Families also carry the generic family and script,
    // which `change` takes out of the answer to a get.
    setting.shape = [known](json details) {
        json shaped = { { known->size ? "pixelSize" : "fontId", details["value"] }, { "levelOfControl", details["levelOfControl"] } };
        if (!known->size) {
            shaped["genericFamily"] = known->chromeName;
            shaped["script"] = "Zyyy";
        }
        return shaped;
    };
    return setting;
}

// GObject calls this while the settings object is going away, so the pointer serves only as a key
// and is not looked into. The weak reference is used up by the call and needs no removal.
void FontSettingsHandler::webSettingsFinalized(gpointer data, GObject* settings)
{
    static_cast<FontSettingsHandler*>(data)->m_webSettings.erase(reinterpret_cast<WebKitSettings*>(settings));
}

void FontSettingsHandler::followWebSettings(WebKitSettings* settings)
{
    // Following the same object twice would add a second weak reference, while `leaveWebSettings`
    // removes one per object.
    if (!settings || m_webSettings.count(settings))
        return;
    g_object_weak_ref(G_OBJECT(settings), webSettingsFinalized, this);
    m_webSettings.insert(settings);
    for (const auto& known : fontSettings()) {
        // Only settings an extension controls are written; the others keep what the view was made
        // with.
        if (m_settings.controller(known.name)) {
            if (auto setting = this->setting(known.name))
                writeSetting(settings, known, m_settings.effective(*setting));
        }
    }
}

void FontSettingsHandler::leaveWebSettings()
{
    for (WebKitSettings* settings : m_webSettings) {
        for (const auto& known : fontSettings()) {
            if (m_settings.controller(known.name))
                writeSetting(settings, known, readSetting(pristineSettings(), known));
        }
        // Function and data must be the same pair as when the reference was added. If it stayed,
        // GObject would later call back into a destroyed handler.
        g_object_weak_unref(G_OBJECT(settings), webSettingsFinalized, this);
    }
    m_webSettings.clear();
}

void FontSettingsHandler::getFontList(const ExtensionCall&, Reply reply)
{
    reply(fontList());
}

// Serves all the get, set and clear functions: finds the setting, answers for the cases WebKit has
// no setting for, then passes the rest to ChromeSettings. An empty `sizeKey` means a font.
void FontSettingsHandler::change(const ExtensionCall& call, const std::string& verb, const std::string& sizeKey, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    std::string function = api.substr(api.find('.') + 1);
    std::string shown = "fontSettings." + function;

    // Null is let through because getting or clearing a size reads nothing from the details.
    const json& details = call.argument(0);
    if (!details.is_null() && !details.is_object())
        return reply(wrongType(shown, "details", "an object"));

    // The one setting the call is about, and for a font whether it is of
    // the common script.
    const FontSetting* setting = nullptr;
    bool commonScript = true;
    if (sizeKey.empty()) {
        const json& family = member(details, "genericFamily");
        if (!family.is_string())
            return reply(wrongType(shown, "genericFamily", "a string"));
        setting = familySetting(family.get<std::string>());
        // WebKitGTK picks the font of mathematics itself: no setting to
        // change.
        if (!setting && family == "math") {
            if (verb == "get")
                return reply(json { { "fontId", "" }, { "levelOfControl", "not_controllable" } });
            if (verb == "clear")
                return reply(json());
            return reply(failure("The math font cannot be set in this browser: its engine chooses the font of mathematics itself."));
        }
        if (!setting)
            return reply(wrongType(shown, "genericFamily", "one of \"standard\", \"sansserif\", \"serif\", \"fixed\", \"cursive\", \"fantasy\""));
        const json& script = member(details, "script");
        if (!script.is_null()) {
            if (!script.is_string())
                return reply(wrongType(shown, "script", "a string"));
            const std::string& code = script.get_ref<const std::string&>();
            // Only the form is checked, four ASCII letters: "Latn" passes and counts as a single
            // script, "Lat1" is refused.
            bool wellFormed = code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return g_ascii_isalpha(c); });
            if (!wellFormed)
                return reply(wrongType(shown, "script", "an ISO 15924 script code"));
            commonScript = code == "Zyyy";
        }
    } else {
        setting = findFontSetting(sizeKey);
        if (!setting)
            return reply(failure("chrome." + api + " is not supported by this browser."));
    }
    auto chrome = this->setting(setting->name);
    if (!chrome)
        return reply(failure("chrome." + api + " is not supported by this browser."));

    if (verb == "get") {
        if (!commonScript)
            return reply(json { { "fontId", "" }, { "levelOfControl", "not_controllable" } });
        json answer = m_settings.details(loaded, *chrome);
        answer.erase("genericFamily");
        answer.erase("script");
        return reply(answer);
    }
    if (verb == "clear") {
        // A font can't be set for a single script, so there is nothing to clear and the call
        // succeeds.
        if (!commonScript)
            return reply(json());
        return m_settings.clearValue(loaded, *chrome, std::move(reply));
    }
    json value;
    if (setting->size) {
        const json& size = member(details, "pixelSize");
        if (!size.is_number_integer())
            return reply(wrongType(shown, "pixelSize", "an integer"));
        // Read in 64 bits so that the range check sees the real number. As a 32-bit int,
        // 4294967312 would turn into 16 and be accepted.
        long long pixels = size.get<long long>();
        if (pixels < setting->smallest || pixels > setting->largest)
            return reply(failure("Error in invocation of " + shown + ": 'pixelSize' must be between " + std::to_string(setting->smallest) + " and "
                + std::to_string(setting->largest) + "."));
        value = static_cast<int>(pixels);
    } else {
        if (!commonScript)
            return reply(failure("Fonts for a single script are not supported by this browser: one font serves every script of a generic family. Set it without a script."));
        const json& font = member(details, "fontId");
        if (!font.is_string())
            return reply(wrongType(shown, "fontId", "a string"));
        // Checks the form of the name only; a family that isn't installed is accepted.
        if (!plausibleFamily(font.get<std::string>()))
            return reply(wrongType(shown, "fontId", "the name of a font family"));
        value = font;
    }
    m_settings.setValue(loaded, *chrome, std::move(value), std::move(reply));
}

}
