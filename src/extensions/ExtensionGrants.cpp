/*
 * Tracks which permissions and sites an extension holds: those its manifest requires, plus
 * optional ones granted later and kept in a file. Queries consult both sets, while grant() and
 * revoke() alter only the granted one and then save it. A caller asks missing() what still needs
 * consent, then passes the accepted request to grant(). Sites are compared by pattern coverage, so
 * a broad pattern answers for the narrower ones under it.
 */
#include "extensions/ExtensionGrants.h"

#include "extensions/NameLists.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/Json.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;

bool coveredByAny(const MatchPattern& pattern, const std::vector<MatchPattern>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const MatchPattern& broader) { return pattern.isCoveredBy(broader); });
}

}

// Without a file path the grants live in memory only. A file that cannot be read leaves the object
// with the manifest's required access and no grants.
ExtensionGrants::ExtensionGrants(const ExtensionManifest& manifest, std::optional<std::string> filePath)
    : m_required(manifest.apiPermissions())
    , m_requiredSites(parsePatterns(manifest.requiredHostPatterns()))
    , m_optional(manifest.optionalApiPermissions())
    , m_optionalSites(parsePatterns(manifest.optionalHostPatterns()))
    , m_filePath(std::move(filePath))
{
    if (!m_filePath)
        return;
    auto text = readStoreFile(*m_filePath, maximumFileBytes);
    if (!text)
        return;
    auto stored = parseJSON(*text);
    if (!stored || !stored->is_object()) {
        // Kept aside: the next grant would otherwise save over it.
        setAsideDamagedFile(*m_filePath);
        return;
    }
    // Only what the manifest still offers as optional comes back: a grant
    // for something the extension no longer lists lapses.
    if (auto permissions = stored->find("permissions"); permissions != stored->end() && permissions->is_array()) {
        for (const auto& entry : *permissions) {
            // Repeated names in the file are taken once.
            if (entry.is_string() && isOptionalPermission(entry.get<std::string>()) && !listed(m_granted, entry.get<std::string>()))
                m_granted.push_back(entry.get<std::string>());
        }
    }
    if (auto origins = stored->find("origins"); origins != stored->end() && origins->is_array()) {
        for (const auto& entry : *origins) {
            auto pattern = entry.is_string() ? MatchPattern::parse(entry.get<std::string>()) : std::nullopt;
            if (pattern && isOptionalOrigin(*pattern))
                m_grantedSites.push_back(*pattern);
        }
    }
}

bool ExtensionGrants::isOptionalPermission(const std::string& permission) const
{
    return listed(m_optional, permission);
}

bool ExtensionGrants::isOptionalOrigin(const MatchPattern& origin) const
{
    return coveredByAny(origin, m_optionalSites);
}

bool ExtensionGrants::hasPermission(const std::string& permission) const
{
    return listed(m_required, permission) || listed(m_granted, permission);
}

// Optional sites do not count until they are granted; being listed in the manifest is not enough.
bool ExtensionGrants::allowsSite(const Url& url) const
{
    return anyPatternMatches(m_requiredSites, url) || anyPatternMatches(m_grantedSites, url);
}

// Everything asked for must be held, so an empty request gives true and an origin that does not
// parse gives false.
bool ExtensionGrants::contains(const Request& request) const
{
    for (const auto& permission : request.permissions) {
        if (!hasPermission(permission))
            return false;
    }
    for (const auto& origin : request.origins) {
        auto pattern = MatchPattern::parse(origin);
        if (!pattern || (!coveredByAny(*pattern, m_requiredSites) && !coveredByAny(*pattern, m_grantedSites)))
            return false;
    }
    return true;
}

