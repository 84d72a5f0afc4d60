/*
 * Turns a page address into a ranked list of icon addresses and at most one preview picture
 * address. Downloads are chained through the fetcher's callbacks; each body is scanned on the
 * artwork queue and its results are posted to the main queue, where the shared Scan object takes
 * them in. Link icons, the icons of the first readable manifest and the conventional paths are
 * then merged by orderedCandidates. A failed download shortens the list but still leads on to
 * Scan::finish.
 */
#include "tv/PageArtworkScanner.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace vantrel {

namespace {

// The leading slash makes resolve drop the page's own path: a page at /tv/home still gives
// /apple-touch-icon.png at the root of its host. They are offered in this order.
constexpr std::array wellKnownPaths { "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png", "/apple-touch-icon-180x180.png",
    "/android-chrome-512x512.png", "/android-chrome-192x192.png", "/favicon-196x196.png", "/icon-512.png", "/logo512.png" };
constexpr std::array fallbackManifestPaths { "/manifest.json", "/site.webmanifest", "/manifest.webmanifest" };

constexpr const char* linkPattern = "<link\\b[^>]*>";
// The optional quote lets an unquoted rel=manifest match too, which htmlAttribute would not see.
constexpr const char* manifestLinkPattern = "<link\\b[^>]*rel=[\"']?manifest[^>]*>";
// The word boundary keeps longer tag names, such as metadata, from matching.
constexpr const char* metaPattern = "<meta\\b[^>]*>";

std::string lowered(std::string_view text)
{
    char* folded = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result = folded ? folded : "";
    g_free(folded);
    return result;
}

// Decodes the ampersand entity and no other, in a single pass that never rereads its own output,
// so an ampersand encoded twice loses one layer only.
std::string replacingAmpersands(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text.substr(at, 5) == "&amp;") {
            result.push_back('&');
            at += 5;
        } else {
            result.push_back(text[at++]);
        }
    }
    return result;
}

