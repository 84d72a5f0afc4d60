/*
 * Splits addresses into scheme, host, port, path, query and fragment, and derives site names and
 * encoded query text from them. parse() first tries a quick splitter for plain http and https
 * addresses, and hands whatever that declines to GLib's GUri. An empty optional from the quick
 * splitter therefore means "not simple", while from parse() it means "not a URL". Components stay
 * percent-encoded as written; filePath() is where escapes are decoded.
 */
#include "platform/Url.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Folds ASCII letters only, whatever the locale, so a Turkish locale cannot change "I" into
// another letter. Other bytes pass unchanged.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

// Characters that GUri keeps as they are in a path, a query or a fragment:
// RFC 3986's unreserved and sub-delimiter characters, ":", "@" and "/".
constexpr bool isPlainPathCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
        || c == '~' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ','
        || c == ';' || c == '=' || c == ':' || c == '@' || c == '/';
}

// Characters of a host name that GUri returns as written.
constexpr bool isPlainHostCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// One table lookup per character: a whole history's addresses are split at
// start-up.
struct CharacterClasses {
    bool path[256] {};
    bool host[256] {};
    constexpr CharacterClasses()
    {
        for (int c = 0; c < 256; ++c) {
            path[c] = isPlainPathCharacter(static_cast<unsigned char>(c));
            host[c] = isPlainHostCharacter(static_cast<unsigned char>(c));
        }
    }
};
// Filled at compile time, so the tables cost nothing at start-up and need no initialization order.
constexpr CharacterClasses characterClasses;

}

// Most addresses the program reads back (a whole history at start-up) are
// plain web addresses that GUri would return unchanged, split at "/", "?"
// and "#". Those are split here without GUri's allocations; anything else
// (escapes, dot segments, upper-case or unusual hosts, an explicit port,
// user names) takes GUri's road, so both give the same components.
std::optional<Url> Url::parseSimpleWebAddress(std::string_view text)
{
    size_t position;
    int defaultPort;
    if (text.starts_with("https://")) {
        position = 8;
        defaultPort = 443;
    } else if (text.starts_with("http://")) {
        position = 7;
        defaultPort = 80;
    } else {
        return std::nullopt;
    }
    size_t hostStart = position;
    // The cast matters: a plain char can be negative for bytes from 0x80 up and would index before
    // the table.
    while (position < text.size() && characterClasses.host[static_cast<unsigned char>(text[position])])
        ++position;
    // The host must be non-empty and followed directly by "/". A port, a user name, an upper-case
    // letter or an address with no path stops the scan at another character or at the end, and is
    // declined.
    if (position == hostStart || position == text.size() || text[position] != '/')
        return std::nullopt;
    size_t pathStart = position;
    size_t queryStart = std::string_view::npos;
    size_t fragmentStart = std::string_view::npos;
    for (; position < text.size(); ++position) {
        unsigned char c = static_cast<unsigned char>(text[position]);
        if (characterClasses.path[c])
            continue;
        // The first "?" starts the query and later ones belong to it. After "#", a further "?" or
        // "#" is declined, as is "%" anywhere.
        if (c == '?' && fragmentStart == std::string_view::npos) {
            if (queryStart == std::string_view::npos)
                queryStart = position;
            continue;
        }
        if (c == '#' && fragmentStart == std::string_view::npos) {
            fragmentStart = position;
            continue;
        }
        return std::nullopt;
    }
    // npos is the largest size_t, so the minimum picks whichever mark exists. "/p?q=1#f" gives
    // path "/p", query "q=1" and fragment "f".
    size_t pathEnd = std::min(queryStart, fragmentStart);
    if (pathEnd == std::string_view::npos)
        pathEnd = text.size();
    std::string_view path = text.substr(pathStart, pathEnd - pathStart);
    // GUri removes dot segments ("/a/../b" is "/b").
    for (size_t segment = path.find("/."); segment != std::string_view::npos && segment < path.size();) {
        size_t next = path.find('/', segment + 1);
        std::string_view name = path.substr(segment + 1, (next == std::string_view::npos ? path.size() : next) - segment - 1);
        if (name == "." || name == "..")
            return std::nullopt;
        if (next == std::string_view::npos)
            break;
        segment = next;
    }
    Url url;
    url.m_text = std::string(text);
    url.m_scheme = defaultPort == 443 ? "https" : "http";
    url.m_host = std::string(text.substr(hostStart, pathStart - hostStart));
    url.m_port = defaultPort;
    url.m_path = std::string(path);
    // A mark with nothing after it gives a component that is present but empty; without the mark
    // the component stays unset.
    if (queryStart != std::string_view::npos) {
        size_t queryEnd = fragmentStart == std::string_view::npos ? text.size() : fragmentStart;
        url.m_query = std::string(text.substr(queryStart + 1, queryEnd - queryStart - 1));
    }
    if (fragmentStart != std::string_view::npos)
        url.m_fragment = std::string(text.substr(fragmentStart + 1));
    return url;
}

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    if (auto url = parseSimpleWebAddress(text))
        return url;
    // Spaces and control characters never stand unencoded in a URL.
    for (unsigned char c : text) {
        // This also refuses a NUL byte, which would otherwise cut the text short when it is passed
        // on as a C string. Bytes from 0x80 up are left for GUri to judge.
        if (c <= 0x20 || c == 0x7F)
            return std::nullopt;
    }
    std::string copy(text);
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(copy.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
    if (!uri)
        return std::nullopt;
    Url url;
    url.m_text = std::move(copy);
    url.m_scheme = lowered(g_uri_get_scheme(uri.get()));
    if (const char* host = g_uri_get_host(uri.get()); host && *host)
        url.m_host = host;
    // GUri reports -1 when there is no port and the scheme has no default it knows.
    if (int port = g_uri_get_port(uri.get()); port >= 0)
        url.m_port = port;
    url.m_path = g_uri_get_path(uri.get());
    if (const char* query = g_uri_get_query(uri.get()))
        url.m_query = query;
    if (const char* fragment = g_uri_get_fragment(uri.get()))
        url.m_fragment = fragment;
    return url;
}

std::optional<std::string> Url::filePath() const
{
    if (!isFileURL())
        return std::nullopt;
    char* path = g_filename_from_uri(m_text.c_str(), nullptr, nullptr);
    if (!path)
        return std::nullopt;
    std::string result(path);
    g_free(path);
    return result;
}

// The path must be absolute, or GLib refuses it and the result is none. GLib escapes spaces and
// other special bytes, so parse() does not stumble over them.
std::optional<Url> Url::fromFilePath(const std::string& path)
{
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    auto url = parse(uri);
    g_free(uri);
    return url;
}

std::string siteHostOfHost(std::string_view host)
{
    std::string result = lowered(host);
    if (result.rfind("www.", 0) == 0)
        result.erase(0, 4);
    return result;
}

std::optional<std::string> siteHost(const Url& url)
{
    if (!url.host())
        return std::nullopt;
    return siteHostOfHost(*url.host());
}

// Encodes a single value, not a whole query: "&", "=" and "+" are escaped too. It works on bytes,
// so a space becomes "%20" and "é" in UTF-8 becomes "%C3%A9".
std::string percentEncodeQuery(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    // Three characters per byte is the worst case, so the string never has to grow.
    result.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back('%');
            result.push_back(digits[c >> 4]);
            result.push_back(digits[c & 0x0F]);
        }
    }
    return result;
}

}
