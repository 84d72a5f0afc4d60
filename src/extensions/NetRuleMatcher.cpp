/*
 * Decides what happens to a web request under the extensions' carried rules: pass, block, redirect
 * or change request headers. carriedRule reduces a declarativeNetRequest rule to a flat JSON
 * object or gives the reason it cannot be carried; load reads such objects back, compiles their
 * expressions, sorts them strongest first and indexes them by keys taken from their filters and
 * domains. decide derives the same kinds of keys from a request, so it tests few rules, and the
 * first match in sorted order decides. Compact pending forms join that decision with block and
 * allow verdicts. The keys load files and those decide looks up must stay spelled alike.
 */
#include "extensions/NetRuleMatcher.h"

#include "extensions/DeclarativeNetRules.h"
#include "extensions/NameLists.h"
#include "extensions/PendingNetRules.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

namespace vantrel {

namespace {

using nlohmann::json;
using namespace netRuleFields;

// The carried rules of a file the program wrote (a JSON array), or null for
// a file it cannot be (not absolute, missing, too large, not JSON).
json readCarriedRulesFile(const std::string& path)
{
    // A null result is no array, so load passes over the file and keeps the extension's other
    // lists.
    if (path.empty() || path.size() > 4096 || !g_path_is_absolute(path.c_str()))
        return json();
    // The size is checked before reading so an oversized file is not brought into memory, and
    // again on the length read, since the file can change between the two calls.
    GStatBuf info;
    if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > NetRuleCarrying::maximumStateBytes)
        return json();
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return json();
    // With exceptions turned off, a parse failure comes back as a discarded value, which is turned
    // into plain null below. The parsed value owns its data, so the buffer can be freed right
    // after.
    json parsed = length <= NetRuleCarrying::maximumStateBytes ? json::parse(contents, contents + length, nullptr, false) : json();
    g_free(contents);
    return parsed.is_discarded() ? json() : parsed;
}

// The request headers Chrome lets a rule append to.
const std::set<std::string>& appendableHeaders()
{
    static const std::set<std::string> names { "accept", "accept-encoding", "accept-language", "access-control-request-headers", "cache-control",
        "connection", "content-language", "cookie", "forwarded", "if-match", "if-none-match", "keep-alive", "range", "te", "trailer",
        "transfer-encoding", "upgrade", "user-agent", "via", "want-digest", "x-forwarded-for" };
    return names;
}

// Entries that are not integers are dropped one by one, and a value that is no array gives an
// empty list. Callers for whom a missing list differs from an empty one must check for that first.
std::vector<int> integers(const json& value)
{
    std::vector<int> list;
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_number_integer())
                list.push_back(entry.get<int>());
        }
    }
    return list;
}

// A value that is not a string reads as empty, so callers that must tell a missing value from an
// empty one check is_string themselves.
std::string text(const json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The characters HTTP allows in a header name, at least one and at most 256 of them. Both
// carriedRule and load use it, so a name is checked when the rule is made and again when it is
// read back.
bool isToken(const std::string& name)
{
    if (name.empty() || name.size() > 256)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A line break would end the header and begin another one, so CR, LF and NUL are refused. An empty
// value passes, which load relies on: a "remove" change arrives with an empty value.
bool isHeaderValue(const std::string& value)
{
    return value.size() <= 8192 && std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Lets unique_ptr hold a GRegex: the one reference g_regex_new gives is dropped when the rule
// goes, so a Regex can be moved but not copied.
struct RegexDeleter {
    void operator()(GRegex* regex) const { g_regex_unref(regex); }
};
using Regex = std::unique_ptr<GRegex, RegexDeleter>;

// Gives null when GLib refuses the pattern and, if `problem` is set, GLib's message there.
// carriedRule and load both compile through here, so a pattern is judged by the same engine and
// flags on both sides.
Regex compile(const std::string& pattern, bool caseSensitive, std::string* problem)
{
    GError* error = nullptr;
    int flags = G_REGEX_OPTIMIZE | (caseSensitive ? 0 : G_REGEX_CASELESS);
    GRegex* regex = g_regex_new(pattern.c_str(), static_cast<GRegexCompileFlags>(flags), static_cast<GRegexMatchFlags>(0), &error);
    if (!regex) {
        if (problem)
            *problem = error ? error->message : "the expression is refused";
        g_clear_error(&error);
        return nullptr;
    }
    return Regex(regex);
}

// The host in lower case, or an empty string when the address does not parse or has no host. Rule
// domains are lowered in load for the same reason: the two are compared as plain text.
std::string hostOf(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return {};
    std::string host = g_uri_get_host(uri) ? asciiLowered(g_uri_get_host(uri)) : std::string();
    g_uri_unref(uri);
    return host;
}

// False for an empty list. An empty include list means "no restriction", so matches tests for
// emptiness before it asks here; for exclude lists the false is already the right answer.
bool inAnyDomain(const std::string& host, const std::vector<std::string>& domains)
{
    return std::any_of(domains.begin(), domains.end(), [&](const std::string& domain) { return inDomain(host, domain); });
}

// Schemes are case-insensitive, so the result is lowered; its length still equals that of the
// scheme as written, which the upgradeScheme branch of decide uses to cut the address.
std::string schemeOf(const std::string& address)
{
    char* scheme = g_uri_parse_scheme(address.c_str());
    std::string result = scheme ? asciiLowered(scheme) : std::string();
    g_free(scheme);
    return result;
}

// Where a redirect may lead: the web's own schemes, or the extension's own
// pages.
bool allowedTarget(const std::string& address, const std::string& origin)
{
    if (address.empty() || address.size() > NetRuleCarrying::maximumRedirectLength)
        return false;
    if (std::any_of(address.begin(), address.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; }))
        return false;
    std::string scheme = schemeOf(address);
    // http and https addresses must also parse as URIs; for data and about addresses the result of
    // that check does not matter.
    if (scheme == "http" || scheme == "https" || scheme == "data" || scheme == "about")
        return scheme == "about" || g_uri_is_valid(address.c_str(), G_URI_FLAGS_ENCODED, nullptr) || scheme == "data";
    return !origin.empty() && address.rfind(origin + "/", 0) == 0;
}

// Breaks ties between rules of equal priority: allow over block over upgradeScheme over the rest.
// decide writes the ranks 3 and 2 out for the verdicts of pending forms, so a change here must be
// made there too.
int actionRank(const std::string& action)
{
    if (action == "allow" || action == "allowAllRequests")
        return 3;
    if (action == "block")
        return 2;
    if (action == "upgradeScheme")
        return 1;
    return 0;
}

// The query's parameters changed as a queryTransform says.
std::string transformedQuery(const std::string& query, const json& transform)
{
    // The value keeps its equals sign, so "a" and "a=" stay distinct and are written back as they
    // came: "a=1&b" becomes ("a", "=1") and ("b", "").
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!query.empty()) {
        gchar** parts = g_strsplit(query.c_str(), "&", -1);
        for (gchar** part = parts; *part; ++part) {
            std::string piece(*part);
            auto equals = piece.find('=');
            pairs.emplace_back(piece.substr(0, equals), equals == std::string::npos ? std::string() : piece.substr(equals));
        }
        g_strfreev(parts);
    }
    // Removal comes before adding, so a parameter named in both lists loses its old value and
    // place and is appended at the end, unless replaceOnly is set, in which case it stays gone.
    auto removed = strings(member(transform, "removeParams"));
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return listed(removed, pair.first); }), pairs.end());
    const json& added = member(transform, "addOrReplaceParams");
    if (added.is_array()) {
        for (const auto& entry : added) {
            if (!member(entry, "key").is_string() || !member(entry, "value").is_string())
                continue;
            std::string key = text(member(entry, "key"));
            std::string value = "=" + text(member(entry, "value"));
            // Only the first parameter of that name is replaced; later ones of the same name keep
            // their values. With "a=1&a=2" and a new value 9 for "a" the result is "a=9&a=2".
            auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == key; });
            if (found != pairs.end())
                found->second = value;
            else if (!(member(entry, "replaceOnly").is_boolean() && member(entry, "replaceOnly").get<bool>()))
                pairs.emplace_back(key, value);
        }
    }
    std::string result;
    for (const auto& [key, value] : pairs)
        result += (result.empty() ? "" : "&") + key + value;
    return result;
}

