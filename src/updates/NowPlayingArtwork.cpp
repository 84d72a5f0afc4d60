/*
 * Turns an artwork address into a small picture by one of three routes: refused addresses get an
 * empty picture, data: addresses are unpacked in place, and the rest go through the fetcher. The
 * last two meet in one helper, which decodes on the artwork worker and posts the result back to
 * the main loop. Every failure along the way ends as an empty TVImage, so the caller has a single
 * case to handle.
 */
#include "updates/NowPlayingArtwork.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "tv/ArtworkImage.h"
#include "updates/NowPlaying.h"

namespace vantrel {

namespace {

// The card draws the picture 36 points square: a few times that is plenty.
ArtworkLimits cardLimits()
{
    ArtworkLimits limits = ArtworkLimits::icon();
    limits.largestKeptSide = 256;
    limits.vectorSide = 128;
    return limits;
}

// Decodes on the artwork worker and answers on the main loop.
void decodeThenAnswer(std::string bytes, bool namedAsVector, std::function<void(TVImage)> done)
{
    artworkQueue().submit([bytes = std::move(bytes), namedAsVector, done = std::move(done)]() mutable {
        // Held by shared pointer because the posted lambda is not mutable: its captured pointer is
        // const, but the picture behind it can still be moved out.
        auto decoded = std::make_shared<std::optional<DecodedArtwork>>(decodeArtwork(bytes, cardLimits(), namedAsVector));
        MainQueue::post([decoded, done = std::move(done)] { done(*decoded ? makeTVImage(std::move(**decoded)) : TVImage()); });
    });
}

}

// With largestArtworkBytes at 2,097,152 the limit becomes 2,097,153, so a body of exactly the
// largest size still passes.
ArtworkFetcher::Configuration NowPlayingArtwork::defaultConfiguration()
{
    ArtworkFetcher::Configuration configuration;
    // The fetcher refuses a body of maximumBytes or more.
    configuration.maximumBytes = NowPlaying::largestArtworkBytes + 1;
    configuration.timeoutSeconds = 15;
    return configuration;
}

NowPlayingArtwork::NowPlayingArtwork()
    : NowPlayingArtwork(defaultConfiguration())
{
}

NowPlayingArtwork::NowPlayingArtwork(ArtworkFetcher::Configuration configuration)
    : m_fetcher(std::move(configuration))
{
}

void NowPlayingArtwork::load(const Url& address, std::function<void(TVImage)> done) const
{
    switch (NowPlaying::artworkSource(address)) {
    case NowPlaying::ArtworkSource::refused:
        // Posted rather than called, so that the caller does not see its callback run inside load.
        MainQueue::post([done = std::move(done)] { done({}); });
        return;
    case NowPlaying::ArtworkSource::inlineData: {
        auto bytes = NowPlaying::dataURLBytes(address.absoluteString());
        if (!bytes) {
            MainQueue::post([done = std::move(done)] { done({}); });
            return;
        }
        bool vector = address.absoluteString().find("image/svg") != std::string::npos;
        decodeThenAnswer(std::move(*bytes), vector, std::move(done));
        return;
    }
    case NowPlaying::ArtworkSource::fetch:
        break;
    }
    bool vector = hasSVGExtension(address.absoluteString());
    m_fetcher.fetch(address.absoluteString(), 0, [vector, done = std::move(done)](std::optional<std::string> body) mutable {
        if (!body) {
            done({});
            return;
        }
        decodeThenAnswer(std::move(*body), vector, std::move(done));
    });
}

}
