/*
 * Builds a search address from the engine's fixed prefix and the percent-encoded query.
 */
#include "storage/SettingsEnums.h"

#include <string>

namespace vantrel {

namespace {

// Each prefix ends in an open "q=", so the query must come last: "a&b" gives "q=a%26b".
std::string_view resultsPageAddress(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::duckduckgo:
        return "https://duckduckgo.com/?q=";
    case SearchEngine::startpage:
        return "https://www.startpage.com/do/search?q=";
    case SearchEngine::qwant:
        return "https://www.qwant.com/?q=";
    case SearchEngine::ecosia:
        return "https://www.ecosia.org/search?q=";
    case SearchEngine::google:
        return "https://www.google.com/search?q=";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // of an unhandled engine.
    return "https://duckduckgo.com/?q=";
}

}

Url searchURL(SearchEngine engine, std::string_view query)
{
    std::string address(resultsPageAddress(engine));
    address += percentEncodeQuery(query);
    // The encoded query is plain ASCII without delimiters, so the address
    // always parses.
    return *Url::parse(address);
}

}
