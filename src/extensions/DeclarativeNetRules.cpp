/*
 * Turns Chrome's declarative network rules into WebKit content rules, and into carried rules for
 * the web process where WebKit cannot express them. checkNetRule tests a rule's shape, and the
 * translation relies on that: it reads the id and action type unchecked. translateNetRuleSet sorts
 * the rules by precedence and writes each as trigger and action pairs, with help from
 * urlFilterExpressions, webKitRegex and typeGroups. hostAnchorOf and wholeTokensOf read fixed text
 * back out of such expressions, and hostAnchorsIn lists the anchors of an address in the same
 * form, so that the two can be compared.
 */
#include "extensions/DeclarativeNetRules.h"

#include "extensions/NameLists.h"
#include "extensions/NetRuleMatcher.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace vantrel {

namespace netRuleFields {

using nlohmann::json;

// checkNetRule accepts these names only, and the translation walks the list to build the default
// types or the rest of an exclusion. A new name that is not a frame also needs a row in
// webKitTypes, or it adds nothing to a trigger.
const std::vector<std::string>& resourceTypeNames()
{
    static const std::vector<std::string> names { "main_frame", "sub_frame", "stylesheet", "script", "image", "font", "object",
        "xmlhttprequest", "ping", "csp_report", "media", "websocket", "webtransport", "webbundle", "other" };
    return names;
}

const std::vector<std::string>& methodNames()
{
    static const std::vector<std::string> names { "connect", "delete", "get", "head", "options", "patch", "post", "put", "other" };
    return names;
}

const json& member(const json& object, const char* key)
{
    // A missing key, or a parent that is no object, yields this shared null, so calls can be
    // nested without a test between them. The result is a reference into the object, which must
    // therefore outlive it.
    static const json none;
    if (!object.is_object())
        return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::vector<std::string> strings(const json& value)
{
    // Anything but a list gives an empty result, and entries that are not texts are dropped. A
    // caller that must tell an absent list from an empty one has to look at the value itself.
    std::vector<std::string> list;
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_string())
                list.push_back(entry.get<std::string>());
        }
    }
    return list;
}

std::string asciiLowered(std::string text)
{
    // Touches A to Z only, whatever the locale; other bytes stay as they are.
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool inDomain(std::string_view host, std::string_view domain)
{
    // True for the domain itself and for its subdomains. "ads.a.com" is in "a.com" because a dot
    // stands before the matching end, while "nota.com" has a "t" there and is not. The comparison
    // respects case, so both sides must be in the same case.
    if (domain.empty() || host.size() < domain.size())
        return false;
    if (host.size() == domain.size())
        return host == domain;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 && host[host.size() - domain.size() - 1] == '.';
}

std::string siteOf(const std::string& host)
{
    GError* error = nullptr;
    const char* base = soup_tld_get_base_domain(host.c_str(), &error);
    g_clear_error(&error);
    return base ? std::string(base) : host;
}

}

