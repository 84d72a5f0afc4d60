/*
 * Maps extension ids and extension-relative paths to addresses, and the paths in such addresses
 * back to files on disk. A path that comes in with an address loses its query, fragment and
 * leading slashes in bare; resolveExtensionResource then decodes and checks it piece by piece,
 * while extensionResourceType and isWebAccessible judge the same trimmed path by its text. The
 * functions share no state and can be called in any order. Refusals come back as an empty optional
 * or false, without saying which test failed.
 */
#include "extensions/ExtensionResources.h"

#include "extensions/MatchPattern.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"
#include "platform/Url.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vantrel {

namespace {

bool isStoreID(const std::string& id)
{
    // The length test also covers the empty id, for which all_of alone would answer true.
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

// Decodes once: "%252e" gives "%2e", which is not decoded again. A "%" without two hex digits
// after it refuses the whole text.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // The bound is tested before the digits are read. For "a%4", i is 1 and the size 3, so
            // 1 + 2 >= 3 refuses it.
            if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2]))
                return std::nullopt;
            c = static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
            i += 2;
        }
        // Tested after decoding, so a raw NUL and "%00" are both refused; the path is later handed
        // to stat as a C string, which would end there.
        if (c == '\0')
            return std::nullopt;
        decoded += c;
    }
    return decoded;
}

// The path without query or fragment, without its leading slashes.
std::string_view bare(std::string_view path)
{
    path = path.substr(0, path.find_first_of("?#"));
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return path;
}

}

std::string extensionURLHost(const std::string& id)
{
    if (isStoreID(id))
        return id;
    // The digest is 64 hex digits, of which the first 32 are kept; "0" becomes "a" and "f" becomes
    // "p", so the host has the same form as a store id. GLib allocates the text, hence the g_free.
    char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, id.c_str(), static_cast<gssize>(id.size()));
    std::string host;
    for (size_t i = 0; i < 32 && digest[i]; ++i)
        host += static_cast<char>('a' + g_ascii_xdigit_value(digest[i]));
    g_free(digest);
    return host;
}

std::string extensionBaseURL(const std::string& id)
{
    return std::string(extensionScheme) + "://" + extensionURLHost(id) + "/";
}

std::string extensionResourceURL(const std::string& id, std::string_view path)
{
    if (path.find("://") != std::string_view::npos)
        return std::string(path);
    // The base address already ends with a slash: "/a/b.js?x" is joined as "a/b.js?x".
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return extensionBaseURL(id) + std::string(path);
}

std::string extensionContextIdentifier(const std::string& id)
{
    std::string identifier = "studio.quilm.vantrel.ext.";
    for (char c : id)
        identifier += g_ascii_isspace(c) ? '-' : c;
    return identifier;
}

std::optional<std::string> resolveExtensionResource(const std::string& folder, std::string_view path)
{
    std::string root = canonicalPath(folder);
    if (root.empty())
        return std::nullopt;
    std::string candidate = root;
    std::string_view rest = bare(path);
    bool any = false;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view encoded = rest.substr(0, slash);
        // Without the npos case, npos + 1 would wrap to 0 and the loop would take the same last
        // component for ever.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Decoded after the split, so that "%2e%2e" is seen as ".." and "%2F" cannot pass as a
        // separator.
        auto component = percentDecoded(encoded);
        if (!component)
            return std::nullopt;
        if (component->empty() || *component == ".")
            continue;
        // A decoded slash would join two components in one.
        if (*component == ".." || component->find('/') != std::string::npos)
            return std::nullopt;
        candidate = joinPath(candidate, *component);
        any = true;
    }
    // "", "/" and "./" name no component, and the folder itself is not a resource.
    if (!any)
        return std::nullopt;
    // Links are followed before the containment test: a link inside the folder that points out of
    // it resolves to its target and is refused.
    std::string resolved = canonicalPath(candidate);
    if (resolved.empty() || !isStrictDescendant(root, resolved))
        return std::nullopt;
    struct stat info;
    if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return resolved;
}

std::string extensionResourceType(std::string_view path)
{
    // The order of the entries does not matter: each suffix begins with its dot, so ".mjs" does
    // not end in ".js".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types { {
        { ".html", "text/html" },
        { ".htm", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".json", "application/json" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".svg", "image/svg+xml" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff", "font/woff" },
        { ".woff2", "font/woff2" },
        { ".ttf", "font/ttf" },
        { ".otf", "font/otf" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
        { ".mp3", "audio/mpeg" },
        { ".ogg", "audio/ogg" },
        { ".xml", "application/xml" },
    } };
    std::string_view name = bare(path);
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    for (const auto& [suffix, type] : types) {
        if (lowered.size() >= suffix.size() && lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0)
            return std::string(type);
    }
    return "application/octet-stream";
}

bool isWebAccessible(const ExtensionManifest& manifest, std::string_view path, const std::optional<Url>& pageURL)
{
    std::string wanted(bare(path));
    for (const auto& group : manifest.webAccessibleResources) {
        // A group without "matches" admits any page, even an unknown one; a group with them needs
        // a page address to test.
        bool pageAllowed = group.matches.empty() || (pageURL && anyPatternMatches(parsePatterns(group.matches), *pageURL));
        if (!pageAllowed)
            continue;
        for (std::string_view resource : group.resources) {
            while (!resource.empty() && resource.front() == '/')
                resource.remove_prefix(1);
            if (globMatches(resource, wanted))
                return true;
        }
    }
    return false;
}

std::string extensionDataFolder(const std::string& dataFolder, const std::string& id)
{
    return joinPath(joinPath(dataFolder, "ExtensionData"), id);
}

bool isOwnPagePath(const std::string& path)
{
    if (path.empty() || path.size() > 2048)
        return false;
    if (g_uri_peek_scheme(path.c_str()) != nullptr || path.rfind("//", 0) == 0)
        return false;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    // The ".." search below looks at the file part alone, so "panel.html?next=../x" passes.
    std::string file = path.substr(0, path.find_first_of("?#"));
    std::string decoded = file;
    std::transform(decoded.begin(), decoded.end(), decoded.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Encoded dots, slashes and backslashes are refused, not decoded, so the walk below has plain
    // ".." left to find.
    if (decoded.find("%2e") != std::string::npos || decoded.find("%2f") != std::string::npos || decoded.find("%5c") != std::string::npos)
        return false;
    // Whole components are compared: "a/.." gives "a", then ".." and is refused, while "..a"
    // passes. A trailing slash gives one last empty component.
    size_t start = 0;
    while (start <= file.size()) {
        size_t end = file.find('/', start);
        if (end == std::string::npos)
            end = file.size();
        if (file.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

}
