// The pieces of web research that need no browser: the results page's
// address, the reading of one result record (with the search service's
// redirect undone and its own links dropped), the numbered observation of
// "search", the read budget of each backend and the host a reading names.
#pragma once

#include "platform/Url.h"
#include "storage/SettingsEnums.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One web search result.
struct ResearchResult {
    std::string title;
    Url url;
    std::string snippet;

    friend bool operator==(const ResearchResult&, const ResearchResult&) = default;
};

namespace ResearchTools {

// Where the plain HTML results are asked for, and the service's own domain
// (its sponsored and internal links are left out).
inline constexpr const char* searchOrigin = "https://html.duckduckgo.com";
inline constexpr const char* serviceDomain = "duckduckgo.com";

// origin + "/html/?q=" + the encoded query + "&kl=fr-fr". The query is
// encoded in UTF-8 outside the unreserved characters, so "C++ & co" stays
// one query. None when the origin makes no address.
std::optional<Url> resultsPageURL(std::string_view origin, std::string_view query);

// The result of one record {t, u, s}: none without a usable "u", or when
// the address (after undoing the service's "uddg" redirect) lies on the
// service's domain.
std::optional<ResearchResult> parseResult(const nlohmann::json& record);
// The results of the page script's JSON text: none for anything but an
// array of objects whose members are all texts.
std::vector<ResearchResult> parseResults(const std::optional<nlohmann::json>& value);

// "1. title\n   address\n   snippet" entries joined by line feeds, or
// "Aucun résultat.".
std::string searchObservation(const std::vector<ResearchResult>& results);

// Characters of page text one "read" may return, by backend.
size_t readBudget(AIBackendKind backend);
// The budget shared by `pages` pages, never under 500 each.
size_t perPageBudget(AIBackendKind backend, size_t pages);

// The host with every "www." removed, or the whole address without a host.
std::string readingHost(const Url& url);

// "### address\n" + the first `budget` characters + "\n\n".
std::string readBlock(const Url& url, std::string_view text, size_t budget);

}

}
