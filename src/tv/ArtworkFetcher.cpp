/*
 * Downloads artwork under fixed bounds and picks the best icon from a list of candidates. A Pick
 * carries one choice through a loop of callbacks: step() starts a download, decode() sends the
 * body to the artwork worker, and consider() judges the picture back on the main thread, then ends
 * the choice or calls step() again. Each callback holds a shared reference to the Pick, which
 * keeps it alive until the handler has been called. Its fields need no lock because the worker
 * uses just its own copies of the limits and the body.
 */
#include "tv/ArtworkFetcher.h"

#include "platform/Http.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <algorithm>
#include <memory>
#include <set>

namespace vantrel {

namespace {

// One icon choice: its candidates looked at one after another.
struct Pick : std::enable_shared_from_this<Pick> {
    // A copy, so the fetcher that started the choice may go away while downloads are still
    // running.
    ArtworkFetcher fetcher;
    std::vector<std::string> candidates;
    ArtworkFetcher::ImageHandler done;
    size_t next { 0 };
    std::set<std::string> seen;
    // The largest raster so far that is good enough to use but too small to end the search.
    std::optional<DecodedArtwork> best;

    explicit Pick(ArtworkFetcher configuredFetcher)
        : fetcher(std::move(configuredFetcher))
    {
    }

    // The handler is moved out before it is called, so it can run once at most. It gets an empty
    // image when nothing was chosen.
    void finish(std::optional<DecodedArtwork> chosen)
    {
        auto handler = std::move(done);
        if (handler)
            handler(chosen ? makeTVImage(std::move(*chosen)) : TVImage());
    }

    void step()
    {
        size_t limit = std::min(ArtworkFetcher::pickLimit, candidates.size());
        while (next < limit) {
            // The index moves on before the download starts, so the next step() takes up the
            // following candidate whether this one works or fails.
            std::string candidate = candidates[next++];
            // A repeat still uses up its place among the twelve.
            if (!seen.insert(candidate).second)
                continue;
            auto self = shared_from_this();
            fetcher.fetch(candidate, ArtworkFetcher::candidateMinimumBytes, [self, candidate](std::optional<std::string> body) {
                if (!body) {
                    self->step();
                    return;
                }
                self->decode(candidate, std::move(*body));
            });
            // One download at a time: the loop goes round again just for repeats, and the
            // callbacks resume it.
            return;
        }
        finish(std::move(best));
    }

    void decode(const std::string& candidate, std::string body)
    {
        auto self = shared_from_this();
        auto limits = fetcher.configuration().iconLimits;
        bool namedAsVector = hasSVGExtension(candidate);
        // The pick itself is let go on the main thread only.
        artworkQueue().submit([self, limits, namedAsVector, body = std::move(body)]() mutable {
            // Shared so that the closure posted below can be copied without copying the picture.
            auto decoded = std::make_shared<std::optional<DecodedArtwork>>(decodeArtwork(body, limits, namedAsVector));
            // The encoded bytes are no longer needed once decoded; clear() alone would keep their
            // memory reserved.
            body.clear();
            body.shrink_to_fit();
            MainQueue::post([self = std::move(self), decoded] { self->consider(std::move(*decoded)); });
        });
    }

    void consider(std::optional<DecodedArtwork> decoded)
    {
        if (!decoded) {
            step();
            return;
        }
        // Ends the search at once: a drawing scales to any size, and a raster of 512 is large
        // enough, so later candidates are not downloaded.
        if (decoded->isVector || decoded->pixelSide >= ArtworkFetcher::finalIconSide) {
            finish(std::move(decoded));
            return;
        }
        // The strict comparison keeps the earlier of two equals. With sides of 100, 200, 300 and
        // 300, the first is too small, the second is replaced by the third, and the fourth changes
        // nothing. The side is the one the picture declared, not the reduced one.
        if (decoded->pixelSide >= ArtworkFetcher::smallestIconSide && (!best || decoded->pixelSide > best->pixelSide))
            best = std::move(decoded);
        step();
    }
};

}

ArtworkFetcher::ArtworkFetcher()
    : ArtworkFetcher(Configuration {})
{
}

ArtworkFetcher::ArtworkFetcher(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

void ArtworkFetcher::fetch(const std::string& url, size_t minBytes, DataHandler done) const
{
    HttpRequest request;
    request.url = url;
    request.headers = { { "User-Agent", userAgent() }, { "Accept-Language", acceptLanguage } };
    request.reach = HttpReach::publicServers;
    request.peerAllowed = m_configuration.peerAllowed;
    request.timeoutSeconds = m_configuration.timeoutSeconds;
    request.totalTimeoutSeconds = m_configuration.timeoutSeconds;
    request.maximumRedirects = m_configuration.maximumRedirects;
    // A body of maximumBytes is already one too many.
    request.maximumBodyBytes = m_configuration.maximumBytes > 0 ? m_configuration.maximumBytes - 1 : 0;
    request.pool = HttpPool::background;
    Http::send(std::move(request), [minBytes, done = std::move(done)](Expected<HttpResponse> reply) {
        if (!done)
            return;
        // The minimum is exclusive: with 60, a body of 60 bytes is refused and one of 61 passes.
        // The caller cannot tell one failure from another.
        if (!reply || reply->status >= 400 || reply->body.size() <= minBytes) {
            done(std::nullopt);
            return;
        }
        done(std::move(reply->body));
    });
}

void ArtworkFetcher::bestIconImage(std::vector<std::string> candidates, ImageHandler done) const
{
    auto pick = std::make_shared<Pick>(*this);
    pick->candidates = std::move(candidates);
    pick->done = std::move(done);
    // Posted rather than called directly, so the handler does not run before this method has
    // returned.
    if (pick->candidates.empty()) {
        MainQueue::post([pick] { pick->finish(std::nullopt); });
        return;
    }
    pick->step();
}

}