namespace {

using namespace netRuleFields;

using nlohmann::json;

bool isPrintableASCII(const std::string& text)
{
    // The cast matters where char is signed: bytes from 128 up would be negative there.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128 && static_cast<unsigned char>(c) >= 32; });
}

// The old names of the initiator lists are still read.
const json& conditionList(const json& condition, const char* key, const char* older)
{
    // The older name is read only when the newer one is absent or null; the two lists are never
    // merged.
    const json& value = member(condition, key);
    return value.is_null() && older ? member(condition, older) : value;
}

// Returns the first problem, or nothing when the list is fine. A null `allowed` accepts any text,
// and `domains` adds the checks on host names. The message names `key` even when the value came
// from the older name, so a bad "domains" list is reported as "initiatorDomains".
std::optional<std::string> checkStringList(const json& value, const char* key, const std::vector<std::string>* allowed, bool domains, bool mayBeEmpty)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        return std::string("\"") + key + "\" must be a list of texts";
    if (value.empty() && !mayBeEmpty)
        return std::string("\"") + key + "\" must not be empty";
    for (const auto& entry : value) {
        if (!entry.is_string())
            return std::string("\"") + key + "\" must be a list of texts";
        std::string text = entry.get<std::string>();
        if (allowed && !listed(*allowed, text))
            return std::string("\"") + key + "\" holds an unknown value \"" + text + "\"";
        if (domains) {
            // A space counts as printable, so it passes this test and is refused in the loop below
            // instead.
            if (text.empty() || !isPrintableASCII(text) || text.size() > 253)
                return std::string("\"") + key + "\" must hold ASCII domain names (punycode)";
            for (char c : text) {
                if (c >= 'A' && c <= 'Z')
                    return std::string("\"") + key + "\" must hold lower-case domain names";
                if (c == '/' || c == '*' || c == ':' || c == ' ')
                    return std::string("\"") + key + "\" must hold domain names, not patterns";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkRedirect(const json& redirect, const json& condition)
{
    if (!redirect.is_object())
        return std::string("a redirect rule must give \"action.redirect\"");
    // Counts the kinds of target given. Each one present is checked on its own first, so a
    // malformed one is reported before the complaint about giving none or several.
    int forms = 0;
    if (!member(redirect, "url").is_null()) {
        ++forms;
        const json& url = member(redirect, "url");
        if (!url.is_string() || url.get<std::string>().find("://") == std::string::npos || !isPrintableASCII(url.get<std::string>()))
            return std::string("\"action.redirect.url\" must be an absolute address");
    }
    if (!member(redirect, "extensionPath").is_null()) {
        ++forms;
        const json& path = member(redirect, "extensionPath");
        if (!path.is_string() || path.get<std::string>().rfind("/", 0) != 0)
            return std::string("\"action.redirect.extensionPath\" must start with \"/\"");
    }
    if (!member(redirect, "transform").is_null()) {
        ++forms;
        const json& transform = member(redirect, "transform");
        if (!transform.is_object())
            return std::string("\"action.redirect.transform\" must be an object");
        for (const auto& [key, value] : transform.items()) {
            if (key == "queryTransform") {
                if (!value.is_object())
                    return std::string("\"action.redirect.transform.queryTransform\" must be an object");
                continue;
            }
            if (key != "scheme" && key != "host" && key != "port" && key != "path" && key != "query" && key != "fragment" && key != "username" && key != "password")
                return "\"action.redirect.transform\" has an unknown key \"" + key + "\"";
            if (!value.is_string())
                return "\"action.redirect.transform." + key + "\" must be a text";
        }
        // Runs after the loop, which has already made sure that a scheme, if given, is a text.
        const json& scheme = member(transform, "scheme");
        if (scheme.is_string() && scheme != "http" && scheme != "https" && scheme != "ftp")
            return std::string("\"action.redirect.transform.scheme\" must be http, https or ftp");
    }
    if (!member(redirect, "regexSubstitution").is_null()) {
        ++forms;
        if (!member(redirect, "regexSubstitution").is_string())
            return std::string("\"action.redirect.regexSubstitution\" must be a text");
        // A substitution takes its pieces from the groups of a regexFilter, so it means nothing
        // without one.
        if (member(condition, "regexFilter").is_null())
            return std::string("\"action.redirect.regexSubstitution\" needs a \"regexFilter\"");
    }
    if (forms != 1)
        return std::string("\"action.redirect\" must give one of url, extensionPath, transform or regexSubstitution");
    return std::nullopt;
}

// What "^" in a urlFilter stands for: one character that is no letter, digit or one of "_.%-".
// isHostCharacter lists exactly the characters left out here, and the two must change together.
constexpr const char* separatorClass = "[^a-zA-Z0-9_.%-]";
constexpr const char* hostPrefix = "^[^:]+://+([^/]*\\.)?";

std::string escapedLiteral(const std::string& text)
{
    // Puts a backslash before each character that has a meaning in an expression: "a.js?" becomes
    // "a\.js\?".
    std::string out;
    for (char c : text) {
        if (std::string_view("\\.+?()[]{}$^|*").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// The RE2 expression as WebKit's smaller regular expression language, or
// why it cannot be one.
std::optional<std::string> webKitRegex(const std::string& regex, std::string& reason)
{
    // Copies the expression character by character, rewriting the shorthands and stopping with a
    // reason at the first thing WebKit lacks. "\d+\.js$" comes out as "[0-9]+\.js$". `reason` is
    // set only when nothing is returned.
    if (!isPrintableASCII(regex)) {
        reason = "WebKit's rules take ASCII expressions only";
        return std::nullopt;
    }
    std::string out;
    bool inClass = false;
    int depth = 0;
    for (size_t i = 0; i < regex.size(); ++i) {
        char c = regex[i];
        // Escapes come first, inside a class or out of it, so that an escaped bracket never opens
        // or closes a class.
        if (c == '\\') {
            if (i + 1 >= regex.size()) {
                reason = "the expression ends with a lone backslash";
                return std::nullopt;
            }
            char next = regex[++i];
            switch (next) {
            case 'd':
                // Inside a class only the range is written, as the brackets are there already:
                // "[\w-]" becomes "[A-Za-z0-9_-]".
                out += inClass ? "0-9" : "[0-9]";
                break;
            case 'w':
                out += inClass ? "A-Za-z0-9_" : "[A-Za-z0-9_]";
                break;
            case 'D':
            case 'W':
                if (inClass) {
                    reason = "WebKit cannot negate a class inside a class";
                    return std::nullopt;
                }
                out += next == 'D' ? "[^0-9]" : "[^A-Za-z0-9_]";
                break;
            case 's':
            case 'S':
            case 'b':
            case 'B':
            case 'A':
            case 'z':
            case 'p':
            case 'P':
            case 'Q':
            case 'E':
                reason = std::string("WebKit's rules have no \\") + next;
                return std::nullopt;
            default:
                if (next >= '0' && next <= '9') {
                    reason = "WebKit's rules have no back-references";
                    return std::nullopt;
                }
                out += '\\';
                out += next;
            }
            continue;
        }
        // Within a class the operators below are plain characters, so "[|{]" must not be refused
        // for them.
        if (inClass) {
            if (c == ']')
                inClass = false;
            out += c;
            continue;
        }
        switch (c) {
        case '[':
            inClass = true;
            out += c;
            if (i + 1 < regex.size() && regex[i + 1] == '^') {
                out += '^';
                ++i;
            }
            // A "]" right after "[" or "[^" is a member of the class, not its end. It is escaped
            // to keep that meaning: "[]a]" becomes "[\]a]".
            if (i + 1 < regex.size() && regex[i + 1] == ']') {
                out += "\\]";
                ++i;
            }
            continue;
        case '|':
            reason = "WebKit's rules have no alternatives (|)";
            return std::nullopt;
        case '{':
            reason = "WebKit's rules have no counted repetition ({n,m})";
            return std::nullopt;
        case '(':
            if (i + 1 < regex.size() && regex[i + 1] == '?') {
                reason = "WebKit's rules have no group options or lookaround";
                return std::nullopt;
            }
            ++depth;
            break;
        case ')':
            --depth;
            break;
        case '*':
        case '+':
        case '?':
            if (i + 1 < regex.size() && (regex[i + 1] == '?' || regex[i + 1] == '+')) {
                reason = "WebKit's rules have no lazy or possessive repetition";
                return std::nullopt;
            }
            break;
        case '^':
            // Anchors are judged by their place in the whole text, so "(^a)" is refused although
            // it could only match at the start.
            if (i != 0) {
                reason = "WebKit's rules take \"^\" only at the start";
                return std::nullopt;
            }
            break;
        case '$':
            if (i + 1 != regex.size()) {
                reason = "WebKit's rules take \"$\" only at the end";
                return std::nullopt;
            }
            break;
        default:
            break;
        }
        out += c;
    }
    if (inClass || depth != 0) {
        reason = "the expression is not balanced";
        return std::nullopt;
    }
    return out;
}

// The WebKit resource types of one Chrome type that is not a frame.
std::vector<std::string> webKitTypes(const std::string& type)
{
    // One Chrome type may need two WebKit types, and several may share one. "main_frame" and
    // "sub_frame" are missing because typeGroups tells them apart by load context, which a plain
    // type name cannot do.
    static const std::map<std::string, std::vector<std::string>> table {
        { "stylesheet", { "style-sheet" } },
        { "script", { "script" } },
        { "image", { "image", "svg-document" } },
        { "font", { "font" } },
        { "object", { "other" } },
        { "xmlhttprequest", { "fetch" } },
        { "ping", { "ping" } },
        { "csp_report", { "ping" } },
        { "media", { "media" } },
        { "websocket", { "websocket" } },
        { "webtransport", { "other" } },
        { "webbundle", { "other" } },
        { "other", { "other", "raw" } },
    };
    auto found = table.find(type);
    return found == table.end() ? std::vector<std::string>() : found->second;
}

// One trigger's resource part: types, and where documents load.
struct TypeGroup {
    json types;
    // Empty when the group applies wherever the document loads.
    std::optional<std::string> loadContext;
};

std::vector<TypeGroup> typeGroups(const std::vector<std::string>& chromeTypes)
{
    // Types that are not frames share one group without repeats: "object" and "webtransport" both
    // give "other", which is listed once. Frames need a group of their own because the load
    // context applies to the whole trigger. ["script", "main_frame"] gives two groups: "script"
    // anywhere, and "document" in the top frame. With both frame types no context is needed.
    std::vector<TypeGroup> groups;
    std::vector<std::string> others;
    for (const auto& type : chromeTypes) {
        for (const auto& name : webKitTypes(type)) {
            if (!listed(others, name))
                others.push_back(name);
        }
    }
    if (!others.empty())
        groups.push_back({ json(others), std::nullopt });
    bool main = listed(chromeTypes, "main_frame");
    bool sub = listed(chromeTypes, "sub_frame");
    if (main && sub)
        groups.push_back({ json::array({ "document" }), std::nullopt });
    else if (main)
        groups.push_back({ json::array({ "document" }), std::string("top-frame") });
    else if (sub)
        groups.push_back({ json::array({ "document" }), std::string("child-frame") });
    return groups;
}

int precedenceOfAction(const std::string& type)
{
    // The rank among rules of equal priority, weakest first. A block sorts after a redirect and an
    // allow after a block, so in WebKit's list, where the last match decides, the allow wins.
    if (type == "redirect")
        return 0;
    if (type == "upgradeScheme")
        return 1;
    if (type == "block")
        return 2;
    return 3;
}

int priorityOf(const json& rule)
{
    const json& priority = member(rule, "priority");
    // A rule without a priority counts as 1.
    return priority.is_number_integer() ? priority.get<int>() : 1;
}

// Bounds what a single rule may grow to, since its forms, type groups and exclusions multiply.
constexpr size_t maximumFormsPerRule = 2000;

}

std::vector<std::string> urlFilterExpressions(const std::string& urlFilter)
{
    std::string text = urlFilter;
    std::string prefix;
    // "||" is tested before "|", which it also starts with.
    if (text.rfind("||", 0) == 0) {
        prefix = hostPrefix;
        text.erase(0, 2);
    } else if (text.rfind("|", 0) == 0) {
        prefix = "^";
        text.erase(0, 1);
    }
    // The "|" must go before the test for a closing "^", or "ad^|" would not show its separator.
    bool rightAnchor = !text.empty() && text.back() == '|';
    if (rightAnchor)
        text.pop_back();
    bool trailingSeparator = !text.empty() && text.back() == '^';
    if (trailingSeparator)
        text.pop_back();
    std::string body;
    // What is left of the anchors' characters stands for itself: a "|" in the middle is escaped as
    // a literal.
    for (char c : text) {
        if (c == '*')
            body += ".*";
        else if (c == '^')
            body += separatorClass;
        else
            body += escapedLiteral(std::string(1, c));
    }
    // A leading wildcard says nothing to a search.
    if (prefix.empty()) {
        // Only without a prefix: behind an anchor the wildcard does count, since it sets the text
        // free from the anchored place. "*banner" becomes plain "banner".
        while (body.rfind(".*", 0) == 0)
            body.erase(0, 2);
    }
    std::string stem = prefix + body;
    std::vector<std::string> forms;
    // "||host^": every address with a host goes on past it (a port, or at
    // least the path's "/"), so the form that ends the address there never
    // matches and only doubles the rules of the commonest filter.
    bool hostOnly = prefix == hostPrefix && !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; });
    if (trailingSeparator && hostOnly && !rightAnchor) {
        forms.push_back(stem + separatorClass);
    } else if (trailingSeparator) {
        // "/ad^" gives the separator class after "/ad" and, as a second form, "/ad$".
        forms.push_back(stem + separatorClass + (rightAnchor ? "$" : ""));
        forms.push_back(stem + "$");
    } else {
        forms.push_back(stem + (rightAnchor ? "$" : ""));
    }
    // A filter such as "*" has nothing left by now and must still match every address.
    for (auto& form : forms) {
        if (form.empty())
            form = ".*";
    }
    return forms;
}

namespace {

// The characters of a host run: those the separator class leaves out.
bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '%' || c == '-';
}

bool isASCIIPunctuation(char c)
{
    // Printable ASCII without letters, digits and the space. A backslash before one of these makes
    // it a literal, whereas before a letter it may start a shorthand, so the callers unescape only
    // these.
    return c > ' ' && c < 127 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
}

}

std::optional<HostAnchor> hostAnchorOf(const std::string& expression)
{
    // An alternative anywhere would let another branch match without the
    // anchor.
    if (expression.rfind(hostPrefix, 0) != 0 || expression.find('|') != std::string::npos)
        return std::nullopt;
    // Reads the literal text that must stand at a host position in any address the expression
    // matches. "||ads.example.com^" gives the whole run "ads.example.com". "||ads.example*" has an
    // open end, so only the label before its first dot is certain, and the anchor is "ads".
    // "||ads*" has no complete label and gives none.
    std::string_view rest(expression);
    rest.remove_prefix(std::strlen(hostPrefix));
    auto quantifier = [](std::string_view after) { return !after.empty() && std::string_view("?*+{").find(after[0]) != std::string_view::npos; };
    std::string text;
    bool whole = false;
    while (!rest.empty()) {
        char c = rest[0];
        // A literal host character, or one escaped ("\." among them).
        size_t literal = isHostCharacter(c) && c != '.' ? 1 : (c == '\\' && rest.size() > 1 && isHostCharacter(rest[1]) && isASCIIPunctuation(rest[1])) ? 2 : 0;
        if (literal) {
            // A quantifier makes the character optional or repeated: the
            // text stops before it.
            if (quantifier(rest.substr(literal)))
                break;
            text += rest[literal - 1];
            rest.remove_prefix(literal);
            continue;
        }
        // What may follow the text: a separator class, the end, or a
        // literal character no host run holds, each exactly once.
        size_t end = 0;
        if (rest.rfind(separatorClass, 0) == 0)
            end = std::strlen(separatorClass);
        else if (c == '$')
            end = 1;
        else if (c == '\\' && rest.size() > 1 && isASCIIPunctuation(rest[1]) && !isHostCharacter(rest[1]))
            end = 2;
        else if (isASCIIPunctuation(c) && !isHostCharacter(c) && std::string_view("\\^$.[|()?*+{").find(c) == std::string_view::npos)
            end = 1;
        // An ending that may be absent or repeated proves nothing about where the run stops.
        whole = end > 0 && !quantifier(rest.substr(end));
        break;
    }
    if (text.empty())
        return std::nullopt;
    if (whole)
        return HostAnchor { HostAnchor::Part::wholeRun, netRuleFields::asciiLowered(std::move(text)) };
    // The text may go on in the address, so its last label may be cut short; a label closed by a
    // dot inside the text is complete.
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    // Lower case on both sides, here and in hostAnchorsIn, lets anchors be compared whatever the
    // case of the rule or the address.
    return HostAnchor { HostAnchor::Part::firstLabel, netRuleFields::asciiLowered(text.substr(0, dot)) };
}

std::vector<HostAnchor> hostAnchorsIn(std::string_view address, size_t longest)
{
    std::vector<HostAnchor> found;
    // As the anchor's "^[^:]+://+": the first colon, two slashes or more.
    size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || address.substr(colon + 1, 2) != "//")
        return found;
    size_t start = colon + 1;
    while (start < address.size() && address[start] == '/')
        ++start;
    // Each position's run ends where the run of the position before it
    // ended, unless that is behind it: the runs are found in one pass.
    size_t runEnd = start;
    auto look = [&](size_t position) {
        if (runEnd < position)
            runEnd = position;
        while (runEnd < address.size() && isHostCharacter(address[runEnd]))
            ++runEnd;
        if (runEnd > position && runEnd - position <= longest)
            found.push_back({ HostAnchor::Part::wholeRun, netRuleFields::asciiLowered(std::string(address.substr(position, runEnd - position))) });
        size_t label = position;
        while (label < runEnd && address[label] != '.' && label - position <= longest)
            ++label;
        // A label that ends with the run, like "com" above, has no dot behind it and is covered by
        // the run alone.
        if (label > position && label < runEnd && address[label] == '.')
            found.push_back({ HostAnchor::Part::firstLabel, netRuleFields::asciiLowered(std::string(address.substr(position, label - position))) });
    };
    look(start);
    for (size_t index = start; index < address.size() && address[index] != '/'; ++index) {
        if (address[index] == '.')
            look(index + 1);
    }
    return found;
}

std::vector<std::string> wholeTokensOf(const std::string& expression)
{
    // Collects the tokens that a matching address must hold as complete tokens, with a character
    // of no token, or an end of the address, on both sides. `bounded` remembers whether the
    // current token's start is certain. An empty result means that nothing is certain, either
    // because no token is closed on both sides or because the expression uses something this
    // reader does not follow.
    std::vector<std::string> tokens;
    std::string_view rest(expression);
    // What stands before the first character: a host position follows a
    // "/" or a dot, and "^" is the address's start; with neither, any
    // character may.
    bool bounded = true;
    if (rest.rfind(hostPrefix, 0) == 0)
        rest.remove_prefix(std::strlen(hostPrefix));
    else if (rest.rfind("^", 0) == 0)
        rest.remove_prefix(1);
    else
        bounded = false;
    std::string token;
    // A token ends bounded by a character of no token: it stands whole
    // when its start was bounded too.
    auto boundary = [&] {
        if (!token.empty() && bounded)
            tokens.push_back(netRuleFields::asciiLowered(token));
        token.clear();
        bounded = true;
    };
    while (!rest.empty()) {
        char c = rest[0];
        // The order of these tests matters: ".*" and the separator class must be recognised whole
        // before their first characters are looked at alone.
        if (netRuleFields::isTokenCharacter(c)) {
            token += c;
            rest.remove_prefix(1);
        } else if (rest.rfind(".*", 0) == 0) {
            // Any run of characters: neither side of it is bounded.
            token.clear();
            bounded = false;
            rest.remove_prefix(2);
        } else if (rest.rfind(separatorClass, 0) == 0) {
            boundary();
            rest.remove_prefix(std::strlen(separatorClass));
        } else if (c == '$' && rest.size() == 1) {
            // The end, or a last line break.
            boundary();
            rest.remove_prefix(1);
        } else if (c == '\\' && rest.size() > 1 && isASCIIPunctuation(rest[1])) {
            // An escaped character is judged by what it stands for, so it may belong to a token as
            // well as end one.
            if (netRuleFields::isTokenCharacter(rest[1]))
                token += rest[1];
            else
                boundary();
            rest.remove_prefix(2);
        } else if (isASCIIPunctuation(c) && std::string_view("\\^$.[|()?*+{").find(c) == std::string_view::npos) {
            boundary();
            rest.remove_prefix(1);
        } else {
            // Anything else of the expressions' language (a quantifier,
            // a group, a class, an alternative, a letter beyond ASCII) is
            // no form made from a filter.
            return {};
        }
        // A quantifier after a character makes it optional or repeated.
        if (!rest.empty() && std::string_view("?*+{").find(rest[0]) != std::string_view::npos)
            return {};
    }
    // The address may go on with more of the last token.
    return tokens;
}

std::optional<std::string> unsupportedRegexReason(const std::string& regex)
{
    // Runs the translation for its reason alone and drops the expression. No value means that
    // webKitRegex can write it for WebKit.
    std::string reason;
    if (webKitRegex(regex, reason))
        return std::nullopt;
    return reason;
}

std::optional<std::string> checkNetRule(const json& rule)
{
    // Returns the first problem found, or nothing for a well-formed rule. Once the id is known to
    // be good, the messages start with it, so an author can find the rule.
    if (!rule.is_object())
        return std::string("A rule must be an object.");
    const json& id = member(rule, "id");
    // Compared as 64-bit numbers, so that an oversized id is refused instead of cut down. The
    // upper bound lets the translation read the id as an int.
    if (!id.is_number_integer() || id.get<long long>() < 1 || id.get<long long>() > 2147483647)
        return std::string("A rule must have an integer \"id\" of 1 or more.");
    std::string prefix = "Rule with id " + std::to_string(id.get<long long>()) + ": ";
    auto fail = [&](const std::string& what) { return std::optional<std::string>(prefix + what + "."); };
    const json& priority = member(rule, "priority");
    if (!priority.is_null() && (!priority.is_number_integer() || priority.get<long long>() < 1 || priority.get<long long>() > 2147483647))
        return fail("\"priority\" must be an integer of 1 or more");

    const json& action = member(rule, "action");
    if (!action.is_object())
        return fail("\"action\" must be an object");
    const json& type = member(action, "type");
    static const std::vector<std::string> actions { "block", "allow", "allowAllRequests", "upgradeScheme", "redirect", "modifyHeaders" };
    if (!type.is_string() || !listed(actions, type.get<std::string>()))
        return fail("\"action.type\" must be one of block, allow, allowAllRequests, upgradeScheme, redirect or modifyHeaders");
    const json& condition = member(rule, "condition");
    if (!condition.is_object())
        return fail("\"condition\" must be an object");
    if (type == "redirect") {
        if (auto problem = checkRedirect(member(action, "redirect"), condition))
            return fail(*problem);
    }
    if (type == "modifyHeaders") {
        const json& request = member(action, "requestHeaders");
        const json& response = member(action, "responseHeaders");
        // One list is enough, but a list that is given must really be an array, even when the
        // other one is fine.
        if ((!request.is_null() && !request.is_array()) || (!response.is_null() && !response.is_array()) || (request.is_null() && response.is_null()))
            return fail("a modifyHeaders rule must give \"requestHeaders\" or \"responseHeaders\" lists");
    }

    const json& urlFilter = member(condition, "urlFilter");
    const json& regexFilter = member(condition, "regexFilter");
    if (!urlFilter.is_null() && !regexFilter.is_null())
        return fail("a rule takes \"urlFilter\" or \"regexFilter\", not both");
    if (!urlFilter.is_null()) {
        if (!urlFilter.is_string() || urlFilter.get<std::string>().empty())
            return fail("\"urlFilter\" must be a non-empty text");
        const std::string& text = urlFilter.get_ref<const std::string&>();
        if (!isPrintableASCII(text))
            return fail("\"urlFilter\" must be ASCII");
        if (text.size() > NetRuleLimits::filterLength)
            return fail("\"urlFilter\" is too long");
        // The anchor asks for a host at that place and the wildcard for anything, so the pair
        // contradicts itself.
        if (text.rfind("||*", 0) == 0)
            return fail("\"urlFilter\" cannot start with \"||*\"");
    }
    if (!regexFilter.is_null()) {
        if (!regexFilter.is_string() || regexFilter.get<std::string>().empty())
            return fail("\"regexFilter\" must be a non-empty text");
        if (regexFilter.get_ref<const std::string&>().size() > NetRuleLimits::filterLength)
            return fail("\"regexFilter\" is too long");
    }
    const json& caseSensitive = member(condition, "isUrlFilterCaseSensitive");
    if (!caseSensitive.is_null() && !caseSensitive.is_boolean())
        return fail("\"isUrlFilterCaseSensitive\" must be a boolean");
    const json& domainType = member(condition, "domainType");
    // A json value compares unequal to a text when it is of another type, so a number is refused
    // here as well.
    if (!domainType.is_null() && domainType != "firstParty" && domainType != "thirdParty")
        return fail("\"domainType\" must be firstParty or thirdParty");

    // Each row is one call of checkStringList. Lists that name what to match may not be empty, as
    // they would match nothing; an empty exclusion merely excludes nothing. The names that take
    // domains have no fixed set of values, and the others have.
    struct ListField {
        const char* key;
        const char* older;
        const std::vector<std::string>* allowed;
        bool domains;
        bool mayBeEmpty;
    } fields[] = {
        { "requestDomains", nullptr, nullptr, true, false },
        { "excludedRequestDomains", nullptr, nullptr, true, true },
        { "initiatorDomains", "domains", nullptr, true, false },
        { "excludedInitiatorDomains", "excludedDomains", nullptr, true, true },
        { "resourceTypes", nullptr, &resourceTypeNames(), false, false },
        { "excludedResourceTypes", nullptr, &resourceTypeNames(), false, true },
        { "requestMethods", nullptr, &methodNames(), false, false },
        { "excludedRequestMethods", nullptr, &methodNames(), false, true },
    };
    for (const auto& field : fields) {
        if (auto problem = checkStringList(conditionList(condition, field.key, field.older), field.key, field.allowed, field.domains, field.mayBeEmpty))
            return fail(*problem);
    }
    for (const char* key : { "tabIds", "excludedTabIds" }) {
        const json& value = member(condition, key);
        if (value.is_null())
            continue;
        // An empty list passes and still counts as given: the translation tests for null, so such
        // a rule is carried to the web process.
        if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json& entry) { return entry.is_number_integer(); }))
            return fail(std::string("\"") + key + "\" must be a list of integers");
    }
    // Each of the two describes the whole set of types, one directly and one by what is left, so
    // giving both is refused.
    if (!member(condition, "resourceTypes").is_null() && !member(condition, "excludedResourceTypes").is_null())
        return fail("a rule takes \"resourceTypes\" or \"excludedResourceTypes\", not both");
    if (!member(condition, "requestMethods").is_null() && !member(condition, "excludedRequestMethods").is_null())
        return fail("a rule takes \"requestMethods\" or \"excludedRequestMethods\", not both");
    if (type == "allowAllRequests") {
        auto types = strings(member(condition, "resourceTypes"));
        // This kind of rule allows what a page loads, so it has to be matched on a document and
        // cannot use the default types.
        if (types.empty() || std::any_of(types.begin(), types.end(), [](const std::string& name) { return name != "main_frame" && name != "sub_frame"; }))
            return fail("an allowAllRequests rule must list only main_frame or sub_frame in \"resourceTypes\"");
    }
    return std::nullopt;
}

