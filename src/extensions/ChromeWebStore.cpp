/*
 * Builds the store's addresses from its two hosts and reads extension ids out of links.
 * extensionIDOfPage checks scheme and host first, then hands the trimmed address to
 * extensionIDInText, which looks at the text alone and knows nothing of hosts.
 */
#include "extensions/ChromeWebStore.h"

#include "platform/TextTrim.h"

#include <glib.h>

namespace vantrel {

const ChromeWebStore& ChromeWebStore::standard()
{
    static const ChromeWebStore store { "https://clients2.google.com", "chromewebstore.google.com" };
    return store;
}

std::string ChromeWebStore::packageURL(const std::string& id) const
{
    // The value of x is itself a small query, "id=...&uc". Its "=" and "&" are percent-encoded so
    // that they stay inside that one parameter.
    return packageBase + "/service/update2/crx?response=redirect&prodversion=140.0.0.0&acceptformat=crx2,crx3&x=id%3D" + id + "%26uc";
}

std::string ChromeWebStore::categoryPageURL() const
{
    return "https://" + webHost + "/category/extensions";
}

std::optional<std::string> ChromeWebStore::extensionIDOfPage(const std::optional<Url>& url) const
{
    if (!url || url->scheme() != "https" || url->host() != webHost)
        return std::nullopt;
    return extensionIDInText(trimmedLink(url->absoluteString()));
}

std::optional<std::string> extensionIDInText(std::string_view text)
{
    // The pattern is fixed; a failure to build it counts as no match.
    static GRegex* pattern = g_regex_new("\\b([a-p]{32})\\b", GRegexCompileFlags(0), GRegexMatchFlags(0), nullptr);
    // GRegex needs valid UTF-8 here, so other text counts as holding no id.
    if (!pattern || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    GMatchInfo* match = nullptr;
    std::optional<std::string> id;
    if (g_regex_match_full(pattern, text.data(), static_cast<gssize>(text.size()), 0, GRegexMatchFlags(0), &match, nullptr)) {
        int start = 0;
        int end = 0;
        // The positions are byte offsets, which is what substr takes.
        if (g_match_info_fetch_pos(match, 1, &start, &end) && start >= 0)
            id = std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    g_match_info_free(match);
    return id;
}

std::string trimmedLink(std::string_view text)
{
    // Blanks and line ends of any script: what the user may paste around a
    // link.
    auto isSpace = [](gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; };
    // Text that is not valid UTF-8 comes back unchanged.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    return trimmedEnds(text, isSpace);
}

}
