// Reads a streaming service's home page for its artwork: the icon
// candidates of its link tags and web app manifest, best guess first, then
// eight conventional icon paths; and the address of its preview picture
// (Open Graph or Twitter meta tags). The page is read with regular
// expressions over its first 400,000 UTF-16 code units, not parsed as
// HTML: only quoted attribute values are seen. Every relative reference
// resolves against the page's own address, also when the page was served
// from elsewhere after a redirect. Nothing is reported: a page that cannot
// be read still gives the eight conventional paths.
#pragma once

#include "tv/ArtworkFetcher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct PageArtwork {
    std::vector<std::string> candidates;
    std::optional<std::string> og;

    friend bool operator==(const PageArtwork&, const PageArtwork&) = default;
};

struct ScoredIcon {
    std::string url;
    int64_t score { 0 };

    friend bool operator==(const ScoredIcon&, const ScoredIcon&) = default;
};

class PageArtworkScanner {
public:
    // How much of a page is read, in UTF-16 code units.
    static constexpr size_t scannedLength = 400'000;
    // At most this many manifests are read.
    static constexpr size_t manifestLimit = 3;
    // Shortest bodies (exclusive) of a page and of a manifest.
    static constexpr size_t pageMinimumBytes = 200;
    static constexpr size_t manifestMinimumBytes = 20;
    // The score of a drawing or of "sizes" "any".
    static constexpr int anySizeScore = 2000;

    // Downloads the page, then up to three manifests, one after another,
    // and hands over the candidates and the preview picture on the main
    // loop. The text is scanned on the artwork worker.
    static void pageArtworkCandidates(const ArtworkFetcher& fetcher, const std::string& pageURL, std::function<void(PageArtwork)> done);

    // The page's text: UTF-8, or else ISO Latin 1, cut to scannedLength
    // code units (never inside a character).
    static std::string pageText(std::string_view bytes);
    // Every match of the pattern (case-insensitive) in the text, in order;
    // an invalid pattern gives none.
    static std::vector<std::string> htmlTagMatches(std::string_view text, const std::string& pattern);
    // The value of the first whole-word attribute `name` written with
    // quotes in the tag, or none.
    static std::optional<std::string> htmlAttribute(std::string_view tag, const std::string& name);
    // The eight conventional icon paths resolved against the page.
    static std::vector<std::string> wellKnownIconURLs(const std::string& pageURL);
    // Appends the icon of a link tag when its reference makes an http or
    // https address; a drawing scores anySizeScore.
    static void addIconCandidate(const std::string& href, int64_t score, const std::string& pageURL, std::vector<ScoredIcon>& list);

    // The steps of a scan, for the scanner itself and its tests.
    static std::vector<ScoredIcon> linkIcons(std::string_view text, const std::string& pageURL);
    // The manifest link (when there is one) and the three fallback paths.
    static std::vector<std::string> manifestURLs(std::string_view text, const std::string& pageURL);
    // A manifest's icons, or none when the document is not an object with
    // an "icons" array of objects (the turn then passes to the next one).
    static std::optional<std::vector<ScoredIcon>> manifestIcons(std::string_view json, const std::string& manifestURL);
    static std::optional<std::string> previewImage(std::string_view text, const std::string& pageURL);
    // Stable sort by score, highest first, followed by the eight paths.
    static std::vector<std::string> orderedCandidates(std::vector<ScoredIcon> scored, const std::string& pageURL);

    // `reference` resolved against `base`, absolute; none when it makes no
    // address.
    static std::optional<std::string> resolve(const std::string& base, const std::string& reference);
};

}
