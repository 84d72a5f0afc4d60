// The ChromeSetting objects shared by chrome.privacy, chrome.proxy and
// chrome.fontSettings: get, set and clear with Chrome's scopes and levels of
// control. Several extensions may set the same setting; the one installed
// last (the later in the store's list, then the one loaded later) controls
// it, as Chrome orders them, whatever the order they set it in. An
// extension's values go with it when it is unloaded, and the person's value
// comes back when none is left. An extension is never allowed at incognito
// preferences. Each namespace adds its kind of settings (by the prefix of
// their keys); the privacy handler owns this piece and hands it to the
// proxy and fontSettings handlers. Main thread only.
#pragma once

#include "extensions/runtime/ExtensionCore.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vantrel {

// A setting an extension reads and sets through a ChromeSetting object
// (chrome.privacy's, chrome.proxy.settings) or chrome.fontSettings. While
// extensions have set it, the one installed last controls it, as in Chrome;
// the person's value comes back when none has.
struct ChromeSetting {
    std::string key;
    // Its name in errors ("websites.thirdPartyCookiesAllowed").
    std::string name;
    // What an extension needs to read or set it, and the event its changes
    // reach in the extension's pages.
    std::string permission;
    std::string event;
    // The value while no extension controls it.
    nlohmann::json personValue;
    // Whether an extension may set it in this browser.
    bool controllable { false };
    // Checks a value an extension sets and gives it as the setting keeps it
    // (the error names `api`).
    std::function<Expected<nlohmann::json>(const nlohmann::json& value, const std::string& api)> check;
    // Puts the controlling extension's value in force, or, with none, the
    // person's again.
    std::function<void(const nlohmann::json* value)> apply;
    // Gives {value, levelOfControl} the shape its namespace answers and
    // sends it in (chrome.fontSettings names the value fontId or
    // pixelSize); none keeps it as it is.
    std::function<nlohmann::json(nlohmann::json details)> shape;
};

class ChromeSettings {
public:
    using Loaded = ExtensionCore::Loaded;
    using Reply = ExtensionCore::Reply;
    // The setting of a key of the kind, if there is one.
    using Lookup = std::function<std::optional<ChromeSetting>(const std::string& key)>;

    explicit ChromeSettings(ExtensionCore& core)
        : m_core(core)
    {
    }
    ChromeSettings(const ChromeSettings&) = delete;
    ChromeSettings& operator=(const ChromeSettings&) = delete;

    // A kind of settings, by the prefix of their keys ("privacy.",
    // "proxy.settings", "fonts."), and its end: every setting of the kind
    // an extension set goes back to the person's value.
    void addKind(const std::string& prefix, Lookup lookup);
    void removeKind(const std::string& prefix);

    std::optional<ChromeSetting> setting(const std::string& key) const;
    // types.ChromeSetting.get, set and clear.
    void call(Loaded& loaded, const ChromeSetting& setting, const std::string& function, const nlohmann::json& details, Reply reply);
    // The extension that controls the key, the value in force and what an
    // extension is told of it ({value, levelOfControl}, in the setting's
    // shape).
    Loaded* controller(const std::string& key) const;
    nlohmann::json effective(const ChromeSetting& setting) const;
    nlohmann::json details(const Loaded& loaded, const ChromeSetting& setting) const;
    // Whether the extension set the key, and its value set or cleared: the
    // call is answered, then the setting's new state is put in force and
    // heard of.
    bool hasValue(const Loaded& loaded, const std::string& key) const;
    void setValue(Loaded& loaded, const ChromeSetting& setting, nlohmann::json value, Reply reply);
    void clearValue(Loaded& loaded, const ChromeSetting& setting, Reply reply);
    // The extension's values go with it; the next one's (or the person's)
    // come into force.
    void release(Loaded& loaded);

private:
    // What each extension that may read the setting would be told now, by host.
    std::map<std::string, nlohmann::json> views(const ChromeSetting& setting) const;
    void changed(const ChromeSetting& setting, const std::map<std::string, nlohmann::json>& before);

    ExtensionCore& m_core;
    std::map<std::string, Lookup> m_kinds;
    // The values each extension set, by its host and the setting's key
    // ("privacy.websites.thirdPartyCookiesAllowed", "proxy.settings").
    std::map<std::string, std::map<std::string, nlohmann::json>> m_values;
};

}
