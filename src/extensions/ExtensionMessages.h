// An extension's translated texts for chrome.i18n: the message files of the
// program's language ("fr"), of the manifest's default language, then
// English, merged in that order of preference; named placeholders are
// turned into the positional ones ("$1"…) they stand for, so that a message
// is filled with its substitutions alone. GTK-free.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace vantrel {

class ExtensionMessages {
public:
    ExtensionMessages() = default;
    ExtensionMessages(const std::string& folder, const std::string& uiLanguage, const std::string& defaultLocale, const std::string& extensionID);

    // The message (names compared without case), filled with up to nine
    // substitutions; empty for an unknown name, as chrome.i18n answers.
    std::string message(const std::string& name, const std::vector<std::string>& substitutions = {}) const;
    // A "__MSG_name__" text filled in; any other text as it is.
    std::string localized(const std::string& text) const;

    // Every message by its lower-cased name, for the page scripts (which
    // fill the substitutions themselves).
    nlohmann::json table() const;

    static std::string fill(const std::string& message, const std::vector<std::string>& substitutions);

private:
    std::map<std::string, std::string> m_messages;
};

}