// The views point into the given text, which must outlive them. Empty pieces are dropped: two
// spaces in a row still separate just two sizes, and an empty text gives an empty list.
std::vector<std::string_view> pieces(std::string_view text, char separator)
{
    std::vector<std::string_view> result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A decimal integer written with an optional sign and digits, nothing else.
std::optional<int64_t> decimalInteger(std::string_view text)
{
    // from_chars takes a minus sign but no plus, so one plus is removed by hand; a text with a
    // second one is refused.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.starts_with('+'))
        return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "32p", the error check a number too large for 64
    // bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The first piece of the text split at lower-case "x", empty pieces
// dropped, read as an integer.
std::optional<int64_t> leadingSide(std::string_view text)
{
    auto parts = pieces(text, 'x');
    return decimalInteger(parts.empty() ? std::string_view() : parts.front());
}

// The length of a UTF-8 character in UTF-16 code units.
size_t utf16Units(gunichar character)
{
    // Characters above 0xFFFF take a surrogate pair in UTF-16.
    return character > 0xFFFF ? 2 : 1;
}

// The text cut after `limit` UTF-16 code units, at a character boundary.
std::string_view scannedPart(std::string_view text, size_t limit)
{
    // A character never has fewer UTF-8 bytes than UTF-16 units, so a text with no more bytes than
    // the limit fits without counting.
    if (text.size() <= limit)
        return text;
    size_t units = 0;
    const char* start = text.data();
    const char* end = start + text.size();
    const char* at = start;
    while (at < end) {
        gunichar character = g_utf8_get_char(at);
        size_t width = utf16Units(character);
        // A surrogate pair that would straddle the limit is left out whole: with a limit of 3, two
        // letters and an emoji give just the two letters.
        if (units + width > limit)
            break;
        units += width;
        at = g_utf8_next_char(at);
    }
    // The step to the next character goes by the lead byte alone, so an incomplete last character
    // can carry the pointer past the end; min brings it back.
    return text.substr(0, static_cast<size_t>(std::min(at, end) - start));
}

// Looks at the path alone, so a query does not hide the extension: /logo.SVG?v=2 gives "svg". A
// name whose only dot comes first, like /.svg, has none, and neither has an address that cannot be
// parsed.
std::string pathExtension(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
    if (!uri)
        return {};
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : lowered(name.substr(dot + 1));
}

std::string schemeOf(const std::string& url)
{
    // A text without a scheme gives an empty string, which addIconCandidate then refuses.
    char* scheme = g_uri_parse_scheme(url.c_str());
    std::string result = scheme ? lowered(scheme) : std::string();
    g_free(scheme);
    return result;
}

// The state of one page scan while its manifests download.
struct Scan : std::enable_shared_from_this<Scan> {
    // Held by value because the manifest downloads start from callbacks, not from the call that
    // supplied the fetcher.
    ArtworkFetcher fetcher;
    std::string page;
    std::function<void(PageArtwork)> done;
    std::vector<ScoredIcon> scored;
    std::vector<std::string> manifests;
    std::optional<std::string> og;
    // Index of the next manifest to try, raised before its download starts.
    size_t nextManifest { 0 };

    explicit Scan(ArtworkFetcher configuredFetcher)
        : fetcher(std::move(configuredFetcher))
    {
    }

    // Ends the scan. It consumes the scored icons, so nothing may be added or read after it; an
    // empty handler is skipped.
    void finish()
    {
        if (auto handler = std::move(done))
            handler(PageArtwork { PageArtworkScanner::orderedCandidates(std::move(scored), page), og });
    }

    // Tries one manifest per call. A failed download or an unreadable document calls this again,
    // while a readable one ends the scan. A page link plus the three fallback paths makes four
    // addresses, of which manifestLimit lets the first three be tried.
    void readNextManifest()
    {
        if (nextManifest >= std::min(PageArtworkScanner::manifestLimit, manifests.size())) {
            finish();
            return;
        }
        std::string manifest = manifests[nextManifest++];
        // The callback's shared pointer keeps the scan alive until the download answers.
        auto self = shared_from_this();
        fetcher.fetch(manifest, PageArtworkScanner::manifestMinimumBytes, [self, manifest](std::optional<std::string> body) {
            if (!body) {
                self->readNextManifest();
                return;
            }
            // The scan itself is let go on the main thread only.
            artworkQueue().submit([self, manifest, body = std::move(*body)]() mutable {
                auto icons = std::make_shared<std::optional<std::vector<ScoredIcon>>>(PageArtworkScanner::manifestIcons(body, manifest));
                // Moving the pointer leaves the worker's lambda without a reference, so the worker
                // cannot be the one to destroy the scan and its handler.
                MainQueue::post([self = std::move(self), icons] {
                    if (!*icons) {
                        self->readNextManifest();
                        return;
                    }
                    // This manifest is the one read, even with no icons.
                    for (auto& icon : **icons)
                        self->scored.push_back(std::move(icon));
                    self->finish();
                });
            });
        });
    }
};

}

// An absolute reference stands for itself, and others are joined to the base. When the pair cannot
// be parsed the error is freed unread and the caller gets none.
std::optional<std::string> PageArtworkScanner::resolve(const std::string& base, const std::string& reference)
{
    GError* error = nullptr;
    char* resolved = g_uri_resolve_relative(base.c_str(), reference.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &error);
    g_clear_error(&error);
    if (!resolved)
        return std::nullopt;
    std::string result = resolved;
    g_free(resolved);
    return result;
}

std::string PageArtworkScanner::pageText(std::string_view bytes)
{
    std::string text;
    // One invalid sequence anywhere, or a zero byte, sends the whole page through the Latin 1
    // branch; the two readings are never mixed.
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        text.assign(bytes);
    } else {
        // ISO Latin 1: every byte is the character of the same number.
        text.reserve(bytes.size() + bytes.size() / 4);
        for (unsigned char byte : bytes) {
            if (byte < 0x80) {
                text.push_back(static_cast<char>(byte));
            } else {
                // The upper two bits go in the first byte and the lower six in the second: 0xE9
                // becomes 0xC3 0xA9.
                text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
                text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
    }
    return std::string(scannedPart(text, scannedLength));
}

std::vector<std::string> PageArtworkScanner::htmlTagMatches(std::string_view text, const std::string& pattern)
{
    std::vector<std::string> matches;
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_CASELESS, GRegexMatchFlags(0), nullptr);
    if (!regex)
        return matches;
    // pageText makes the same cut; repeating it here bounds a text that is handed in directly.
    text = scannedPart(text, scannedLength);
    // A tag pattern ends with ">": nothing after the text's last ">" can
    // be part of a match. Cutting it keeps a page of unclosed tags from
    // making every attempt scan to the end of the text.
    if (pattern.ends_with('>')) {
        size_t last = text.rfind('>');
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    }
    // GRegex expects valid UTF-8 here, so an invalid text gives no matches at all.
    if (!text.empty() && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        GMatchInfo* match = nullptr;
        g_regex_match_full(regex, text.data(), static_cast<gssize>(text.size()), 0, GRegexMatchFlags(0), &match, nullptr);
        while (match && g_match_info_matches(match)) {
            int start = 0;
            int end = 0;
            // Match positions are byte offsets, so they can cut the view directly.
            if (g_match_info_fetch_pos(match, 0, &start, &end) && end >= start)
                matches.emplace_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
            if (!g_match_info_next(match, nullptr))
                break;
        }
        if (match)
            g_match_info_free(match);
    }
    g_regex_unref(regex);
    return matches;
}

std::optional<std::string> PageArtworkScanner::htmlAttribute(std::string_view tag, const std::string& name)
{
    // Escaped so that a regex character in the name matches as itself.
    char* escaped = g_regex_escape_string(name.c_str(), static_cast<int>(name.size()));
    // The back reference wants the same quote at both ends, and the lazy group stops at the first
    // one, so a double-quoted value may hold an apostrophe. The dot does not match a line break,
    // so the value has to lie on one line.
    std::string pattern = std::string("\\b") + escaped + "\\s*=\\s*([\"'])(.*?)\\1";
    g_free(escaped);
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_CASELESS, GRegexMatchFlags(0), nullptr);
    if (!regex || !g_utf8_validate(tag.data(), static_cast<gssize>(tag.size()), nullptr)) {
        if (regex)
            g_regex_unref(regex);
        return std::nullopt;
    }
    std::optional<std::string> value;
    GMatchInfo* match = nullptr;
    if (g_regex_match_full(regex, tag.data(), static_cast<gssize>(tag.size()), 0, GRegexMatchFlags(0), &match, nullptr)) {
        int start = 0;
        int end = 0;
        // Group 2 is the text between the quotes. Empty quotes give an empty string, which callers
        // can tell from a missing attribute.
        if (g_match_info_fetch_pos(match, 2, &start, &end) && start >= 0 && end >= start)
            value = std::string(tag.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    if (match)
        g_match_info_free(match);
    g_regex_unref(regex);
    return value;
}

std::vector<std::string> PageArtworkScanner::wellKnownIconURLs(const std::string& pageURL)
{
    std::vector<std::string> urls;
    for (const char* path : wellKnownPaths) {
        // A page address that cannot be parsed fails for every path and leaves the list empty.
        if (auto url = resolve(pageURL, path))
            urls.push_back(*url);
    }
    return urls;
}

void PageArtworkScanner::addIconCandidate(const std::string& href, int64_t score, const std::string& pageURL, std::vector<ScoredIcon>& list)
{
    // Attribute text is still HTML-encoded, so ampersands are decoded before the address is put
    // together.
    auto url = resolve(pageURL, replacingAmpersands(href));
    if (!url)
        return;
    std::string scheme = schemeOf(*url);
    // Leaves out pictures written into the page as data addresses, among others. The test follows
    // resolve because a relative reference gets its scheme from the page.
    if (scheme != "http" && scheme != "https")
        return;
    // A drawing scales, so it outranks the size its tag declares: an svg marked 32x32 scores 2000,
    // not 32.
    if (pathExtension(*url) == "svg")
        score = anySizeScore;
    list.push_back({ *url, score });
}

std::vector<ScoredIcon> PageArtworkScanner::linkIcons(std::string_view text, const std::string& pageURL)
{
    std::vector<ScoredIcon> list;
    for (const auto& tag : htmlTagMatches(text, linkPattern)) {
        std::string rel = lowered(htmlAttribute(tag, "rel").value_or(""));
        // A substring test: "shortcut icon" and "apple-touch-icon" both pass.
        if (rel.find("icon") == std::string::npos)
            continue;
        auto href = htmlAttribute(tag, "href");
        if (!href)
            continue;
        std::string sizes = htmlAttribute(tag, "sizes").value_or("");
        int64_t score = 0;
        // The score stands for the icon's side in pixels. "192x192" scores 192 and "16x16 32x32"
        // scores 16, as the first number counts. Without a readable size the kind of link decides:
        // 180 for an apple-touch icon, 32 for others.
        if (lowered(sizes) == "any")
            score = anySizeScore;
        else if (auto side = leadingSide(sizes))
            score = *side;
        else
            score = rel.find("apple-touch") != std::string::npos ? 180 : 32;
        addIconCandidate(*href, score, pageURL, list);
    }
    return list;
}

std::vector<std::string> PageArtworkScanner::manifestURLs(std::string_view text, const std::string& pageURL)
{
    std::vector<std::string> urls;
    auto links = htmlTagMatches(text, manifestLinkPattern);
    // The first manifest link alone is used, and it goes ahead of the fallback paths so that it is
    // tried first. Duplicates are kept.
    if (!links.empty()) {
        if (auto href = htmlAttribute(links.front(), "href")) {
            if (auto url = resolve(pageURL, replacingAmpersands(*href)))
                urls.push_back(*url);
        }
    }
    for (const char* path : fallbackManifestPaths) {
        if (auto url = resolve(pageURL, path))
            urls.push_back(*url);
    }
    return urls;
}

std::optional<std::vector<ScoredIcon>> PageArtworkScanner::manifestIcons(std::string_view json, const std::string& manifestURL)
{
    // The last argument turns a syntax error into a discarded value instead of an exception, which
    // would otherwise escape on the worker.
    auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto icons = document.find("icons");
    if (icons == document.end() || !icons->is_array())
        return std::nullopt;
    // A single entry that is not an object refuses the whole manifest, and the scan moves on to
    // the next one. An object without a usable "src" is merely skipped below.
    if (!std::all_of(icons->begin(), icons->end(), [](const nlohmann::json& icon) { return icon.is_object(); }))
        return std::nullopt;
    std::vector<ScoredIcon> list;
    for (const auto& icon : *icons) {
        auto source = icon.find("src");
        if (source == icon.end() || !source->is_string())
            continue;
        // Relative to the manifest, not the page: icon.png named in /app/manifest.json gives
        // /app/icon.png.
        auto url = resolve(manifestURL, source->get<std::string>());
        if (!url)
            continue;
        auto sizesMember = icon.find("sizes");
        std::string sizes = sizesMember != icon.end() && sizesMember->is_string() ? sizesMember->get<std::string>() : std::string();
        int64_t score = 0;
        if (sizes == "any") {
            score = anySizeScore;
        } else {
            // Here the last size listed counts, unlike in linkIcons: "48x48 512x512" scores 512. A
            // missing or unreadable size scores 0 and so sorts below the 32 that linkIcons
            // assumes.
            auto words = pieces(sizes, ' ');
            score = leadingSide(words.empty() ? std::string_view() : words.back()).value_or(0);
        }
        list.push_back({ *url, score });
    }
    return list;
}

std::optional<std::string> PageArtworkScanner::previewImage(std::string_view text, const std::string& pageURL)
{
    for (const auto& tag : htmlTagMatches(text, metaPattern)) {
        // "name" is read only when the tag has no quoted "property".
        auto key = htmlAttribute(tag, "property");
        if (!key)
            key = htmlAttribute(tag, "name");
        std::string name = lowered(key.value_or(""));
        if (name != "og:image" && name != "twitter:image")
            continue;
        auto content = htmlAttribute(tag, "content");
        if (!content)
            continue;
        // The first matching tag with a content decides. If its address does not resolve, the
        // result is none and later tags are not tried.
        return resolve(pageURL, replacingAmpersands(*content));
    }
    return std::nullopt;
}

std::vector<std::string> PageArtworkScanner::orderedCandidates(std::vector<ScoredIcon> scored, const std::string& pageURL)
{
    // Among equal scores the order of arrival stays: link icons in page order, then the
    // manifest's, which are appended later. The conventional paths carry no score and follow even
    // an icon that scored 0.
    std::stable_sort(scored.begin(), scored.end(), [](const ScoredIcon& a, const ScoredIcon& b) { return a.score > b.score; });
    std::vector<std::string> urls;
    for (auto& icon : scored)
        urls.push_back(std::move(icon.url));
    for (auto& url : wellKnownIconURLs(pageURL))
        urls.push_back(std::move(url));
    return urls;
}

void PageArtworkScanner::pageArtworkCandidates(const ArtworkFetcher& fetcher, const std::string& pageURL, std::function<void(PageArtwork)> done)
{
    auto scan = std::make_shared<Scan>(fetcher);
    scan->page = pageURL;
    scan->done = std::move(done);
    fetcher.fetch(pageURL, pageMinimumBytes, [scan](std::optional<std::string> body) {
        // Without the page there are no links and no preview, and no manifest is tried: finish
        // hands over the conventional paths alone.
        if (!body) {
            scan->finish();
            return;
        }
        artworkQueue().submit([scan, body = std::move(*body)]() mutable {
            std::string page = scan->page;
            std::string text = pageText(body);
            // The raw bytes are given up before the regex passes, which need only the decoded
            // text.
            body.clear();
            body.shrink_to_fit();
            auto icons = std::make_shared<std::vector<ScoredIcon>>(linkIcons(text, page));
            auto manifests = std::make_shared<std::vector<std::string>>(manifestURLs(text, page));
            auto og = std::make_shared<std::optional<std::string>>(previewImage(text, page));
            // The worker fills separate objects, and the scan's fields change only once this runs
            // on the main queue, so they need no lock.
            MainQueue::post([scan = std::move(scan), icons, manifests, og] {
                scan->scored = std::move(*icons);
                scan->manifests = std::move(*manifests);
                scan->og = std::move(*og);
                scan->readNextManifest();
            });
        });
    });
}

}
