// chrome.declarativeNetRequest rules as WebKit content rules: the checks
// Chrome makes on a rule an extension gives, and the translation of a set of
// checked rules into one WebKit content rule list (the engine the shield
// already uses), ordered so that WebKit's "last matching rule decides"
// gives Chrome's precedence (priority, then allow > block > upgradeScheme >
// redirect). Rules WebKit's content rules cannot express (redirects,
// request header changes, rules bound to methods or tabs, expressions and
// forms beyond WebKit's) go in a compact form to the program's web process
// module (NetRuleMatcher.h); what neither can carry is reported with its
// reason. GTK-free.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Chrome's limits on the rules of one extension.
namespace NetRuleLimits {
inline constexpr size_t dynamicRules = 30000;
inline constexpr size_t sessionRules = 5000;
inline constexpr size_t staticRules = 300000;
inline constexpr size_t enabledRulesets = 50;
inline constexpr size_t regexRules = 1000;
// The longest urlFilter or regexFilter read.
inline constexpr size_t filterLength = 8192;
}

// Why a rule given by an extension is refused, as Chrome words it; none
// when the rule is well formed. Checks types, ids, priorities, the action
// and every condition field.
std::optional<std::string> checkNetRule(const nlohmann::json& rule);

// Whether WebKit's regular expressions can carry the RE2 expression of a
// regexFilter; the reason when not (for isRegexSupported).
std::optional<std::string> unsupportedRegexReason(const std::string& regex);

struct NetRuleTranslation {
    // The WebKit content rule list (a JSON array).
    nlohmann::json webKitRules = nlohmann::json::array();
    // Or, from translateNetRulesToText, the same rules each written out,
    // with whether each one lifts the rules before it
    // ("ignore-previous-rules").
    std::vector<std::string> webKitTexts;
    std::vector<bool> webKitLifts;
    // Rules left out: their id and why.
    struct Skipped {
        int ruleID;
        std::string reason;
        // The rule's action type ("redirect", "block", ...).
        std::string actionType {};
    };
    std::vector<Skipped> skipped;
    // The rules the web process module applies, in NetRuleMatcher's
    // compact form, with the allow rules they give way to.
    std::vector<nlohmann::json> carried;
};

// Translates checked rules. `extensionOrigin` ("vantrel-extension://<host>")
// resolves the redirects to an extension path, allowed where
// `webAccessible` takes the path. With `withoutRegexRules` every regexFilter
// rule goes to the web process instead (the fallback when WebKit refused
// the list).
// A set `cancelled` stops the translation early (what it answers then is
// incomplete).
NetRuleTranslation translateNetRules(const std::vector<nlohmann::json>& rules, const std::string& extensionOrigin, bool withoutRegexRules = false,
    const std::function<bool(const std::string&)>& webAccessible = {}, const std::atomic<bool>* cancelled = nullptr);

// The same for a store blocker's hundreds of thousands of rules: each rule
// is let go once translated (but the allow rules, which the carried rules
// need at the end) and WebKit's rules are kept written out, so the rule
// objects of both sides are never all in memory at once.
NetRuleTranslation translateNetRulesToText(std::vector<nlohmann::json>&& rules, const std::string& extensionOrigin, bool withoutRegexRules = false,
    const std::function<bool(const std::string&)>& webAccessible = {}, const std::atomic<bool>* cancelled = nullptr);

// The regular expression WebKit matches for a urlFilter, one per
// alternative (a trailing "^" matches a separator or the end of the
// address); none when the filter is empty.
std::vector<std::string> urlFilterExpressions(const std::string& urlFilter);

// What one of those expressions says of the host a "||" filter anchors
// to, so that a request is matched only with the rules its host may
// hold. A host-anchored expression puts its text at a host position of
// the address (just past the scheme's slashes, or just past a dot before
// the next "/"): either the whole run of host characters standing there
// (those a separator "^" is not: letters, digits and "_.%-"), when
// nothing but a separator or the address's end may follow it, or, when
// the filter goes on with "*" or stops, the run's first label, which a
// dot follows. Lower-cased: a case-sensitive rule is found by it too, and
// the expression decides. Holds for an ASCII address only (caseless
// matching ties some other letters to ASCII ones). None when the
// expression anchors to no host, or reads in a way this cannot be sure of.
struct HostAnchor {
    enum class Part { wholeRun, firstLabel };
    Part part { Part::wholeRun };
    std::string text;
};
std::optional<HostAnchor> hostAnchorOf(const std::string& expression);

// The texts an ASCII address holds at its host positions, in the form of
// HostAnchor (lower-cased); none longer than `longest`.
std::vector<HostAnchor> hostAnchorsIn(std::string_view address, size_t longest);

// The tokens (netRuleFields::forEachToken) that stand whole, with a
// character of no token or the address's edge on each side, in every
// ASCII address one of those expressions matches, lower-cased: what finds
// a rule without a host anchor. None when it has none, or reads in a way
// this cannot be sure of.
std::vector<std::string> wholeTokensOf(const std::string& expression);

// What the rule checks and the web process module both read rules with.
// Keeps what a build stopped by the program's end still holds until the
// process ends: freeing hundreds of thousands of rule objects one by one,
// at a worker's low priority on a busy machine, would hold the end for
// seconds. A stop happens only at the end of the program.
void keepUntilExit(std::shared_ptr<void> held);

namespace netRuleFields {
// Chrome's names of the resource types and request methods, in its order.
const std::vector<std::string>& resourceTypeNames();
const std::vector<std::string>& methodNames();
// The member `key` of an object, or null.
const nlohmann::json& member(const nlohmann::json& object, const char* key);
// The strings of an array (other entries left out).
std::vector<std::string> strings(const nlohmann::json& value);
// ASCII letters in lower case, other bytes as they are.
std::string asciiLowered(std::string text);
// Whether `host` is `domain` or one of its subdomains (an empty domain
// holds none).
bool inDomain(std::string_view host, std::string_view domain);
// The host's registrable domain (what first- and third-party compare), or
// the host itself where the public suffix list knows none.
std::string siteOf(const std::string& host);

// The characters of the tokens rules are indexed by: letters, digits and
// "%" (a separator "^" matches none of them).
inline bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' || (c >= 'A' && c <= 'Z');
}

// Calls `each(start, end)` for every run of token characters in `text`.
template <typename Each>
void forEachToken(std::string_view text, Each&& each)
{
    size_t index = 0;
    while (index < text.size()) {
        if (!isTokenCharacter(text[index])) {
            ++index;
            continue;
        }
        size_t start = index;
        while (index < text.size() && isTokenCharacter(text[index]))
            ++index;
        each(start, index);
    }
}
}

}
