/*
 * Builds one table of message texts for an extension and answers lookups in it. The constructor
 * fills the table by calling mergeLocale once per candidate locale, then adds the predefined "@@"
 * entries. Names pass through lowered both when stored and when looked up, which makes the
 * comparison ignore case. Named placeholders are expanded during the merge, so fill has only "$$"
 * and "$1" to "$9" left to handle.
 */
#include "extensions/ExtensionMessages.h"

#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"
#include "storage/Json.h"

#include <glib.h>

namespace vantrel {

namespace {

// Text that is not valid UTF-8 comes back unchanged, because g_utf8_strdown requires valid input.
std::string lowered(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    char* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(down);
    g_free(down);
    return result;
}

// "Bonjour $USER$" with {"user": {"content": "$1"}} becomes "Bonjour $1".
std::string expandPlaceholders(const std::string& message, const nlohmann::json& placeholders)
{
    // A message without placeholders arrives here with a null value and keeps its dollar signs for
    // fill.
    if (!placeholders.is_object())
        return message;
    std::map<std::string, std::string> contents;
    for (const auto& [name, value] : placeholders.items()) {
        if (value.is_object()) {
            if (auto content = value.find("content"); content != value.end() && content->is_string())
                contents[lowered(name)] = content->get<std::string>();
        }
    }
    std::string result;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '$') {
            size_t close = message.find('$', i + 1);
            // An empty name, as in "$$", is not a placeholder. When a name is unknown only its
            // opening "$" is copied, so its closing one can still open the next name: with only
            // "user" known as "$1", "$a$user$" becomes "$a$1".
            if (close != std::string::npos && close > i + 1) {
                auto found = contents.find(lowered(message.substr(i + 1, close - i - 1)));
                if (found != contents.end()) {
                    result += found->second;
                    // Resumes after the closing "$". In "Bonjour $USER$", i goes from 8 to 13 and
                    // the loop then steps to 14. The inserted content is not scanned again.
                    i = close;
                    continue;
                }
            }
        }
        result += message[i];
    }
    return result;
}

// Adds only names that the table lacks, so the order of the calls decides which locale wins. A
// missing, unparsable or non-object file adds nothing.
void mergeLocale(std::map<std::string, std::string>& messages, const std::string& folder, const std::string& locale)
{
    // A locale names a folder inside "_locales", never a path.
    if (locale.empty() || locale.find('/') != std::string::npos || locale == "." || locale == "..")
        return;
    auto text = readExtensionFile(joinPath(joinPath(joinPath(folder, "_locales"), locale), "messages.json"));
    auto parsed = text ? parseJSON(*text) : std::nullopt;
    if (!parsed || !parsed->is_object())
        return;
    for (const auto& [name, value] : parsed->items()) {
        std::string key = lowered(name);
        if (messages.count(key) || !value.is_object())
            continue;
        // An entry skipped here leaves its name free for a later locale to supply.
        auto message = value.find("message");
        if (message == value.end() || !message->is_string())
            continue;
        auto placeholders = value.find("placeholders");
        messages[key] = expandPlaceholders(message->get<std::string>(), placeholders != value.end() ? *placeholders : nlohmann::json());
    }
}

}

ExtensionMessages::ExtensionMessages(const std::string& folder, const std::string& uiLanguage, const std::string& defaultLocale, const std::string& extensionID)
{
    // The most wanted first: a message already found is kept.
    mergeLocale(m_messages, folder, uiLanguage);
    mergeLocale(m_messages, folder, defaultLocale);
    mergeLocale(m_messages, folder, "en");
    // Assigned after the merges, so these values replace any entry of the same name from a message
    // file.
    m_messages["@@extension_id"] = extensionID;
    m_messages["@@ui_locale"] = uiLanguage;
    m_messages["@@bidi_dir"] = "ltr";
    m_messages["@@bidi_reversed_dir"] = "rtl";
    m_messages["@@bidi_start_edge"] = "left";
    m_messages["@@bidi_end_edge"] = "right";
}

// Makes a single pass, so a "$2" inside a substitution stays as text. A position without a
// substitution disappears: "$1 sur $2" with only "3" gives "3 sur ". "$10" is the first
// substitution followed by "0".
std::string ExtensionMessages::fill(const std::string& message, const std::vector<std::string>& substitutions)
{
    std::string result;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '$' && i + 1 < message.size()) {
            char next = message[i + 1];
            if (next == '$') {
                result += '$';
                ++i;
                continue;
            }
            if (next >= '1' && next <= '9') {
                size_t index = static_cast<size_t>(next - '1');
                if (index < substitutions.size())
                    result += substitutions[index];
                ++i;
                continue;
            }
        }
        result += message[i];
    }
    return result;
}

std::string ExtensionMessages::message(const std::string& name, const std::vector<std::string>& substitutions) const
{
    auto found = m_messages.find(lowered(name));
    if (found == m_messages.end())
        return {};
    return fill(found->second, substitutions);
}

std::string ExtensionMessages::localized(const std::string& text) const
{
    constexpr std::string_view prefix = "__MSG_";
    constexpr std::string_view suffix = "__";
    // The size test demands at least one character of name and keeps prefix and suffix from
    // overlapping. "__MSG_appName__" has 15 characters, of which 15 - 6 - 2 = 7 are the name.
    if (text.size() <= prefix.size() + suffix.size() || text.rfind(prefix, 0) != 0 || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return text;
    std::string found = message(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
    // An unknown name and a message that comes out empty are treated alike: the raw text is
    // returned.
    return found.empty() ? text : found;
}

nlohmann::json ExtensionMessages::table() const
{
    // Starts as an object so that an empty table gives {} rather than null.
    nlohmann::json table = nlohmann::json::object();
    for (const auto& [name, message] : m_messages)
        table[name] = message;
    return table;
}

}
