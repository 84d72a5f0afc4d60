// How the TV mode's artwork search reaches web servers it does not control
// (the services' home pages, manifests and pictures, the app store's search
// interface), and the choice of a channel icon among candidate pictures.
// Requests go through the program's HTTP client as public-only requests:
// only to a public http or https server, by the name of every address (the
// first and each redirect) and by the address each connection reaches.
// Bodies are bounded while they are read. Nothing is retried, logged or
// shown: a failure gives nothing.
// Requests start and answer on the main thread; pictures are decoded on
// the artwork worker.
#pragma once

#include "platform/Http.h"
#include "tv/ArtworkImage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ArtworkFetcher {
public:
    // Whether a connection may go on with the address it reached (an IPv4
    // or IPv6 address in text form, and its port).
    using PeerRule = HttpPeerRule;

    struct Configuration {
        PeerRule peerAllowed { Http::isPublicPeer };
        // For the whole download, redirects included.
        double timeoutSeconds { 12.0 };
        // A body of this length or more is refused; reading stops there.
        size_t maximumBytes { 8'000'000 };
        int maximumRedirects { 10 };
        // How drawings are rendered and how large pictures are kept.
        ArtworkLimits iconLimits { ArtworkLimits::icon() };
    };

    // The program's own name and version, as every other fetch of it says.
    static std::string userAgent() { return Http::userAgent(); }
    static constexpr const char* acceptLanguage = "fr-FR,fr;q=0.9,en;q=0.8";
    // The most entries one icon choice looks at, the shortest usable body
    // of a candidate picture (exclusive), and the sizes that decide.
    static constexpr size_t pickLimit = 12;
    static constexpr size_t candidateMinimumBytes = 60;
    static constexpr double smallestIconSide = 120;
    static constexpr double finalIconSide = 512;

    ArtworkFetcher();
    explicit ArtworkFetcher(Configuration configuration);

    const Configuration& configuration() const { return m_configuration; }

    using DataHandler = std::function<void(std::optional<std::string> body)>;
    // GETs `url` and hands over its body when the scheme is http or https,
    // every host on the way is public, the final status is under 400 and
    // the body is longer than `minBytes` and shorter than maximumBytes.
    // `done` runs once, later, on the main loop.
    void fetch(const std::string& url, size_t minBytes, DataHandler done) const;

    using ImageHandler = std::function<void(TVImage image)>;
    // Looks at the first pickLimit candidates in order (a repeated address
    // is skipped but uses up its place) and hands over the first drawing,
    // the first raster of finalIconSide pixels or more, or else the largest
    // raster of at least smallestIconSide pixels (the earlier of two equal
    // ones); none when nothing qualifies. Downloads run one at a time.
    void bestIconImage(std::vector<std::string> candidates, ImageHandler done) const;

private:
    Configuration m_configuration;
};

}
