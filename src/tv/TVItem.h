// One tile of the TV home: a channel, one of the browser's favorites, a
// recently watched page or an idea for the assistant. A plain value, rebuilt
// with the shelves at every call; its id is stable across rebuilds, a
// one-letter prefix by origin followed by the source's identity.
#pragma once

#include "browser/Favorite.h"
#include "platform/Date.h"
#include "storage/Records.h"

#include <string>
#include <variant>
#include <vector>

namespace vantrel {

// A suggestion handed to the assistant: its French text and a symbol name.
struct TVIdea {
    std::string text;
    std::string symbol;

    friend bool operator==(const TVIdea&, const TVIdea&) = default;
};

struct TVItem {
    enum class Kind { channel, favorite, recent, idea };
    using Payload = std::variant<TVChannel, Favorite, TVRecent, TVIdea>;

    // "c" + channel id (the channel shelves), "m" + channel id (the music
    // shelves), "f" + the favorite's UUID, "r" + the recent's address,
    // "i" + the idea's text.
    std::string id;
    Payload payload;

    friend bool operator==(const TVItem&, const TVItem&) = default;

    static TVItem channelItem(const TVChannel& channel);
    static TVItem musicItem(const TVChannel& channel);
    static TVItem favoriteItem(const Favorite& favorite);
    static TVItem recentItem(const TVRecent& recent);
    static TVItem ideaItem(const TVIdea& idea);

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    const TVChannel* channel() const { return std::get_if<TVChannel>(&payload); }
    const Favorite* favorite() const { return std::get_if<Favorite>(&payload); }
    const TVRecent* recent() const { return std::get_if<TVRecent>(&payload); }
    const TVIdea* idea() const { return std::get_if<TVIdea>(&payload); }

    // The channel's name, the favorite's or the recent's title, or the
    // idea's text (localised).
    std::string title() const;
    // The host of a channel or favorite without "www."; "Regardé hier" for a
    // recent, dated relative to `reference`; "Demander aux Narvés" for an
    // idea. Localised.
    std::string subtitle(Date reference) const;
    // "#RRGGBB" of the home's glow: a channel's start colour; for a recent,
    // the start colour of its channel among `channels` (all of them,
    // enabled or not); "#7EA8FF" otherwise, "#B49CFF" for an idea.
    std::string accent(const std::vector<TVChannel>& channels) const;
};

}
