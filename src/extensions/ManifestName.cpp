/*
 * Finds the name to show for an extension folder. The manifest's "name" is returned as it stands
 * unless it is a message reference; then the key is looked up in one locale folder after another
 * until one yields a text. Both JSON files go through the same bounded reader, and a missing or
 * malformed one yields none rather than an error, so the search moves on.
 */
#include "extensions/ManifestName.h"

#include "platform/FileSystem.h"
#include "platform/FileSystem.h"
#include "storage/Json.h"

#include <glib.h>

namespace vantrel {

namespace {

// Manifests and message files are small; a larger one is not read.
constexpr size_t maximumFileBytes = 4u << 20;

std::string lowered(const std::string& text)
{
    // g_utf8_strdown needs valid UTF-8, so other text is compared as it is.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    char* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(down);
    g_free(down);
    return result;
}

std::optional<nlohmann::json> readObject(const std::string& path)
{
    auto text = readExtensionFile(path);
    if (!text)
        return std::nullopt;
    auto parsed = parseJSON(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<std::string> messageIn(const std::string& folder, const std::string& locale, const std::string& key)
{
    auto messages = readObject(joinPath(joinPath(joinPath(folder, "_locales"), locale), "messages.json"));
    if (!messages)
        return std::nullopt;
    for (const auto& [name, value] : messages->items()) {
        // The caller passes a lower-cased key, so lowering each name here makes the lookup ignore
        // case.
        if (lowered(name) != key)
            continue;
        // The first entry with this name decides: a malformed one ends this locale's search, and
        // the caller tries the next locale.
        if (!value.is_object())
            return std::nullopt;
        auto message = value.find("message");
        if (message == value.end() || !message->is_string())
            return std::nullopt;
        return message->get<std::string>();
    }
    return std::nullopt;
}

}

std::optional<std::string> readExtensionFile(const std::string& path)
{
    auto text = readRegularFile(path, maximumFileBytes);
    if (!text)
        return std::nullopt;
    if (text->rfind("\xEF\xBB\xBF", 0) == 0)
        text->erase(0, 3);
    return text;
}

std::optional<std::string> localizedExtensionName(const std::string& folder)
{
    return localizedExtensionName(folder, currentLanguageCode());
}

std::optional<std::string> localizedExtensionName(const std::string& folder, const std::string& language)
{
    auto manifest = readObject(joinPath(folder, "manifest.json"));
    if (!manifest || manifest->empty())
        return std::nullopt;
    auto nameField = manifest->find("name");
    if (nameField == manifest->end() || !nameField->is_string())
        return std::nullopt;
    std::string name = nameField->get<std::string>();

    constexpr std::string_view prefix = "__MSG_";
    constexpr std::string_view suffix = "__";
    if (name.rfind(prefix, 0) != 0 || name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return name;
    // "__MSG_appName__" gives the key "appname". In "__MSG__" prefix and suffix overlap: its 7
    // characters are fewer than the 8 both need, and the length subtraction would wrap around, so
    // the key is left empty.
    std::string key = name.size() <= prefix.size() + suffix.size() ? std::string() : lowered(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));

    std::string defaultLocale = "en";
    auto declared = manifest->find("default_locale");
    if (declared != manifest->end() && declared->is_string())
        defaultLocale = declared->get<std::string>();

    for (const auto& candidate : { language.empty() ? std::string("fr") : language, defaultLocale, std::string("en") }) {
        // A locale names a folder inside "_locales", never a path.
        if (candidate.empty() || candidate.find('/') != std::string::npos || candidate == "." || candidate == "..")
            continue;
        if (auto message = messageIn(folder, candidate, key))
            return message;
    }
    // With no message found, the raw reference is returned rather than none.
    return name;
}

std::string languageOfLocale(const std::string& locale)
{
    // Cuts at the first separator: "fr_FR.UTF-8" gives "fr", and "C.UTF-8" gives "C", which counts
    // as no language. Without a separator the whole text is kept.
    size_t end = locale.find_first_of("_.@-");
    std::string language = locale.substr(0, end);
    if (language == "C" || language == "POSIX")
        return {};
    return language;
}

std::string currentLanguageCode()
{
    // GLib lists the names by preference; only the first is looked at.
    const gchar* const* names = g_get_language_names();
    if (names && names[0]) {
        std::string language = languageOfLocale(names[0]);
        if (!language.empty())
            return language;
    }
    return "fr";
}

}
