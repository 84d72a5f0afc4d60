// The TV mode's keyword assistant: turns a short French request ("Mets du
// lo-fi sur Spotify") into a plan the assistant dock carries out at once:
// which service, its search page for the words that matter, whether to start
// the first result, and a one-line answer. Fixed keyword rules, no model;
// pure functions without state or failure.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class TVAssistant {
public:
    struct Plan {
        std::optional<std::string> channelID;
        Url url;
        bool play { false };
        std::string summary;
    };

    // Any text, the empty one included, gives a plan.
    static Plan plan(std::string_view text);

    // The service's search address for an already encoded query; a key the
    // assistant does not know gets YouTube's.
    static Url searchURL(const std::string& key, const std::string& encodedQuery);

    // Lower-cased, accents removed (NFD without combining marks).
    static std::string fold(std::string_view text);
};

}
