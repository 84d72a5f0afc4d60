// The picture of a page-supplied artwork address for the now-playing card.
// Pages choose these addresses, so they are read with care: only http and
// https addresses of public hosts are requested (through the artwork
// fetcher: no cookies, every host and reached address checked, at most
// NowPlaying::largestArtworkBytes), data: addresses are decoded here, and
// the bytes must decode as an image; anything else gives no picture, and the
// card keeps its fallback. Starts and answers on the main thread.
#pragma once

#include "platform/Url.h"
#include "tv/ArtworkFetcher.h"
#include "tv/TVStore.h"

#include <functional>
#include <memory>

namespace vantrel {

class NowPlayingArtwork {
public:
    NowPlayingArtwork();
    explicit NowPlayingArtwork(ArtworkFetcher::Configuration configuration);

    // The fetcher's settings for artwork: the general ones with the card's
    // size limit.
    static ArtworkFetcher::Configuration defaultConfiguration();

    // Hands the picture (or none) to `done`, once, later, on the main loop.
    void load(const Url& address, std::function<void(TVImage)> done) const;

private:
    ArtworkFetcher m_fetcher;
};

}
