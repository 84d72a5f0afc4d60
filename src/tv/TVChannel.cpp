#include "tv/TVChannel.h"

namespace vantrel {

bool isSafeChannelID(std::string_view id)
{
    return !id.empty() && id.find('/') == std::string_view::npos && id.find("..") == std::string_view::npos;
}

TVChannel seededChannel(const TVService& service, bool enabled)
{
    return TVChannel {
        .id = service.id,
        .name = service.name,
        .url = service.url,
        .start = service.colors[0],
        .end = service.colors[1],
        .enabled = enabled,
        .logoPath = std::nullopt,
        .backdropPath = std::nullopt,
    };
}

}
