/*
 * Parses site patterns into scheme, host, port and path, and answers every later question from
 * those fields. An address is tested field by field, with the path and query left to a small glob
 * matcher. The same fields are also compared with another pattern's, or written out as WebKit
 * patterns or as a JavaScript expression. "<all_urls>" is a flag that each of these checks before
 * the other fields, since such a pattern has no scheme or host text.
 */
#include "extensions/MatchPattern.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace vantrel {

namespace {

constexpr std::array<std::string_view, 7> knownSchemes { "http", "https", "file", "ftp", "ws", "wss", "urn" };

bool isWildcardScheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

std::string lower(std::string_view text)
{
    // Works byte by byte; the unsigned char parameter matters because std::tolower is undefined
    // for negative values.
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool hostIsWellFormed(std::string_view host)
{
    if (host.empty())
        return false;
    // A bracketed IPv6 literal takes its own branch, as its brackets and colons would fail the
    // character test below.
    if (host.front() == '[')
        return host.back() == ']';
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

// The path and query of an address, as patterns see it.
std::string pathAndQuery(const Url& url)
{
    std::string path = url.path().empty() ? "/" : url.path();
    if (url.query())
        path += "?" + *url.query();
    return path;
}

std::string escapeRegex(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        // The slash is escaped too, so the result can also stand between the slashes of a
        // JavaScript regex literal.
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}

bool globMatches(std::string_view glob, std::string_view text)
{
    // Iterative matching with one backtrack point: linear in practice and
    // never recursive, whatever a manifest writes.
    size_t g = 0, t = 0;
    // Remembers the latest "*" and where its run ends. On a mismatch the run grows by one
    // character and matching resumes after the star. For "/a*c" against "/abcbc" the star takes
    // nothing, then "b", "bc" and "bcb", after which the last "c" ends both texts. Earlier stars
    // need no second try, because the latest one can take up whatever they would.
    size_t starGlob = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || (glob[g] != '*' && glob[g] == text[t]))) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            starGlob = g++;
            starText = t;
        } else if (starGlob != std::string_view::npos) {
            g = starGlob + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Once the text is used up, leftover stars match nothing; any other leftover means no match.
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

std::string globRegexSource(std::string_view glob)
{
    // "/a?b*" becomes "^\/a.b.*$": only the two wildcards turn into regex operators, everything
    // else is escaped.
    std::string source = "^";
    for (char c : glob) {
        if (c == '*')
            source += ".*";
        else if (c == '?')
            source += ".";
        else
            source += escapeRegex(std::string_view(&c, 1));
    }
    return source + "$";
}

std::optional<MatchPattern> MatchPattern::parse(std::string_view text)
{
    MatchPattern pattern;
    pattern.m_text = std::string(text);
    if (text == "<all_urls>") {
        pattern.m_allURLs = true;
        pattern.m_anyHost = true;
        pattern.m_path = "/*";
        return pattern;
    }
    size_t separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return std::nullopt;
    std::string scheme = lower(text.substr(0, separator));
    if (scheme != "*" && std::find(knownSchemes.begin(), knownSchemes.end(), scheme) == knownSchemes.end())
        return std::nullopt;
    pattern.m_scheme = scheme;
    std::string_view rest = text.substr(separator + 3);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view authority = rest.substr(0, slash);
    pattern.m_path = std::string(rest.substr(slash));

    if (scheme == "file") {
        // File addresses have no host.
        if (!authority.empty())
            return std::nullopt;
        return pattern;
    }
    if (authority.empty())
        return std::nullopt;
    // A port, after the host (an IPv6 literal keeps its own colons).
    size_t colon = authority.rfind(':');
    // In "[::1]:8080" the last colon comes after the bracket and starts a port; in "[::1]" it
    // comes before it and belongs to the address.
    size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        std::string_view port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        // A "*" port leaves m_port unset, which means any port, just like a pattern without one.
        if (port != "*") {
            int value = 0;
            auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
            // The number must fill the whole port text, so "80a" is refused, as is an empty port.
            if (failure != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
                return std::nullopt;
            pattern.m_port = value;
        }
    }
    if (authority == "*") {
        pattern.m_anyHost = true;
    } else {
        if (authority.substr(0, 2) == "*.") {
            pattern.m_subdomains = true;
            authority.remove_prefix(2);
        }
        // What remains after a leading "*." must be a plain host. The separate star test matters
        // for bracketed hosts, whose contents hostIsWellFormed does not look at.
        if (!hostIsWellFormed(authority) || authority.find('*') != std::string_view::npos)
            return std::nullopt;
        pattern.m_host = lower(authority);
    }
    return pattern;
}

bool MatchPattern::matches(std::string_view address) const
{
    auto url = Url::parse(address);
    return url && matches(*url);
}

bool MatchPattern::matches(const Url& url) const
{
    const std::string& scheme = url.scheme();
    if (m_allURLs) {
        // "<all_urls>" also takes file and ftp addresses, which a "*" scheme does not.
        if (!isWildcardScheme(scheme) && scheme != "file" && scheme != "ftp")
            return false;
        return true;
    }
    if (m_scheme == "*" ? !isWildcardScheme(scheme) : scheme != m_scheme)
        return false;
    if (scheme != "file") {
        std::string host = lower(url.host().value_or(""));
        // Outside file addresses a host is required, even when the pattern accepts any host.
        if (host.empty())
            return false;
        if (!m_anyHost) {
            bool exact = host == m_host;
            // The dot before the suffix keeps lookalikes out: for "*.example.org", "a.example.org"
            // passes, while "badexample.org" ends in the same text but has a "d" where the dot
            // should be.
            bool below = m_subdomains && host.size() > m_host.size() && host.compare(host.size() - m_host.size(), m_host.size(), m_host) == 0
                && host[host.size() - m_host.size() - 1] == '.';
            if (!exact && !below)
                return false;
        }
        if (m_port) {
            int port = url.port().value_or(scheme == "https" || scheme == "wss" ? 443 : scheme == "ftp" ? 21 : 80);
            if (port != *m_port)
                return false;
        }
    }
    return globMatches(m_path, pathAndQuery(url));
}

bool MatchPattern::isCoveredBy(const MatchPattern& broader) const
{
    if (broader.m_allURLs)
        return true;
    if (m_allURLs)
        return false;
    if (broader.m_scheme != "*" && broader.m_scheme != m_scheme)
        return false;
    // A broader "*" scheme covers the web and socket schemes and "*" itself, but not file, ftp or
    // urn.
    if (broader.m_scheme == "*" && m_scheme != "*" && !isWildcardScheme(m_scheme))
        return false;
    if (!broader.m_anyHost) {
        if (m_anyHost)
            return false;
        // "a.org" is covered by "*.a.org" but not the other way round, because the subdomains
        // would be lost.
        bool exact = m_host == broader.m_host && (!m_subdomains || broader.m_subdomains);
        bool below = broader.m_subdomains && m_host.size() > broader.m_host.size()
            && m_host.compare(m_host.size() - broader.m_host.size(), broader.m_host.size(), broader.m_host) == 0
            && m_host[m_host.size() - broader.m_host.size() - 1] == '.';
        if (!exact && !below)
            return false;
    }
    // An unset port differs from a set one, so a pattern for any port is not covered by one for a
    // single port.
    if (broader.m_port && m_port != broader.m_port)
        return false;
    // The narrower path, read as text, must be matched by the broader glob.
    return globMatches(broader.m_path, m_path);
}

std::vector<std::string> MatchPattern::webKitPatterns() const
{
    if (m_allURLs)
        return { "*://*/*", "file:///*" };
    std::string host = m_anyHost ? "*" : (m_subdomains ? "*." + m_host : m_host);
    // WebKit's "*" scheme means http and https; its path is matched without
    // the query, so a path that names one is widened.
    std::string path = m_path.find('?') == std::string::npos ? m_path : "/*";
    if (m_scheme == "file")
        return { "file://" + path };
    return { m_scheme + "://" + host + path };
}

std::string MatchPattern::regexSource() const
{
    if (m_allURLs)
        return "^(https?|wss?|file|ftp):";
    std::string source = "^";
    source += m_scheme == "*" ? "(https?|wss?)" : escapeRegex(m_scheme);
    source += ":\\/\\/";
    if (m_scheme != "file") {
        // The host class below also takes in a port. When one is demanded, it has to be spelled
        // out after the host.
        if (m_anyHost && m_port) {
            source += "[^\\/?#]*:" + std::to_string(*m_port);
        } else if (m_anyHost) {
            source += "[^\\/?#]+";
        } else {
            // Addresses as the page reports them: host lower-cased, default
            // port left out.
            if (m_subdomains)
                source += "([^\\/?#:@]+\\.)?";
            source += escapeRegex(m_host);
            source += m_port ? ":" + std::to_string(*m_port) : "(:\\d+)?";
        }
    }
    std::string glob = globRegexSource(m_path);
    // The glob applies to the path and query: anchored after the authority.
    source += glob.substr(1, glob.size() - 2);
    // A fragment is allowed for here because the expression sees the full address, while matches()
    // drops it beforehand.
    return source + "(#.*)?$";
}

bool anyPatternMatches(const std::vector<MatchPattern>& patterns, const Url& url)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const MatchPattern& pattern) { return pattern.matches(url); });
}

std::vector<MatchPattern> parsePatterns(const std::vector<std::string>& texts)
{
    std::vector<MatchPattern> patterns;
    // Invalid texts are skipped, so positions in the result need not line up with those in the
    // input.
    for (const auto& text : texts) {
        if (auto pattern = MatchPattern::parse(text))
            patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

}