// Takes the address apart, overrides the parts the transform names and joins it again. None when
// the address does not parse, the port is no valid number or no host is left; decide then makes no
// redirect. The result is not checked here: decide passes it to allowedTarget.
std::optional<std::string> transformed(const std::string& address, const json& transform)
{
    GUri* uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD), nullptr);
    if (!uri)
        return std::nullopt;
    auto part = [](const char* value) { return value ? std::string(value) : std::string(); };
    std::string scheme = part(g_uri_get_scheme(uri));
    std::string user = part(g_uri_get_user(uri));
    std::string password = part(g_uri_get_password(uri));
    std::string host = part(g_uri_get_host(uri));
    int port = g_uri_get_port(uri);
    std::string path = part(g_uri_get_path(uri));
    std::optional<std::string> query = g_uri_get_query(uri) ? std::optional<std::string>(g_uri_get_query(uri)) : std::nullopt;
    std::optional<std::string> fragment = g_uri_get_fragment(uri) ? std::optional<std::string>(g_uri_get_fragment(uri)) : std::nullopt;
    g_uri_unref(uri);

    if (member(transform, "scheme").is_string())
        scheme = text(member(transform, "scheme"));
    if (member(transform, "username").is_string())
        user = text(member(transform, "username"));
    if (member(transform, "password").is_string())
        password = text(member(transform, "password"));
    if (member(transform, "host").is_string())
        host = text(member(transform, "host"));
    if (member(transform, "port").is_string()) {
        std::string given = text(member(transform, "port"));
        // An empty port asks for the port to be removed, which GLib writes as -1. Otherwise the
        // whole text must be a number from 0 to 65535: "8080" is taken, "80a" leaves `end` on the
        // "a" and gives up the transform.
        if (given.empty())
            port = -1;
        else {
            char* end = nullptr;
            long value = std::strtol(given.c_str(), &end, 10);
            if (!end || *end || value < 0 || value > 65535)
                return std::nullopt;
            port = static_cast<int>(value);
        }
    }
    if (member(transform, "path").is_string())
        path = text(member(transform, "path"));
    if (member(transform, "query").is_string()) {
        std::string given = text(member(transform, "query"));
        // An empty text removes the query; a leading question mark is dropped because the join
        // adds its own. "?a=1" and "a=1" both give the query "a=1". The fragment below is handled
        // alike with its "#".
        query = given.empty() ? std::nullopt : std::optional<std::string>(given.substr(given[0] == '?' ? 1 : 0));
    } else if (member(transform, "queryTransform").is_object()) {
        // queryTransform is read only when no whole query is given. When no parameter is left the
        // query goes altogether, so no lone question mark stays behind.
        std::string changed = transformedQuery(query.value_or(""), member(transform, "queryTransform"));
        query = changed.empty() ? std::nullopt : std::optional<std::string>(changed);
    }
    if (member(transform, "fragment").is_string()) {
        std::string given = text(member(transform, "fragment"));
        fragment = given.empty() ? std::nullopt : std::optional<std::string>(given.substr(given[0] == '#' ? 1 : 0));
    }
    if (host.empty())
        return std::nullopt;
    // Behind a host a path has to begin with a slash, or it would run into the host or port when
    // joined.
    if (!path.empty() && path[0] != '/')
        path = "/" + path;
    // Null leaves a part out of the address, where an empty string would still write its
    // separator. The parts are joined as they are, matching the encoded form they were parsed in.
    char* joined = g_uri_join_with_user(static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD), scheme.c_str(),
        user.empty() ? nullptr : user.c_str(), password.empty() ? nullptr : password.c_str(), nullptr, host.c_str(), port, path.c_str(),
        query ? query->c_str() : nullptr, fragment ? fragment->c_str() : nullptr);
    if (!joined)
        return std::nullopt;
    std::string result(joined);
    g_free(joined);
    return result;
}

