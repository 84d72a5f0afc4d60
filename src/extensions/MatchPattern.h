// The site patterns of extensions ("<all_urls>", "*://*.example.org/*",
// "https://127.0.0.1:8080/app/*") and the globs of content scripts: what
// decides where a content script runs, which tabs an extension may read and
// which sites it was granted. GTK-free.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class MatchPattern {
public:
    // None for text that is not a valid pattern.
    static std::optional<MatchPattern> parse(std::string_view text);

    const std::string& text() const { return m_text; }
    bool matches(const Url& url) const;
    bool matches(std::string_view address) const;
    // Whether every address this pattern matches is also matched by
    // `broader`.
    bool isCoveredBy(const MatchPattern& broader) const;
    bool matchesEveryHost() const { return m_anyHost; }

    // The forms WebKit's allow lists understand, as broad as this pattern
    // or broader (WebKit's patterns have no port).
    std::vector<std::string> webKitPatterns() const;
    // A JavaScript regular expression source matching the same addresses.
    std::string regexSource() const;

private:
    std::string m_text;
    bool m_allURLs { false };
    // "*" stands for http and https (and ws, wss).
    std::string m_scheme;
    bool m_anyHost { false };
    bool m_subdomains { false };
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path;
};

// A glob of "*" (any run) and "?" (one character) against the whole text.
bool globMatches(std::string_view glob, std::string_view text);
// The same glob as a JavaScript regular expression source.
std::string globRegexSource(std::string_view glob);

// Whether any pattern of the list matches the address.
bool anyPatternMatches(const std::vector<MatchPattern>& patterns, const Url& url);
// The valid patterns of a list of texts ("<all_urls>" included).
std::vector<MatchPattern> parsePatterns(const std::vector<std::string>& texts);

}