// Nothing is ever taken out again, so each call holds its object for the rest of the process. Any
// thread may call it.
void keepUntilExit(std::shared_ptr<void> held)
{
    static std::mutex guard;
    // Never destroyed: what it holds goes with the process.
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard lock(guard);
    kept->push_back(std::move(held));
}

namespace {

// `release` (the rules themselves) lets each rule go once translated;
// `asText` keeps WebKit's rules written out.
NetRuleTranslation translateNetRuleSet(const std::vector<json>& rules, std::vector<json>* release, bool asText, const std::string& extensionOrigin,
    bool withoutRegexRules, const std::function<bool(const std::string&)>& webAccessible, const std::atomic<bool>* cancelled)
{
    // The rules must have passed checkNetRule. When `release` is given it is the same vector as
    // `rules`: its entries are emptied in place but never moved, because the pointers kept below
    // point into it. A stop returns what has been gathered so far, with nothing here to mark it as
    // partial, so the caller has to look at its own flag.
    NetRuleTranslation translation;
    auto stopped = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    // Chrome's precedence, lowest first: WebKit lets the last matching rule
    // of a list decide. Each rule's rank is read once (a store blocker's
    // hundreds of thousands of rules are compared millions of times), and
    // the sort gives way to a stop: at a low priority on a busy machine it
    // runs for seconds.
    struct Ranked {
        int priority;
        int action;
        const json* rule;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(rules.size());
    for (const auto& rule : rules) {
        // Looks at the flag once in 1024 rules, the first included.
        if ((ranked.size() & 1023) == 0 && stopped())
            return translation;
        ranked.push_back({ priorityOf(rule), precedenceOfAction(member(member(rule, "action"), "type").get<std::string>()), &rule });
    }
    struct Stopped { };
    size_t compared = 0;
    try {
        std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
            // A comparison can end the sort only by throwing. The half-sorted list is of no
            // further use and goes away with the return.
            if ((++compared & 16383) == 0 && stopped())
                throw Stopped {};
            // Ties keep the order of the input, as the sort is stable.
            return a.priority != b.priority ? a.priority < b.priority : a.action < b.action;
        });
    } catch (const Stopped&) {
        return translation;
    }
    std::vector<const json*> ordered;
    ordered.reserve(ranked.size());
    for (const auto& entry : ranked)
        ordered.push_back(entry.rule);
    // Swapping with an empty vector frees the memory now, before the much larger output is built.
    std::vector<Ranked>().swap(ranked);