// The first match of the expression in the address replaced with the
// substitution, where \0 is the match and \1 … \9 its groups.
std::optional<std::string> substituted(GRegex* regex, const std::string& address, const std::string& substitution)
{
    GMatchInfo* info = nullptr;
    // GLib sets the match info even when nothing matches, so it has to be freed on this path too.
    if (!g_regex_match_full(regex, address.c_str(), static_cast<gssize>(address.size()), 0, static_cast<GRegexMatchFlags>(0), &info, nullptr)) {
        g_match_info_free(info);
        return std::nullopt;
    }
    int start = 0, end = 0;
    g_match_info_fetch_pos(info, 0, &start, &end);
    std::string replacement;
    for (size_t i = 0; i < substitution.size(); ++i) {
        char c = substitution[i];
        if (c == '\\' && i + 1 < substitution.size()) {
            char next = substitution[i + 1];
            if (next >= '0' && next <= '9') {
                int from = -1, to = -1;
                // A group that took no part in the match has the position -1 and adds nothing. The
                // digits and the backslash are skipped either way, so an unknown group does not
                // leave its "\7" in the address.
                if (g_match_info_fetch_pos(info, next - '0', &from, &to) && from >= 0 && to >= from)
                    replacement.append(address, static_cast<size_t>(from), static_cast<size_t>(to - from));
                ++i;
                continue;
            }
            if (next == '\\') {
                replacement += '\\';
                ++i;
                continue;
            }
        }
        replacement += c;
        // Stopping early is harmless: the address built is then already longer than
        // maximumRedirectLength, and allowedTarget refuses it in decide.
        if (replacement.size() > NetRuleCarrying::maximumRedirectLength)
            break;
    }
    g_match_info_free(info);
    if (start < 0 || end < start)
        return std::nullopt;
    return address.substr(0, static_cast<size_t>(start)) + replacement + address.substr(static_cast<size_t>(end));
}

}

// One carried rule ready for matching. load fills it, fileRule works out `keys` or `tokenChoices`,
// and makeIndex turns those into index entries and empties them. It holds compiled expressions by
// unique_ptr, so rules are moved, not copied, when they are sorted.
struct NetRuleMatcher::Rule {
    int id { 0 };
    int priority { 1 };
    std::string action;
    // The expressions one urlFilter turned into; the rule matches when one of them does. With
    // neither these nor `regex` set, the rule matches every address, which is why load drops a
    // rule whose expression fails to compile.
    std::vector<Regex> forms;
    // A regexFilter rule's expression (its substitution uses it).
    Regex regex;
    // Domain lists are in lower case. An empty include list restricts nothing, and an exclusion
    // wins over an inclusion, so a host in both lists is not matched.
    std::vector<std::string> requestDomains;
    std::vector<std::string> excludedRequestDomains;
    std::vector<std::string> initiatorDomains;
    std::vector<std::string> excludedInitiatorDomains;
    std::string domainType;
    std::vector<std::string> types;
    // None means any method, whereas an empty list matches no method. `tabs` below makes the same
    // difference for tab ids.
    std::optional<std::vector<std::string>> methods;
    std::optional<std::vector<int>> tabs;
    std::vector<int> excludedTabs;
    json redirect;
    std::vector<CarriedOutcome::HeaderChange> headers;
    // The keys the index files the rule under, or for each of its
    // expressions the tokens it may be found by (none of either: every
    // request looks at it), until the index is made.
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> tokenChoices;

