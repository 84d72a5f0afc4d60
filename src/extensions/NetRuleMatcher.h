// The network rules WebKit's content rules cannot carry (redirects, request
// header changes, rules bound to methods or tabs), applied by the program's
// own module in the web process just before each request of a page leaves.
// The UI process turns a checked chrome.declarativeNetRequest rule into a
// compact form (`carriedRule`), sends every extension's carried rules and
// the table of ordinary pages to the web processes, and the module decides
// each request with `NetRuleMatcher`, which files each extension's rules
// by the host their address filter anchors to, the domains they name or a
// token their filter needs, so a request is matched with the few rules its
// address and page may meet (a store blocker carries thousands). Both
// sides share this file; it uses
// the standard library, GLib (its PCRE2 expressions and GUri) and libsoup's
// domain table only. Every input is bounded and checked: a damaged or
// hostile message gives no rule, never a crash.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

namespace NetRuleCarrying {
// The user message names between the program and its web process module.
inline constexpr const char* stateMessage = "vantrel-net-rules";
// A request of an ordinary page, reported to its view while some loaded
// extension may observe requests (chrome.webRequest).
inline constexpr const char* requestMessage = "vantrel-web-request";
// Sent by the module to the program once it is loaded in a web process.
inline constexpr const char* moduleReadyMessage = "vantrel-module-ready";
// The longest report the program reads, and the longest address reported
// (a longer one is not reported).
inline constexpr size_t maximumReportBytes = 256u << 10;
inline constexpr size_t maximumReportedURLLength = 64u << 10;
// The request headers a report carries at most, each at most this long.
inline constexpr size_t maximumReportedHeaders = 100;
inline constexpr size_t maximumReportedHeaderBytes = 8u << 10;
// The longest state text a web process reads.
inline constexpr size_t maximumStateBytes = 64u << 20;
// The most carried rules (with the allow rules they must respect) one
// extension sends.
inline constexpr size_t maximumRulesPerExtension = 30000;
// The longest address a redirect makes.
inline constexpr size_t maximumRedirectLength = 256u << 10;
// The most header changes one rule makes.
inline constexpr size_t maximumHeaderChanges = 100;
}

// A rule in the form the web process reads, or why it cannot be carried.
struct CarriedRuleResult {
    std::optional<nlohmann::json> rule;
    std::string reason;
};

// The compact form of a checked rule. `extensionOrigin` resolves
// extensionPath redirects; `webAccessible` says whether a path is listed in
// the manifest's web_accessible_resources (Chrome's condition for such a
// redirect).
CarriedRuleResult carriedRule(const nlohmann::json& rule, const std::string& extensionOrigin, const std::function<bool(const std::string&)>& webAccessible);

// Why GLib's expressions (those the web process matches) refuse a
// regexFilter; none when they take it.
std::optional<std::string> carriedRegexProblem(const std::string& regex, bool caseSensitive);

// One request as the web process sees it.
struct CarriedRequest {
    std::string url;
    // Lower-case, as the rules name methods.
    std::string method { "get" };
    // The address of the page's top document (what initiatorDomains and
    // domainType compare with).
    std::string pageURL;
    // The rules' resource type names the request may be: one when the
    // request tells, several when it leaves its kind open.
    std::vector<std::string> types { "other" };
    int tabID { -1 };
};

struct CarriedOutcome {
    bool block { false };
    std::optional<std::string> redirect;
    struct HeaderChange {
        std::string header;
        // "set", "append" or "remove".
        std::string operation;
        std::string value;
    };
    std::vector<HeaderChange> headers;
};

class NetRuleMatcher {
public:
    NetRuleMatcher();
    ~NetRuleMatcher();
    NetRuleMatcher(const NetRuleMatcher&) = delete;
    NetRuleMatcher& operator=(const NetRuleMatcher&) = delete;

    // Takes a state text the program sent:
    // {"extensions": [{"origin": …, "rules": [compact rules]}],
    //  "observe": <bool>, "pending": [{"origin": …, "file": <path>}],
    //  "pages": {"<page id>": <tab id>}}; each part
    // given replaces the one held ("observe" comes with the rules: whether
    // requests are reported to the program; "pending" names the files of
    // the block and allow rules of lists WebKit is still compiling,
    // PendingNetRules.h). A damaged text leaves no rule and no page; a damaged rule
    // or file is left out. Answers whether the text was read.
    bool load(const std::string& text);

    // Whether the page is an ordinary view the extensions run in.
    std::optional<int> tabOfPage(uint64_t pageID) const;
    size_t ruleCount() const;
    // Whether any rule applies: carried ones, or those of lists still
    // compiling.
    bool hasRules() const;
    // Whether some loaded extension may observe the pages' requests.
    bool observesRequests() const { return m_observe; }

    // How `decide` finds the rules that may match: through the index of
    // the hosts, domains and tokens their conditions need, or by looking
    // at every rule (what the index must agree with; tests and
    // benchmarks).
    enum class RuleLookup { indexed, everyRule };
    // What the rules do to one request of an ordinary page.
    CarriedOutcome decide(const CarriedRequest& request, RuleLookup lookup = RuleLookup::indexed) const;

    struct Rule;
    struct Extension;
    struct Pending;

private:
    std::vector<std::unique_ptr<Extension>> m_extensions;
    // The longest key of any extension's index: no longer text of a
    // request is looked up.
    size_t m_longestKey { 0 };
    std::vector<std::unique_ptr<Pending>> m_pending;
    std::map<uint64_t, int> m_pages;
    bool m_observe { false };
};

}
