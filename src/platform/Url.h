// A URL: parsed by GUri for validity and components, while its absolute text
// stays exactly what was given (scheme case included), as stored files and
// comparisons expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class Url {
public:
    // Parses an absolute URL ("https://…", "about:blank", "file:///…").
    // Text that is not one gives none.
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return m_text; }
    const std::string& scheme() const { return m_scheme; } // Lower-cased.
    // The host as written in the URL, or none when the URL has no host or an
    // empty one.
    const std::optional<std::string>& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool isFileURL() const { return m_scheme == "file"; }
    // The local path of a file URL (percent-decoded).
    std::optional<std::string> filePath() const;
    static std::optional<Url> fromFilePath(const std::string& path);

    friend bool operator==(const Url& a, const Url& b) { return a.m_text == b.m_text; }

private:
    static std::optional<Url> parseSimpleWebAddress(std::string_view text);

    std::string m_text;
    std::string m_scheme;
    std::optional<std::string> m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// The site of a URL: its host lower-cased with one leading "www." removed.
// None when the URL has no host.
std::optional<std::string> siteHost(const Url& url);
std::string siteHostOfHost(std::string_view host);

// Percent-encodes text for a search query: everything outside letters,
// digits and "-._~" is encoded from its UTF-8 bytes, so "c++" and
// "rock & roll" search for what was typed.
std::string percentEncodeQuery(std::string_view text);

}