    // True once a block or an upgrade has been written for WebKit. Before that there is nothing to
    // lift, and the lifting rules are left out.
    bool earlierActs = false;
    // Pointers to the rules already in the carried list, so that the last pass does not add an
    // allow rule twice.
    std::set<const json*> carriedRules;
    for (const json* entry : ordered) {
        if (stopped())
            return translation;
        const json& rule = *entry;
        int id = member(rule, "id").get<int>();
        const json& action = member(rule, "action");
        const json& condition = member(rule, "condition");
        std::string type = member(action, "type").get<std::string>();
        // Let go as the rule's turn ends, whichever way it ends; the allow
        // rules stay for the carried rules' pass below.
        struct Released {
            json* rule;
            ~Released()
            {
                if (rule)
                    *rule = json();
            }
        } released { release && type != "allow" && type != "allowAllRequests" ? &(*release)[static_cast<size_t>(entry - rules.data())] : nullptr };
        auto skip = [&](const std::string& reason) { translation.skipped.push_back({ id, reason, type }); };
        // A rule WebKit's content rules cannot say is applied by the web
        // process module instead; one already there only loses its lift.
        bool carried = false;
        auto fallBack = [&](const std::string& reason) {
            if (carried)
                return;
            // Tried only after WebKit turned out unable to take the rule. If the web process
            // cannot take it either, both reasons are recorded together.
            auto made = carriedRule(rule, extensionOrigin, webAccessible);
            if (!made.rule)
                skip(reason + "; " + made.reason);
            else if (translation.carried.size() >= NetRuleCarrying::maximumRulesPerExtension)
                skip(reason);
            else {
                translation.carried.push_back(std::move(*made.rule));
                carriedRules.insert(entry);
            }
        };

        // What WebKit's content rules cannot say goes to the program's web
        // process module.
        bool methodBound = !member(condition, "requestMethods").is_null() || !member(condition, "excludedRequestMethods").is_null();
        bool tabBound = !member(condition, "tabIds").is_null() || !member(condition, "excludedTabIds").is_null();
        // These have no complete equivalent in WebKit's list here. Redirects and header changes
        // depend on their action, the others on a condition on methods or tabs.
        carried = type == "redirect" || type == "modifyHeaders" || methodBound || tabBound;
        if (carried) {
            auto made = carriedRule(rule, extensionOrigin, webAccessible);
            if (!made.rule) {
                skip(made.reason);
                continue;
            }
            if (translation.carried.size() >= NetRuleCarrying::maximumRulesPerExtension) {
                skip("more than " + std::to_string(NetRuleCarrying::maximumRulesPerExtension) + " rules for the web process");
                continue;
            }
            translation.carried.push_back(std::move(*made.rule));
            carriedRules.insert(entry);
            // The rule stays carried for its request headers, so one id can stand in both the
            // carried and the skipped list.
            if (type == "modifyHeaders" && !member(action, "responseHeaders").is_null())
                skip("responseHeaders: WebKit's web process cannot change the headers of an answer (the request headers are changed)");
            // A redirect first lifts what weaker blocks of the list decided,
            // where WebKit can say its condition.
            if (type != "redirect" && type != "upgradeScheme")
                continue;
            // From here on a carried rule is a redirect that may have to undo an earlier decision.
            // With a block of priority 1 and a redirect of priority 2 on the same address, the
            // block sorts first and WebKit would stop the load, so a lift is written after it. At
            // equal priority the redirect sorts first, finds nothing to lift, and the block
            // stands.
            if (methodBound || tabBound || !earlierActs)
                continue;
        }
        if (!member(condition, "responseHeaders").is_null() || !member(condition, "excludedResponseHeaders").is_null()) {
            skip("responseHeaders: WebKit's content rules decide before any answer");
            continue;
        }

        // The address forms.
        std::vector<std::string> forms;
        bool anchored = false;
        const json& regexFilter = member(condition, "regexFilter");
        const json& urlFilter = member(condition, "urlFilter");
        if (regexFilter.is_string()) {
            // For a caller that retries after WebKit has refused the compiled list: expressions
            // given by the extension go to the web process, while those made from a urlFilter
            // stay.
            if (withoutRegexRules) {
                fallBack("regexFilter: WebKit refused the expression");
                continue;
            }
            std::string reason;
            auto converted = webKitRegex(regexFilter.get<std::string>(), reason);
            if (!converted) {
                fallBack("regexFilter: " + reason);
                continue;
            }
            forms.push_back(*converted);
            anchored = true;
        } else if (urlFilter.is_string()) {
            forms = urlFilterExpressions(urlFilter.get<std::string>());
            // Covers "||" too. Both give an expression that starts with "^", which cannot follow a
            // host expression.
            anchored = urlFilter.get<std::string>().rfind("|", 0) == 0;
        } else {
            forms.push_back(".*");
        }
        auto requestDomains = strings(member(condition, "requestDomains"));
        if (!requestDomains.empty()) {
            if (anchored) {
                fallBack("requestDomains with an anchored urlFilter or a regexFilter: WebKit matches one expression per rule");
                continue;
            }
            std::vector<std::string> combined;
            for (const auto& domain : requestDomains) {
                for (const auto& form : forms)
                    combined.push_back(std::string(hostPrefix) + escapedLiteral(domain) + "[:/]" + (form == ".*" ? std::string() : ".*" + form));
            }
            forms = std::move(combined);
        }

        // The resource types: Chrome's default is every type but the main
        // frame.
        std::vector<std::string> types = strings(member(condition, "resourceTypes"));
        if (types.empty()) {
            auto excluded = strings(member(condition, "excludedResourceTypes"));
            // An exclusion list that is given replaces the default, even when empty: [] selects
            // all 15 types, main frame included, and ["image"] the other 14. With neither list the
            // main frame is left out.
            bool explicitExclusion = !member(condition, "excludedResourceTypes").is_null();
            for (const auto& name : resourceTypeNames()) {
                if (listed(excluded, name) || (!explicitExclusion && name == "main_frame"))
                    continue;
                types.push_back(name);
            }
        }
        auto groups = typeGroups(types);
        // Reached when the exclusions name every type. A trigger with an empty type list must not
        // be written in that case.
        if (groups.empty()) {
            skip("resourceTypes: no type left to match");
            continue;
        }

        std::vector<std::string> methods = strings(member(condition, "requestMethods"));
        if (!member(condition, "excludedRequestMethods").is_null()) {
            auto excluded = strings(member(condition, "excludedRequestMethods"));
            for (const auto& name : methodNames()) {
                if (!listed(excluded, name) && name != "other")
                    methods.push_back(name);
            }
        }
        if (methods.empty())
            methods.push_back(std::string());

        auto initiators = strings(conditionList(condition, "initiatorDomains", "domains"));
        auto excludedInitiators = strings(conditionList(condition, "excludedInitiatorDomains", "excludedDomains"));
        auto excludedRequests = strings(member(condition, "excludedRequestDomains"));
        auto domainList = [](const std::vector<std::string>& domains) {
            json list = json::array();
            // In WebKit a leading "*" makes the entry cover the domain's subdomains as well as the
            // domain itself.
            for (const auto& domain : domains)
                list.push_back("*" + domain);
            return list;
        };
        // Without the key, matching ignores case, which is WebKit's default too, so only true has
        // to be written.
        bool caseSensitive = member(condition, "isUrlFilterCaseSensitive").is_boolean() && member(condition, "isUrlFilterCaseSensitive").get<bool>();

        auto trigger = [&](const std::string& form, const TypeGroup& group, const std::string& method) {
            json made = { { "url-filter", form }, { "resource-type", group.types } };
            if (group.loadContext)
                made["load-context"] = json::array({ *group.loadContext });
            if (caseSensitive)
                made["url-filter-is-case-sensitive"] = true;
            if (member(condition, "domainType") == "firstParty")
                made["load-type"] = json::array({ "first-party" });
            else if (member(condition, "domainType") == "thirdParty")
                made["load-type"] = json::array({ "third-party" });
            // WebKit takes only one of the two conditions in a trigger. When a rule has both
            // lists, the included one is written here and the excluded one becomes separate
            // lifting rules further down.
            if (!initiators.empty())
                made["if-domain"] = domainList(initiators);
            else if (!excludedInitiators.empty())
                made["unless-domain"] = domainList(excludedInitiators);
            if (!method.empty())
                made["request-method"] = method;
            return made;
        };

        json webKitAction;
        if (carried)
            webKitAction = { { "type", "ignore-previous-rules" } };
        else if (type == "block")
            webKitAction = { { "type", "block" } };
        else if (type == "allow" || type == "allowAllRequests")
            webKitAction = { { "type", "ignore-previous-rules" } };
        else if (type == "upgradeScheme")
            webKitAction = { { "type", "make-https" } };
        else {
            const json& redirect = member(action, "redirect");
            json target;
            if (member(redirect, "url").is_string())
                target = { { "url", member(redirect, "url") } };
            else if (member(redirect, "extensionPath").is_string())
                target = { { "url", extensionOrigin + member(redirect, "extensionPath").get<std::string>() } };
            else {
                json transform = json::object();
                for (const auto& [key, value] : member(redirect, "transform").items()) {
                    if (key != "queryTransform")
                        transform[key] = value;
                }
                if (member(member(redirect, "transform"), "queryTransform").is_object()) {
                    skip("queryTransform: WebKit's content rules cannot edit the query's parameters");
                    continue;
                }
                target = { { "transform", transform } };
            }
            webKitAction = { { "type", "redirect" }, { "redirect", target } };
        }

        // Held apart until every check has passed, so a rule that falls back leaves none of its
        // pieces in the result.
        std::vector<json> pieces;
        if (type == "allowAllRequests") {
            // Every load of a page whose address matches: WebKit's top-URL
            // condition, for the main frame only.
            if (listed(types, "sub_frame") || !initiators.empty() || !excludedInitiators.empty() || !excludedRequests.empty()
                || member(condition, "domainType").is_string() || methods.size() > 1 || !methods.front().empty()) {
                fallBack("allowAllRequests: WebKit can only allow the loads of a top page by its address");
                continue;
            }
            // The address condition moves from the load to the page: the trigger's own filter
            // accepts any load, and the forms describe the top page.
            json tops = json::array();
            for (const auto& form : forms)
                tops.push_back(form);
            pieces.push_back({ { "trigger", { { "url-filter", ".*" }, { "if-top-url", tops } } }, { "action", webKitAction } });
        } else {
            for (const auto& form : forms) {
                for (const auto& group : groups) {
                    for (const auto& method : methods) {
                        // One rule for each pair of form and type group. A block on "/ad^" for
                        // scripts and sub-frames has two forms and two groups, which makes four
                        // rules; one excluded request domain adds a lift for each group, six in
                        // all.
                        json made = trigger(form, group, method);
                        // A rule that changes the load instead of blocking
                        // it first lifts what weaker rules decided.
                        if ((type == "redirect" || type == "upgradeScheme") && earlierActs && !carried)
                            pieces.push_back({ { "trigger", made }, { "action", { { "type", "ignore-previous-rules" } } } });
                        pieces.push_back({ { "trigger", made }, { "action", webKitAction } });
                    }
                }
            }
            // Exclusions WebKit cannot say inside one trigger lift the rule
            // again where they match (they lift weaker rules there too).
            if (type != "allow" && !carried) {
                // The lifts stand after the rule itself because the last match decides. A block on
                // images that excludes "cdn.com" first blocks all of them and then releases those
                // from that host.
                for (const auto& domain : excludedRequests) {
                    for (const auto& group : groups) {
                        for (const auto& method : methods) {
                            json made = trigger(std::string(hostPrefix) + escapedLiteral(domain) + "[:/]", group, method);
                            pieces.push_back({ { "trigger", made }, { "action", { { "type", "ignore-previous-rules" } } } });
                        }
                    }
                }
                if (!initiators.empty() && !excludedInitiators.empty()) {
                    for (const auto& form : forms) {
                        for (const auto& group : groups) {
                            for (const auto& method : methods) {
                                json made = trigger(form, group, method);
                                // Replaces the included domains that trigger() wrote. With "a.com"
                                // included and "b.a.com" excluded, the rule acts on pages of the
                                // first and is lifted again on pages of the second.
                                made["if-domain"] = domainList(excludedInitiators);
                                pieces.push_back({ { "trigger", made }, { "action", { { "type", "ignore-previous-rules" } } } });
                            }
                        }
                    }
                }
            }
        }
        if (pieces.size() > maximumFormsPerRule) {
            fallBack("the rule needs more than " + std::to_string(maximumFormsPerRule) + " WebKit rules");
            continue;
        }
        if (carried && (!excludedRequests.empty() || (!initiators.empty() && !excludedInitiators.empty()))) {
            // The lift would reach further than the redirect itself.
            continue;
        }
        for (auto& piece : pieces) {
            if (asText) {
                // Filled in step with webKitTexts, so the same index in both belongs to one rule,
                // and lifts can be told apart without parsing the text.
                translation.webKitLifts.push_back(member(member(piece, "action"), "type") == "ignore-previous-rules");
                // The replace handler writes a substitute for invalid UTF-8 where dump() would
                // otherwise throw.
                translation.webKitTexts.push_back(piece.dump(-1, ' ', false, json::error_handler_t::replace));
            } else {
                translation.webKitRules.push_back(std::move(piece));
            }
        }
        // Allow rules only lift, so they give later rules nothing to undo. Reached only when the
        // rule's pieces were really written.
        if (type != "allow" && type != "allowAllRequests" && !carried)
            earlierActs = true;
    }
    // The module decides with the allow rules its rules must give way to.
    if (!translation.carried.empty()) {
        // An allow rule below the lowest carried priority cannot overrule any carried rule and is
        // not worth its place. With carried rules of priority 5 and 2, an allow of priority 1 is
        // left out and one of priority 2 is added.
        int weakest = INT_MAX;
        for (const auto& made : translation.carried)
            weakest = std::min(weakest, member(made, "priority").is_number_integer() ? member(made, "priority").get<int>() : 1);
        for (const json* entry : ordered) {
            if (stopped())
                return translation;
            // A rule let go was no allow rule.
            if (entry->is_null())
                continue;
            std::string type = member(member(*entry, "action"), "type").get<std::string>();
            // These rules go in behind the ones carried earlier, so the carried list as a whole is
            // not in order of precedence.
            if ((type != "allow" && type != "allowAllRequests") || carriedRules.count(entry) || priorityOf(*entry) < weakest)
                continue;
            // The limit covers both passes together, so rules carried in the first one leave less
            // room here.
            if (translation.carried.size() >= NetRuleCarrying::maximumRulesPerExtension) {
                translation.skipped.push_back({ member(*entry, "id").get<int>(), "more than " + std::to_string(NetRuleCarrying::maximumRulesPerExtension) + " rules for the web process: the web process ignores this allow rule", type });
                continue;
            }
            auto made = carriedRule(*entry, extensionOrigin, webAccessible);
            if (made.rule)
                translation.carried.push_back(std::move(*made.rule));
        }
    }
    return translation;
}

}

NetRuleTranslation translateNetRules(const std::vector<json>& rules, const std::string& extensionOrigin, bool withoutRegexRules,
    const std::function<bool(const std::string&)>& webAccessible, const std::atomic<bool>* cancelled)
{
    // Leaves the rules untouched and gives json values.
    return translateNetRuleSet(rules, nullptr, false, extensionOrigin, withoutRegexRules, webAccessible, cancelled);
}

NetRuleTranslation translateNetRulesToText(std::vector<json>&& rules, const std::string& extensionOrigin, bool withoutRegexRules,
    const std::function<bool(const std::string&)>& webAccessible, const std::atomic<bool>* cancelled)
{
    // The same vector is passed twice, to be read and to be emptied. Each rule is dropped once its
    // text exists, so the json and the text of a large list are not both held in full. Afterwards
    // the caller's vector has its old length but mostly null entries, with the allow rules still
    // in place, and must not be translated again.
    return translateNetRuleSet(rules, &rules, true, extensionOrigin, withoutRegexRules, webAccessible, cancelled);
}

}
