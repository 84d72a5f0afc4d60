/*
 * Builds the tiles of the TV home and derives their texts and glow colour. A factory joins a
 * prefix letter to the source's identity and stores the source as payload. The other methods
 * switch on kind(), which is the payload's variant index, so the order of Kind and of the
 * variant's alternatives must stay the same for the pointers read here to be non-null.
 */
#include "tv/TVItem.h"

#include "platform/Localize.h"
#include "platform/LocaleText.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr const char* neutralAccent = "#7EA8FF";
constexpr const char* ideaAccent = "#B49CFF";

std::string hostWithoutWWW(const Url& url)
{
    if (!url.host())
        return {};
    const std::string& host = *url.host();
    std::string result;
    size_t start = 0;
    for (auto found = host.find("www."); found != std::string::npos; found = host.find("www.", start)) {
        result.append(host, start, found - start);
        start = found + 4;
    }
    result.append(host, start, std::string::npos);
    return result;
}

}

TVItem TVItem::channelItem(const TVChannel& channel)
{
    return TVItem { std::string("c").append(channel.id), channel };
}

// Still of kind channel; only the prefix differs, so one channel shown on both sorts of shelf has
// two distinct ids.
TVItem TVItem::musicItem(const TVChannel& channel)
{
    return TVItem { std::string("m").append(channel.id), channel };
}

TVItem TVItem::favoriteItem(const Favorite& favorite)
{
    return TVItem { std::string("f").append(favorite.id.text()), favorite };
}

TVItem TVItem::recentItem(const TVRecent& recent)
{
    return TVItem { std::string("r").append(recent.url.absoluteString()), recent };
}

TVItem TVItem::ideaItem(const TVIdea& idea)
{
    return TVItem { std::string("i").append(idea.text), idea };
}

std::string TVItem::title() const
{
    switch (kind()) {
    case Kind::channel:
        return channel()->name;
    case Kind::favorite:
        return favorite()->title;
    case Kind::recent:
        return recent()->title;
    case Kind::idea:
        return L(idea()->text);
    }
    return {};
}

std::string TVItem::subtitle(Date reference) const
{
    switch (kind()) {
    case Kind::channel:
        return L(hostWithoutWWW(channel()->url));
    case Kind::favorite:
        return L(hostWithoutWWW(favorite()->url));
    case Kind::recent:
        return formatL("Regardé %@", { relativeDate(recent()->date, reference) });
    case Kind::idea:
        return L("Demander aux Narvés");
    }
    return {};
}

std::string TVItem::accent(const std::vector<TVChannel>& channels) const
{
    switch (kind()) {
    case Kind::channel:
        return channel()->start;
    case Kind::favorite:
        return neutralAccent;
    case Kind::recent: {
        // A recent may carry no channel, or one that is not in `channels`; both cases take the
        // neutral colour.
        const auto& channelID = recent()->channelID;
        if (!channelID)
            return neutralAccent;
        auto found = std::find_if(channels.begin(), channels.end(), [&](const TVChannel& channel) { return channel.id == *channelID; });
        return found == channels.end() ? neutralAccent : found->start;
    }
    case Kind::idea:
        return ideaAccent;
    }
    return neutralAccent;
}

}