    // A regexFilter takes precedence over `forms`. Matching is a search, so an expression without
    // anchors may match anywhere in the address.
    bool addressMatches(const std::string& address) const
    {
        if (regex)
            return g_regex_match_full(regex.get(), address.c_str(), static_cast<gssize>(address.size()), 0, static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
        if (forms.empty())
            return true;
        return std::any_of(forms.begin(), forms.end(), [&](const Regex& form) {
            return g_regex_match_full(form.get(), address.c_str(), static_cast<gssize>(address.size()), 0, static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
        });
    }

    // Tests the cheap conditions first and runs the expressions last, as they cost the most.
    // `host` and `pageHost` must be the lowered hosts of the request's two addresses; decide works
    // them out once for all rules.
    bool matches(const CarriedRequest& request, const std::string& host, const std::string& pageHost) const
    {
        if (tabs && std::find(tabs->begin(), tabs->end(), request.tabID) == tabs->end())
            return false;
        if (std::find(excludedTabs.begin(), excludedTabs.end(), request.tabID) != excludedTabs.end())
            return false;
        if (methods && !listed(*methods, request.method))
            return false;
        // An allowAllRequests rule matches the page the request belongs to.
        if (action == "allowAllRequests")
            return addressMatches(request.pageURL);
        // A request can go by several type names, and one of them in the rule's list is enough. A
        // rule with an empty type list therefore matches nothing here.
        if (std::none_of(request.types.begin(), request.types.end(), [&](const std::string& type) { return listed(types, type); }))
            return false;
        if (!requestDomains.empty() && !inAnyDomain(host, requestDomains))
            return false;
        if (inAnyDomain(host, excludedRequestDomains))
            return false;
        if (!initiatorDomains.empty() && !inAnyDomain(pageHost, initiatorDomains))
            return false;
        if (inAnyDomain(pageHost, excludedInitiatorDomains))
            return false;
        if (!domainType.empty()) {
            // Without a page host there is no first party to compare with, so the request counts
            // as third-party. Otherwise the sites are compared, not the hosts.
            bool third = pageHost.empty() || siteOf(host) != siteOf(pageHost);
            if ((domainType == "thirdParty") != third)
                return false;
        }
        return addressMatches(request.url);
    }
};

namespace {

// The kinds of the index's keys, the first character of a key: the
// texts an address holds at its host positions (HostAnchor) and its
// tokens, for a request's address and for its page's (what an
// allowAllRequests rule matches), and the request's and the page's hosts
// with their parent domains (the rules' requestDomains and
// initiatorDomains).
enum KeyKind : char {
    requestRun = 'r',
    requestLabel = 'l',
    pageRun = 'R',
    pageLabel = 'L',
    requestToken = 't',
    pageToken = 'T',
    requestDomain = 'd',
    initiatorDomain = 'i',
};

// Used both for filing a rule and for looking up a request, so the two spell a key alike. The kind
// character in front keeps equal texts apart: the same host name as a run of the request's address
// and of the page's address gives two different keys.
std::string anchorKey(const HostAnchor& anchor, bool forPage)
{
    char kind = anchor.part == HostAnchor::Part::wholeRun ? (forPage ? pageRun : requestRun) : (forPage ? pageLabel : requestLabel);
    return kind + anchor.text;
}

// Where a rule is filed: under the host its address filter anchors to
// (each of its expressions must be), else its request domains, else one
// token of each of its expressions (the index chooses among `tokenChoices`),
// else its initiator domains; an allowAllRequests rule matches only its
// page's address. None: every request looks at it.
void fileRule(NetRuleMatcher::Rule& rule, const std::vector<std::string>& forms)
{
    // An allowAllRequests rule is tested against the page's address, so its keys must be of the
    // page kinds. Filed under a request kind, it would be missed whenever the page and the request
    // differ.
    bool forPage = rule.action == "allowAllRequests";
    std::vector<std::string>& keys = rule.keys;
    if (!rule.regex && !forms.empty()) {
        for (const auto& form : forms) {
            auto anchor = hostAnchorOf(form);
            if (!anchor) {
                // One expression without an anchor spoils the others: filed only under the
                // anchored ones, the rule would not be found for an address that matches the
                // remaining expression. The keys must cover every way the rule can match.
                keys.clear();
                break;
            }
            keys.push_back(anchorKey(*anchor, forPage));
        }
        // Tokens come into play when no request domain can serve as key. An allowAllRequests rule
        // goes by tokens even if it names request domains, because matches does not look at them
        // for such a rule.
        if (keys.empty() && (forPage || rule.requestDomains.empty())) {
            for (const auto& form : forms) {
                auto tokens = wholeTokensOf(form);
                if (tokens.empty()) {
                    rule.tokenChoices.clear();
                    break;
                }
                rule.tokenChoices.push_back(std::move(tokens));
            }
            // The keys stay empty for now: which token is rarest is known only after all rules are
            // read, so makeIndex picks one per expression.
            if (!rule.tokenChoices.empty())
                return;
        }
    }
    // A rule with a regexFilter, or one without usable anchors or tokens, is filed by domain. When
    // it names no domain of either sort, the loop adds nothing and the empty key list puts it
    // among the rules tested for every request.
    if (keys.empty() && !forPage) {
        char kind = !rule.requestDomains.empty() ? requestDomain : initiatorDomain;
        for (const auto& domain : !rule.requestDomains.empty() ? rule.requestDomains : rule.initiatorDomains)
            keys.push_back(kind + domain);
    }
    // Two expressions may share an anchor and a domain may be listed twice; without this the
    // rule's number would enter the same bucket more than once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// A host and its parent domains, as inDomain finds them (the host itself,
// and what follows each of its dots), none longer than `longest`.
std::vector<std::string> domainsOf(const std::string& host, size_t longest)
{
    std::vector<std::string> domains;
    size_t start = 0;
    while (true) {
        if (host.size() - start <= longest)
            domains.push_back(host.substr(start));
        size_t dot = host.find('.', start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return domains;
}

// The cast is needed because plain char may be signed, where bytes from 128 up would be negative
// and pass as ASCII.
bool isASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}

// The rules of one extension with their index. The numbers in `byKey` and `everywhere` are
// positions in `rules`, so the rules must not be sorted, added or removed once makeIndex has run.
struct NetRuleMatcher::Extension {
    std::string origin;
    std::vector<Rule> rules;
    // Each rule's number (its place among the rules, strongest first)
    // under each key it is filed with, and those of the rules every
    // request looks at. A rule that also names initiator domains is filed
    // under its key by each of them: a host many rules name (a tag
    // manager's) holds mostly rules of some sites' pages.
    struct Bucket {
        // Rules that depend on no initiator, or whose key is itself an initiator domain. The lists
        // in `byInitiator` use bare domains without a kind character.
        std::vector<uint32_t> rules;
        std::unordered_map<std::string, std::vector<uint32_t>> byInitiator;
    };
    std::unordered_map<std::string, Bucket> byKey;
    std::vector<uint32_t> everywhere;
    // Length of the longest key, kind character included, or of the longest initiator domain if
    // that is longer. decide builds no longer keys from an address, since none could be found.
    size_t longestKey { 0 };

    // Runs once, after the rules are sorted strongest first: the numbers handed out here are their
    // places in that order, and candidates relies on a smaller number meaning a stronger rule.
    void makeIndex()
    {
        // Each expression is filed under its token fewest rules may be
        // found by (the longer of two as rare), so a request looks at few.
        std::unordered_map<std::string, size_t> frequency;
        for (const auto& rule : rules) {
            for (const auto& choices : rule.tokenChoices) {
                for (const auto& token : choices)
                    ++frequency[token];
            }
        }
        for (auto& rule : rules) {
            char kind = rule.action == "allowAllRequests" ? pageToken : requestToken;
            for (const auto& choices : rule.tokenChoices) {
                // If "ads" is offered by 900 expressions and "banner" by 3, the expression is
                // filed under "banner". Any token of the expression would find the rule; the rare
                // one keeps the bucket short. fileRule leaves no empty choice list, so there is an
                // element to dereference.
                const std::string& chosen = *std::min_element(choices.begin(), choices.end(), [&](const std::string& a, const std::string& b) {
                    return frequency[a] != frequency[b] ? frequency[a] < frequency[b] : a.size() > b.size();
                });
                rule.keys.push_back(kind + chosen);
            }
            // Swapping with an empty vector frees the memory, where clear would keep the capacity
            // for each of possibly many thousand rules.
            std::vector<std::vector<std::string>>().swap(rule.tokenChoices);
            // Two expressions of one rule may have chosen the same token, so the keys are made
            // unique once more.
            std::sort(rule.keys.begin(), rule.keys.end());
            rule.keys.erase(std::unique(rule.keys.begin(), rule.keys.end()), rule.keys.end());
        }
        for (uint32_t number = 0; number < rules.size(); ++number) {
            auto& rule = rules[number];
            if (rule.keys.empty())
                everywhere.push_back(number);
            // allowAllRequests rules are left out because matches does not test their initiator
            // domains; splitting them by initiator would hide them from pages they do apply to.
            bool byInitiator = rule.action != "allowAllRequests" && !rule.initiatorDomains.empty();
            for (auto& key : rule.keys) {
                longestKey = std::max(longestKey, key.size());
                // Under an initiator key the page's domain has already been matched by the key
                // itself, so a second split would gain nothing. This has to be read before the key
                // is moved into the map on the next line.
                bool ownList = !byInitiator || key[0] == initiatorDomain;
                Bucket& bucket = byKey[std::move(key)];
                if (ownList) {
                    bucket.rules.push_back(number);
                    continue;
                }
                for (const auto& domain : rule.initiatorDomains) {
                    longestKey = std::max(longestKey, domain.size());
                    auto& list = bucket.byInitiator[domain];
                    // Numbers only grow in this loop, so a repeat of the same rule, from a domain
                    // listed twice, can stand only at the end of the list.
                    if (list.empty() || list.back() != number)
                        list.push_back(number);
                }
            }
            std::vector<std::string>().swap(rule.keys);
        }
    }

    // The numbers of the rules the request's keys find (with the page's
    // host and its parent domains), in the rules' order.
    std::vector<uint32_t> candidates(const std::vector<std::string>& requestKeys, const std::vector<std::string>& pageDomains) const
    {
        std::vector<uint32_t> found = everywhere;
        for (const auto& key : requestKeys) {
            auto bucket = byKey.find(key);
            if (bucket == byKey.end())
                continue;
            found.insert(found.end(), bucket->second.rules.begin(), bucket->second.rules.end());
            if (bucket->second.byInitiator.empty())
                continue;
            for (const auto& domain : pageDomains) {
                auto some = bucket->second.byInitiator.find(domain);
                if (some != bucket->second.byInitiator.end())
                    found.insert(found.end(), some->second.begin(), some->second.end());
            }
        }
        // Ascending numbers put the strongest rule first, as decide needs. A rule can be found
        // under several keys, for instance two tokens of one address, so repeats are removed.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
};

// The compact form of an extension's block and allow rules, used while its lists are compiled. The
// origin ties it to the carried rules of the same extension, and several forms may share one
// origin.
struct NetRuleMatcher::Pending {
    std::string origin;
    std::string file;
    std::unique_ptr<PendingNetRules> form;
};

// Defaulted here rather than in the class because Extension and Pending are complete types only in
// this file, and destroying the unique_ptrs that hold them needs that.
NetRuleMatcher::NetRuleMatcher() = default;
NetRuleMatcher::~NetRuleMatcher() = default;

std::optional<std::string> carriedRegexProblem(const std::string& regex, bool caseSensitive)
{
    std::string problem;
    if (!compile(regex, caseSensitive, &problem))
        return problem;
    return std::nullopt;
}

// Sets either `rule` or `reason`, the latter at the first thing that cannot be carried. The field
// names written here are the ones load reads, so both must change together. A missing field often
// has a meaning of its own there, so optional conditions are written only when the rule gives
// them.
CarriedRuleResult carriedRule(const json& rule, const std::string& extensionOrigin, const std::function<bool(const std::string&)>& webAccessible)
{
    CarriedRuleResult result;
    const json& action = member(rule, "action");
    const json& condition = member(rule, "condition");
    std::string type = text(member(action, "type"));
    json made = { { "id", member(rule, "id") }, { "priority", member(rule, "priority").is_number_integer() ? member(rule, "priority") : json(1) },
        { "action", type } };
    bool caseSensitive = member(condition, "isUrlFilterCaseSensitive").is_boolean() && member(condition, "isUrlFilterCaseSensitive").get<bool>();
    made["caseSensitive"] = caseSensitive;

    // Checked before the action, so a condition on the answer refuses a rule of any type. Dropping
    // the condition instead would make the rule match more than it says.
    if (!member(condition, "responseHeaders").is_null() || !member(condition, "excludedResponseHeaders").is_null()) {
        result.reason = "responseHeaders: rules are decided before any answer";
        return result;
    }
    if (type == "modifyHeaders") {
        const json& request = member(action, "requestHeaders");
        if (!request.is_array() || request.empty()) {
            result.reason = "responseHeaders: WebKit's web process cannot change the headers of an answer";
            return result;
        }
        if (request.size() > NetRuleCarrying::maximumHeaderChanges) {
            result.reason = "requestHeaders: too many header changes";
            return result;
        }
        json headers = json::array();
        for (const auto& change : request) {
            // Lower case is needed beyond this check: decide compares header names as plain text
            // to see which ones a stronger rule has already changed.
            std::string header = asciiLowered(text(member(change, "header")));
            std::string operation = text(member(change, "operation"));
            const json& value = member(change, "value");
            if (!isToken(header)) {
                result.reason = "requestHeaders: \"" + text(member(change, "header")) + "\" is not a header name";
                return result;
            }
            if (operation != "set" && operation != "append" && operation != "remove") {
                result.reason = "requestHeaders: the operation must be set, append or remove";
                return result;
            }
            // "remove" must come without a value, while "set" and "append" need a string that fits
            // on one line.
            if (operation == "remove" ? !value.is_null() : (!value.is_string() || !isHeaderValue(value.get<std::string>()))) {
                result.reason = "requestHeaders: \"" + header + "\" needs a value on one line (none to remove it)";
                return result;
            }
            if (operation == "append" && !appendableHeaders().count(header)) {
                result.reason = "requestHeaders: \"" + header + "\" cannot be appended to";
                return result;
            }
            headers.push_back({ { "header", header }, { "operation", operation }, { "value", text(value) } });
        }
        made["headers"] = std::move(headers);
    }
    if (type == "redirect") {
        const json& redirect = member(action, "redirect");
        if (member(redirect, "url").is_string()) {
            std::string url = text(member(redirect, "url"));
            if (!allowedTarget(url, extensionOrigin)) {
                result.reason = "redirect: the address must be http, https, data, about or one of the extension's own";
                return result;
            }
            made["redirect"] = { { "url", url } };
        } else if (member(redirect, "extensionPath").is_string()) {
            std::string path = text(member(redirect, "extensionPath"));
            // Access is granted per file, so the query and fragment are cut off for the check:
            // "/page.html?x=1#a" is looked up as "/page.html". The redirect itself keeps the full
            // path.
            std::string bare = path.substr(0, path.find_first_of("?#"));
            if (!webAccessible || !webAccessible(bare)) {
                result.reason = "redirect: \"" + bare + "\" is not listed in web_accessible_resources";
                return result;
            }
            made["redirect"] = { { "url", extensionOrigin + path } };
        } else if (member(redirect, "transform").is_object()) {
            // The transform is carried as it is, because where it leads depends on the request;
            // decide applies it and checks the result with allowedTarget.
            made["redirect"] = { { "transform", member(redirect, "transform") } };
        } else {
            std::string substitution = text(member(redirect, "regexSubstitution"));
            if (substitution.size() > NetRuleLimits::filterLength) {
                result.reason = "regexSubstitution: too long";
                return result;
            }
            made["redirect"] = { { "substitution", substitution } };
        }
    }

    // The expression is compiled here only to learn whether GLib takes it; load compiles it again
    // from the text. A rule with neither filter gets no expression and matches every address.
    if (member(condition, "regexFilter").is_string()) {
        std::string regex = text(member(condition, "regexFilter"));
        if (auto problem = carriedRegexProblem(regex, caseSensitive)) {
            result.reason = "regexFilter: " + *problem;
            return result;
        }
        made["regex"] = regex;
    } else if (member(condition, "urlFilter").is_string()) {
        made["forms"] = urlFilterExpressions(text(member(condition, "urlFilter")));
    }
    for (const char* key : { "requestDomains", "excludedRequestDomains" })
        made[key] = strings(member(condition, key));
    // "domains" and "excludedDomains" are the older names of these conditions and are read only
    // when the newer field is absent.
    made["initiatorDomains"] = strings(member(condition, "initiatorDomains").is_null() ? member(condition, "domains") : member(condition, "initiatorDomains"));
    made["excludedInitiatorDomains"]
        = strings(member(condition, "excludedInitiatorDomains").is_null() ? member(condition, "excludedDomains") : member(condition, "excludedInitiatorDomains"));
    if (member(condition, "domainType").is_string())
        made["domainType"] = member(condition, "domainType");

    // Chrome's default is every type but the main frame.
    std::vector<std::string> types = strings(member(condition, "resourceTypes"));
    // Giving excludedResourceTypes, even as an empty list, brings the main frame in: ["image"]
    // yields every type but image, main_frame included, while a rule that gives neither list gets
    // every type but main_frame.
    if (member(condition, "resourceTypes").is_null()) {
        auto excluded = strings(member(condition, "excludedResourceTypes"));
        bool explicitExclusion = !member(condition, "excludedResourceTypes").is_null();
        for (const auto& name : resourceTypeNames()) {
            if (!listed(excluded, name) && (explicitExclusion || name != "main_frame"))
                types.push_back(name);
        }
    }
    made["types"] = types;
    // When neither method list is given the field is left out, which load takes as any method. An
    // exclusion is turned into the list of remaining methods, so the matcher knows one form only.
    if (!member(condition, "requestMethods").is_null())
        made["methods"] = strings(member(condition, "requestMethods"));
    else if (!member(condition, "excludedRequestMethods").is_null()) {
        auto excluded = strings(member(condition, "excludedRequestMethods"));
        std::vector<std::string> methods;
        for (const auto& name : methodNames()) {
            if (!listed(excluded, name))
                methods.push_back(name);
        }
        made["methods"] = methods;
    }
    // Written only when given: an empty list would mean no tab at all, not every tab.
    if (!member(condition, "tabIds").is_null())
        made["tabIds"] = integers(member(condition, "tabIds"));
    made["excludedTabIds"] = integers(member(condition, "excludedTabIds"));
    result.rule = std::move(made);
    return result;
}

// Takes a state as a partial update: a section that is absent leaves what was loaded before, and
// one that is present replaces it whole. A state that is too large or no JSON object clears
// everything and returns false, so no outdated rules go on deciding.
bool NetRuleMatcher::load(const std::string& state)
{
    json parsed = state.size() > NetRuleCarrying::maximumStateBytes ? json() : json::parse(state, nullptr, false);
    if (!parsed.is_object()) {
        m_extensions.clear();
        m_longestKey = 0;
        m_pending.clear();
        m_pages.clear();
        m_observe = false;
        return false;
    }
    try {
        const json& pages = member(parsed, "pages");
        if (!pages.is_null())
            m_pages.clear();
        if (pages.is_object()) {
            for (const auto& [key, tab] : pages.items()) {
                char* end = nullptr;
                // JSON object keys are strings, so the 64-bit page ids arrive as decimal text. An
                // entry with anything after the digits, or with a tab that is no integer, is
                // skipped.
                guint64 page = g_ascii_strtoull(key.c_str(), &end, 10);
                if (end && !*end && !key.empty() && tab.is_number_integer())
                    m_pages[page] = tab.get<int>();
            }
        }
        const json& observe = member(parsed, "observe");
        if (!observe.is_null())
            m_observe = observe.is_boolean() && observe.get<bool>();
        const json& pending = member(parsed, "pending");
        if (!pending.is_null()) {
            // A file named again keeps its mapping while it is the same
            // file.
            std::vector<std::unique_ptr<Pending>> kept;
            for (const auto& entry : pending.is_array() ? pending : json::array()) {
                std::string file = text(member(entry, "file"));
                if (file.empty() || file.size() > 4096 || !g_path_is_absolute(file.c_str()) || kept.size() >= 64)
                    continue;
                auto made = std::make_unique<Pending>();
                made->origin = text(member(entry, "origin"));
                made->file = file;
                // The identity is compared as well as the name, so a file replaced under the same
                // name is opened anew. The test of `form` matters when the state names a file
                // twice: the first entry has moved the form out and left null behind.
                auto same = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& held) {
                    return held && held->file == file && held->form && held->form->identity() == PendingNetRules::identityOf(file);
                });
                if (same != m_pending.end())
                    made->form = std::move((*same)->form);
                else
                    made->form = PendingNetRules::open(file);
                if (made->form)
                    kept.push_back(std::move(made));
            }
            // Assigned only after the loop, which still searches the old list for forms to reuse.
            // Forms that were not taken over are let go here.
            m_pending = std::move(kept);
        }
        const json& extensions = member(parsed, "extensions");
        // A state that only brings pages or pending forms ends here and keeps the rules and their
        // index.
        if (extensions.is_null())
            return true;
        m_extensions.clear();
        m_longestKey = 0;
        if (!extensions.is_array())
            return false;
        for (const auto& entry : extensions) {
            auto extension = std::make_unique<Extension>();
            extension->origin = text(member(entry, "origin"));
            // The rules come in the state itself, or in files the program
            // wrote beside the compact forms (a store blocker's run to
            // megabytes, which the program does not copy into every
            // message).
            std::vector<json> handed;
            const json& rules = member(entry, "rules");
            if (rules.is_array())
                handed.push_back(rules);
            for (const auto& file : strings(member(entry, "files"))) {
                // At most four lists per extension are read, counting one given in the state
                // itself; further files are ignored.
                if (handed.size() < 4)
                    handed.push_back(readCarriedRulesFile(file));
            }
            for (const auto& list : handed) {
                if (!list.is_array())
                    continue;
                for (const auto& given : list) {
                    // The limit counts over all lists of the extension, so once it is reached the
                    // remaining lists stop here at their first rule.
                    if (extension->rules.size() >= NetRuleCarrying::maximumRulesPerExtension)
                        break;
                    Rule rule;
                    rule.id = member(given, "id").is_number_integer() ? member(given, "id").get<int>() : 0;
                    rule.priority = member(given, "priority").is_number_integer() ? member(given, "priority").get<int>() : 1;
                    rule.action = text(member(given, "action"));
                    static const std::vector<std::string> actions { "block", "allow", "allowAllRequests", "upgradeScheme", "redirect", "modifyHeaders" };
                    if (!listed(actions, rule.action))
                        continue;
                    bool caseSensitive = member(given, "caseSensitive").is_boolean() && member(given, "caseSensitive").get<bool>();
                    // A rule with an expression that fails to compile is dropped whole. Kept
                    // without it, the rule would match every address, and keeping only some of its
                    // forms would silently change what it matches.
                    bool sound = true;
                    if (member(given, "regex").is_string()) {
                        std::string pattern = text(member(given, "regex"));
                        rule.regex = pattern.size() <= NetRuleLimits::filterLength ? compile(pattern, caseSensitive, nullptr) : nullptr;
                        sound = rule.regex != nullptr;
                    }
                    std::vector<std::string> forms = strings(member(given, "forms"));
                    for (const auto& form : forms) {
                        Regex compiled = form.size() <= 4 * NetRuleLimits::filterLength ? compile(form, caseSensitive, nullptr) : nullptr;
                        if (!compiled) {
                            sound = false;
                            break;
                        }
                        rule.forms.push_back(std::move(compiled));
                    }
                    if (!sound)
                        continue;
                    for (auto [key, list] : { std::pair { "requestDomains", &rule.requestDomains }, std::pair { "excludedRequestDomains", &rule.excludedRequestDomains },
                             std::pair { "initiatorDomains", &rule.initiatorDomains }, std::pair { "excludedInitiatorDomains", &rule.excludedInitiatorDomains } }) {
                        for (const auto& domain : strings(member(given, key)))
                            list->push_back(asciiLowered(domain));
                    }
                    rule.domainType = text(member(given, "domainType"));
                    rule.types = strings(member(given, "types"));
                    // Only an array sets the optional; otherwise it stays empty and the rule
                    // applies to any method. The tab ids follow the same rule.
                    if (member(given, "methods").is_array())
                        rule.methods = strings(member(given, "methods"));
                    if (member(given, "tabIds").is_array())
                        rule.tabs = integers(member(given, "tabIds"));
                    rule.excludedTabs = integers(member(given, "excludedTabIds"));
                    // Has to come after the action, expressions and domains are filled in, since
                    // the choice of keys depends on all of them. It takes the expressions as text
                    // because compiled ones no longer show their anchors and tokens.
                    fileRule(rule, forms);
                    if (rule.action == "redirect") {
                        rule.redirect = member(given, "redirect");
                        // A substitution refers to the groups of the rule's own expression, so
                        // without one there is nothing to substitute and the rule is skipped.
                        if (!rule.redirect.is_object() || (member(rule.redirect, "substitution").is_string() && !rule.regex))
                            continue;
                    }
                    if (rule.action == "modifyHeaders") {
                        const json& headers = member(given, "headers");
                        if (!headers.is_array())
                            continue;
                        for (const auto& change : headers) {
                            std::string header = text(member(change, "header"));
                            std::string operation = text(member(change, "operation"));
                            std::string value = text(member(change, "value"));
                            // A bad header change is skipped by itself; the rule stays with its
                            // other changes.
                            if (!isToken(header) || !isHeaderValue(value) || (operation != "set" && operation != "append" && operation != "remove"))
                                continue;
                            if (rule.headers.size() < NetRuleCarrying::maximumHeaderChanges)
                                rule.headers.push_back({ header, operation, value });
                        }
                    }
                    extension->rules.push_back(std::move(rule));
                }
            }
            // The strongest first: Chrome's priority, then its order of
            // actions.
            std::stable_sort(extension->rules.begin(), extension->rules.end(), [](const Rule& a, const Rule& b) {
                if (a.priority != b.priority)
                    return a.priority > b.priority;
                return actionRank(a.action) > actionRank(b.action);
            });
            // Must follow the sort, because the index stores positions in the sorted list.
            extension->makeIndex();
            // The maximum over all extensions, since decide builds one set of keys and looks it up
            // in each extension's index.
            m_longestKey = std::max(m_longestKey, extension->longestKey);
            m_extensions.push_back(std::move(extension));
        }
    } catch (const std::exception&) {
        m_extensions.clear();
        m_longestKey = 0;
        return false;
    }
    return true;
}

std::optional<int> NetRuleMatcher::tabOfPage(uint64_t pageID) const
{
    auto found = m_pages.find(pageID);
    if (found == m_pages.end())
        return std::nullopt;
    return found->second;
}

// Pending forms count too: an extension whose lists are still compiling may have no carried rules
// and yet decide requests.
bool NetRuleMatcher::hasRules() const
{
    return ruleCount() > 0 || !m_pending.empty();
}

size_t NetRuleMatcher::ruleCount() const
{
    size_t count = 0;
    for (const auto& extension : m_extensions)
        count += extension->rules.size();
    return count;
}

// Within one extension the strongest matching rule decides. Between extensions, a block by any of
// them ends the decision, the first redirect found is kept, and a header belongs to the first
// extension that changes it. RuleLookup::everyRule goes round the index and tests each rule in the
// same order.
CarriedOutcome NetRuleMatcher::decide(const CarriedRequest& request, RuleLookup lookup) const
{
    CarriedOutcome outcome;
    std::string scheme = schemeOf(request.url);
    // The rules act on the web's requests only.
    if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss")
        return outcome;
    std::string host = hostOf(request.url);
    std::string pageHost = hostOf(request.pageURL);
    // The keys of the request's hosts. Caseless matching ties some letters
    // beyond ASCII to ASCII ones (the Kelvin sign to "k"), which the keys
    // cannot see: an address that is not ASCII is matched with every rule.
    bool everyRule = lookup == RuleLookup::everyRule || !isASCII(request.url) || !isASCII(request.pageURL);
    std::vector<std::string> requestKeys;
    std::vector<std::string> pageDomains;
    if (!everyRule && !m_extensions.empty()) {
        // Both addresses give keys: the request's for ordinary rules, the page's for
        // allowAllRequests rules.
        for (bool forPage : { false, true }) {
            const std::string& address = forPage ? request.pageURL : request.url;
            for (const auto& anchor : hostAnchorsIn(address, m_longestKey))
                requestKeys.push_back(anchorKey(anchor, forPage));
            forEachToken(address, [&](size_t start, size_t end) {
                // Strictly less, because the kind character in front makes the key one longer than
                // the token. The token is cut from the address as written, so it is lowered here.
                if (end - start < m_longestKey)
                    requestKeys.push_back(static_cast<char>(forPage ? pageToken : requestToken) + asciiLowered(address.substr(start, end - start)));
            });
        }
        for (const auto& domain : domainsOf(host, m_longestKey))
            requestKeys.push_back(static_cast<char>(requestDomain) + domain);
        // Kept apart from the keys as well, without a kind character, since the lists by initiator
        // inside a bucket are looked up by the bare domain.
        pageDomains = domainsOf(pageHost, m_longestKey);
        for (const auto& domain : pageDomains)
            requestKeys.push_back(static_cast<char>(initiatorDomain) + domain);
    }
    std::vector<uint32_t> candidates;
    std::set<std::string> headersDone;
    // While an extension's lists are compiled, its block and allow rules
    // decide from their compact form, in the same precedence as its
    // carried rules.
    auto pendingVerdict = [&](const std::string& origin) {
        std::optional<PendingNetRules::Verdict> best;
        for (const auto& pending : m_pending) {
            if (pending->origin != origin)
                continue;
            auto verdict = pending->form->decide(request, host, pageHost);
            // The highest priority among the extension's forms wins, and at equal priority an
            // allow beats a block, as actionRank has it for carried rules.
            if (verdict && (!best || verdict->priority > best->priority || (verdict->priority == best->priority && verdict->allow && !best->allow)))
                best = verdict;
        }
        return best;
    };
    for (const auto& pending : m_pending) {
        // An extension with carried rules is left to the loop below, where its forms are weighed
        // against those rules. One without them would not be met there, so its block has to be
        // found here; its allow has no say over other extensions.
        bool carried = std::any_of(m_extensions.begin(), m_extensions.end(), [&](const auto& extension) { return extension->origin == pending->origin; });
        auto verdict = carried ? std::nullopt : pendingVerdict(pending->origin);
        if (verdict && !verdict->allow) {
            outcome.block = true;
            return outcome;
        }
    }
    for (const auto& extension : m_extensions) {
        if (everyRule) {
            candidates.resize(extension->rules.size());
            std::iota(candidates.begin(), candidates.end(), 0u);
        } else {
            candidates = extension->candidates(requestKeys, pageDomains);
        }
        const Rule* decisive = nullptr;
        for (uint32_t number : candidates) {
            const Rule& rule = extension->rules[number];
            // Header rules do not decide about the request, so they are passed over here and
            // gathered further down. The candidates run from strongest to weakest, so the first
            // match is the answer.
            if (rule.action == "modifyHeaders" || !rule.matches(request, host, pageHost))
                continue;
            decisive = &rule;
            break;
        }
        auto pending = m_pending.empty() ? std::nullopt : pendingVerdict(extension->origin);
        // The form wins when its priority is higher, or equal with an action at least as strong.
        // At priority 2 on both sides, a pending allow (3) beats a carried block (2), while a
        // pending block (2) yields to a carried allow (3).
        if (pending && (!decisive || pending->priority > decisive->priority || (pending->priority == decisive->priority && (pending->allow ? 3 : 2) >= actionRank(decisive->action)))) {
            if (!pending->allow) {
                outcome.block = true;
                outcome.redirect.reset();
                outcome.headers.clear();
                return outcome;
            }
            // The form's allow rule decides: only stronger header changes
            // apply.
            decisive = nullptr;
        } else {
            // The carried rule decides, so the form's verdict must not set the floor for header
            // changes below.
            pending.reset();
        }
        if (decisive && decisive->action == "block") {
            outcome.block = true;
            // A block also cancels the redirect and the header changes that earlier extensions in
            // the list had already added.
            outcome.redirect.reset();
            outcome.headers.clear();
            return outcome;
        }
        if (decisive && !outcome.redirect && (decisive->action == "redirect" || decisive->action == "upgradeScheme")) {
            std::optional<std::string> target;
            if (decisive->action == "upgradeScheme") {
                if (scheme == "http" || scheme == "ws")
                    target = (scheme == "http" ? "https" : "wss") + request.url.substr(scheme.size());
            } else if (member(decisive->redirect, "url").is_string())
                target = text(member(decisive->redirect, "url"));
            else if (member(decisive->redirect, "transform").is_object())
                target = transformed(request.url, member(decisive->redirect, "transform"));
            else if (member(decisive->redirect, "substitution").is_string() && decisive->regex)
                target = substituted(decisive->regex.get(), request.url, text(member(decisive->redirect, "substitution")));
            // A target equal to the address would send the request back to itself, so it is
            // ignored. Other targets pass allowedTarget again, as a transform or substitution is
            // known only now; an upgrade is exempt, since wss is not among the schemes allowed
            // there.
            if (target && *target != request.url && (decisive->action == "upgradeScheme" || allowedTarget(*target, extension->origin)))
                outcome.redirect = target;
            continue;
        }
        // Reached by a redirect or upgrade when an earlier extension has already redirected the
        // request: the earlier one stands, and this extension adds no header changes either.
        if (decisive && decisive->action != "allow" && decisive->action != "allowAllRequests")
            continue;
        // Header changes stronger than the allow rule that matched, the
        // strongest first; a header one rule set or removed is left to it.
        int floor = pending ? pending->priority : decisive ? decisive->priority : 0;
        std::set<std::string> touched;
        for (uint32_t number : candidates) {
            const Rule& rule = extension->rules[number];
            // The candidates are in falling priority, so the rest can be skipped. With an allow of
            // priority 3, header rules of priority 4 and up apply and one of priority 3 does not;
            // with no allow the floor is 0 and every priority from 1 up applies.
            if (rule.priority <= floor)
                break;
            if (rule.action != "modifyHeaders" || !rule.matches(request, host, pageHost))
                continue;
            for (const auto& change : rule.headers) {
                if (headersDone.count(change.header))
                    continue;
                bool earlier = touched.count(change.header) > 0;
                // If a rule of priority 5 sets a header, an append of priority 3 is still added
                // after it, but another set of priority 2 is skipped.
                if (earlier && change.operation != "append")
                    continue;
                outcome.headers.push_back(change);
                touched.insert(change.header);
            }
        }
        // Added only once the extension is done, so its own rules may still append to a header
        // they touched while later extensions may not change it.
        headersDone.insert(touched.begin(), touched.end());
    }
    // A redirect from one extension drops the header changes of all of them, so an outcome carries
    // either a redirect or header changes, not both.
    if (outcome.redirect)
        outcome.headers.clear();
    return outcome;
}

}
