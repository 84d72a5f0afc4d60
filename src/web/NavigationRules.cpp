/*
 * Answers yes or no about schemes, hosts and header values by lowering the input and comparing it
 * with constant tables or prefixes. It keeps no state, so the functions can be called in any
 * order.
 */
#include "web/NavigationRules.h"

#include <algorithm>
#include <array>
#include <string>

namespace vantrel {

namespace {

// Lowers ASCII letters only, so the result does not depend on the process locale and other bytes
// pass unchanged.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

template<size_t count>
bool contains(const std::array<std::string_view, count>& table, std::string_view value)
{
    return std::find(table.begin(), table.end(), value) != table.end();
}

// Entries must be lower case and without a colon, as the comparison is exact. The count must equal
// the number of entries: a larger one leaves empty views at the end, and an empty scheme would
// match.
constexpr std::array<std::string_view, 10> allowedNavigationSchemes {
    "http", "https", "about", "blob", "data", "file", "javascript", "webkit-extension", "safari-web-extension", "vantrel-extension",
};

constexpr std::array<std::string_view, 8> threadSearchHosts {
    "duckduckgo.com", "html.duckduckgo.com", "startpage.com", "www.startpage.com", "qwant.com", "www.qwant.com",
    "www.ecosia.org", "www.bing.com",
};

constexpr std::array<std::string_view, 2> googleSearchPrefixes { "google.", "www.google." };

constexpr std::array<std::string_view, 12> ignoredExternalSchemes {
    "smb", "afp", "nfs", "vnc", "ftp", "x-apple.systempreferences", "applescript", "shortcuts", "x-man-page", "help", "ssh", "telnet",
};

}

bool isAllowedNavigationScheme(std::string_view scheme)
{
    return contains(allowedNavigationSchemes, lowered(scheme));
}

bool isWebScheme(std::string_view scheme)
{
    std::string value = lowered(scheme);
    return value == "http" || value == "https";
}

bool isThreadSearchHost(std::string_view host)
{
    std::string value = lowered(host);
    if (contains(threadSearchHosts, value))
        return true;
    return std::any_of(googleSearchPrefixes.begin(), googleSearchPrefixes.end(), [&](std::string_view prefix) {
        return value.starts_with(prefix) && value.size() > prefix.size();
    });
}

bool isIgnoredExternalScheme(std::string_view scheme)
{
    return contains(ignoredExternalSchemes, lowered(scheme));
}

bool isAttachmentDisposition(std::string_view headerValue)
{
    size_t start = headerValue.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    std::string_view type = headerValue.substr(start);
    // With no separator the whole rest is the type. " Attachment; filename=a.pdf" is cut to
    // "Attachment" and matches once lowered.
    type = type.substr(0, type.find_first_of("; \t"));
    return lowered(type) == "attachment";
}

}
