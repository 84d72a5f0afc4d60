// The fixed catalogue of streaming services the TV mode knows: sixteen rows
// with a name, a home page on the service's own https host and a pair of
// colours. The channel store seeds a profile's first channel list from it,
// and the assistant picks services by their ids.
#pragma once

#include "platform/Url.h"

#include <array>
#include <string>
#include <vector>

namespace vantrel {

struct TVService {
    std::string id; // Short lower-case key; also the id of the seeded channel.
    std::string name;
    Url url; // The service's home page.
    std::array<std::string, 2> colors; // "#RRGGBB": the channel's start and end.

    friend bool operator==(const TVService&, const TVService&) = default;

    // The catalogue, built once, in wall order.
    static const std::vector<TVService>& all();
    // The service with this id, or none.
    static const TVService* find(const std::string& id);
};

}
