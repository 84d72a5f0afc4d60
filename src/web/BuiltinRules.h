// The shield's fixed blocking data (ad and tracker hosts, measurement
// endpoints, ad script paths, ad container selectors) and the one content
// rule list built from it. The host tables are data files compiled into the
// program (resources/shield/), drawn from EasyList and EasyPrivacy. A change to any table changes the rule text, its
// hash and so the name the compiled list is stored under. Read by the
// content blocker, the tracker counter script and the shield settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::BuiltinRules {

// The entries of a host table file: one a line, surrounding blanks
// trimmed, empty and "#" lines skipped. An entry holding anything but
// lower-case letters, digits, "." and "-" (and, after a "/", "_" and "/")
// is skipped with a warning: it could not stand in a rule's pattern.
std::vector<std::string> parseTable(std::string_view text);

std::span<const char* const> adHosts();
std::span<const char* const> trackerHosts();
// Further hosts, and a few "host/path" entries that the host rules skip.
std::span<const char* const> extraBlockEntries();
std::span<const char* const> trackerURLPatterns();
std::span<const char* const> scriptPathPatterns();
std::span<const char* const> cosmeticSelectors();
// One unanchored pattern of the same measurement endpoints, for the
// tracker counter; it also matches them inside any URL text.
const char* trackerPingPattern();

// The distinct hosts of the three host tables, in byte order.
std::vector<std::string> blockedHosts();

// The content rule list in WebKit's content-blocker JSON, compact; built once.
const std::string& rulesJSON();
// The 64-bit FNV-1a hash of rulesJSON() in lower-case base 36; built once.
const std::string& rulesHash();

// The two pieces of rulesHash, for tests of other texts.
uint64_t fnv1a64(std::string_view bytes);
std::string base36(uint64_t value);

// Builds the rule list from given tables (rulesJSON() uses the built-in ones).
std::string makeRulesJSON(const std::vector<std::string>& hosts, std::span<const char* const> endpointPatterns, std::span<const char* const> scriptPatterns, std::span<const char* const> selectors);

}