// None means the request can't be granted at all, while an empty result means everything is
// already held. With "storage" required and "tabs" optional, asking for both returns just "tabs";
// adding an undeclared "history" returns none.
std::optional<ExtensionGrants::Request> ExtensionGrants::missing(const Request& request) const
{
    Request needed;
    for (const auto& permission : request.permissions) {
        if (hasPermission(permission))
            continue;
        if (!isOptionalPermission(permission))
            return std::nullopt;
        if (!listed(needed.permissions, permission))
            needed.permissions.push_back(permission);
    }
    for (const auto& origin : request.origins) {
        auto pattern = MatchPattern::parse(origin);
        if (!pattern)
            return std::nullopt;
        if (coveredByAny(*pattern, m_requiredSites) || coveredByAny(*pattern, m_grantedSites))
            continue;
        if (!isOptionalOrigin(*pattern))
            return std::nullopt;
        // The origin is kept as the extension wrote it, not as the parsed pattern prints it;
        // duplicates are dropped by exact text.
        if (!listed(needed.origins, origin))
            needed.origins.push_back(origin);
    }
    return needed;
}

// Entries the manifest does not offer as optional are skipped silently, so a request cannot widen
// access beyond the manifest. Access already held is not added twice.
void ExtensionGrants::grant(const Request& request)
{
    for (const auto& permission : request.permissions) {
        if (isOptionalPermission(permission) && !hasPermission(permission))
            m_granted.push_back(permission);
    }
    for (const auto& origin : request.origins) {
        auto pattern = MatchPattern::parse(origin);
        if (pattern && isOptionalOrigin(*pattern) && !coveredByAny(*pattern, m_grantedSites))
            m_grantedSites.push_back(*pattern);
    }
    save();
}

// Both checks run over the whole request before anything is erased, so a refused request changes
// nothing. A text is the refusal; none means success, even when nothing was there to remove.
std::optional<std::string> ExtensionGrants::revoke(const Request& request)
{
    for (const auto& permission : request.permissions) {
        if (listed(m_required, permission))
            return std::string("You cannot remove required permissions.");
    }
    for (const auto& origin : request.origins) {
        auto pattern = MatchPattern::parse(origin);
        // An origin that is also covered by an optional pattern passes, since a grant for it may
        // exist.
        if (pattern && coveredByAny(*pattern, m_requiredSites) && !isOptionalOrigin(*pattern))
            return std::string("You cannot remove required permissions.");
    }
    std::erase_if(m_granted, [&](const std::string& permission) { return listed(request.permissions, permission); });
    std::erase_if(m_grantedSites, [&](const MatchPattern& granted) {
        return std::any_of(request.origins.begin(), request.origins.end(), [&](const std::string& origin) {
            auto pattern = MatchPattern::parse(origin);
            return pattern && granted.isCoveredBy(*pattern);
        });
    });
    save();
    return std::nullopt;
}

// Required entries come before granted ones in both arrays.
json ExtensionGrants::all() const
{
    json permissions = json::array();
    for (const auto& permission : m_required)
        permissions.push_back(permission);
    for (const auto& permission : m_granted)
        permissions.push_back(permission);
    json origins = json::array();
    for (const auto& site : m_requiredSites)
        origins.push_back(site.text());
    for (const auto& site : m_grantedSites)
        origins.push_back(site.text());
    return { { "permissions", permissions }, { "origins", origins } };
}

void ExtensionGrants::save() const
{
    if (!m_filePath)
        return;
    json origins = json::array();
    // Only grants are stored; required access is read from the manifest each time.
    for (const auto& site : m_grantedSites)
        origins.push_back(site.text());
    std::string text = json { { "permissions", m_granted }, { "origins", origins } }.dump();
    std::string path = *m_filePath;
    // The job holds its own copies of path and text, so it does not depend on this object, which
    // may change or be destroyed before the write runs.
    SerialQueue::disk().submit([path, text = std::move(text)] {
        char* folder = g_path_get_dirname(path.c_str());
        ensurePrivateDirectory(folder);
        g_free(folder);
        writeAtomically(text, path);
    });
}

}
