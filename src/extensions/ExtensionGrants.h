// What one extension may do in this run: the API permissions and sites the
// person confirmed when adding it (its manifest's required ones), plus the
// optional ones the person granted later through a question naming the
// extension, kept in the extension's data folder. Nothing the manifest
// lists as optional is granted without that question. GTK-free; main
// thread only.
#pragma once

#include "extensions/ExtensionManifest.h"
#include "extensions/MatchPattern.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ExtensionGrants {
public:
    struct Request {
        std::vector<std::string> permissions;
        std::vector<std::string> origins;
        bool empty() const { return permissions.empty() && origins.empty(); }
    };

    // The largest grants file read: the optional permissions and site
    // patterns the manifest offers, tens of bytes each, a few hundred at
    // most. A larger file, or one that is not a JSON object, is moved aside
    // and the extension starts with its required grants only.
    static constexpr uint64_t maximumFileBytes = 1u << 20;

    // `filePath` none keeps later grants for the run only.
    ExtensionGrants(const ExtensionManifest& manifest, std::optional<std::string> filePath);

    bool hasPermission(const std::string& permission) const;
    // Whether a granted site pattern matches the address.
    bool allowsSite(const Url& url) const;

    // Whether everything asked for is granted.
    bool contains(const Request& request) const;
    // What of the request is not granted yet. An entry the manifest does not
    // list as optional (nor as required) makes the request invalid: none.
    std::optional<Request> missing(const Request& request) const;
    // Grants optional entries (after the person said yes) and saves them.
    void grant(const Request& request);
    // Takes back optional entries. Required ones cannot be taken back: an
    // error text says so and nothing changes.
    std::optional<std::string> revoke(const Request& request);

    // {"permissions": [...], "origins": [...]} for permissions.getAll.
    nlohmann::json all() const;

private:
    bool isOptionalPermission(const std::string& permission) const;
    bool isOptionalOrigin(const MatchPattern& origin) const;
    void save() const;

    std::vector<std::string> m_required;
    std::vector<MatchPattern> m_requiredSites;
    std::vector<std::string> m_optional;
    std::vector<MatchPattern> m_optionalSites;
    // Granted later, in the order they were granted.
    std::vector<std::string> m_granted;
    std::vector<MatchPattern> m_grantedSites;
    std::optional<std::string> m_filePath;
};

}
