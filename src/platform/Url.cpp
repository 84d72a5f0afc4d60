#include "platform/Url.h"

#include <glib.h>

#include <memory>

namespace vantrel {

namespace {

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

}

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Spaces and control characters never stand unencoded in a URL.
    for (unsigned char c : text) {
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

std::string percentEncodeQuery(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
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
