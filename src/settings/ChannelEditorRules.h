// The rules behind the channel editor, kept apart from its widgets: how a
// typed address becomes a channel's home page, the name a nameless channel
// gets, the ready-made colour pairs and the dark end of a custom colour,
// and the record a new channel starts as.
#pragma once

#include "platform/Url.h"
#include "storage/Records.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ChannelEditorRules {

struct Swatch {
    const char* start;
    const char* end;
};

// The ten gradients offered as swatches, in their order.
extern const std::array<Swatch, 10> channelSwatches;

// The home page a typed address stands for: spaces and tabs around it are
// dropped; text without a scheme gets "http://" in front (loads upgrade it
// to https, with the fallback, as for typed addresses); only http and
// https addresses (scheme in any case) whose host holds a "." are accepted.
// None for anything else.
std::optional<Url> normalizedURL(std::string_view typed);

// The host of `url` with one leading "www." removed (in any case).
std::string defaultName(const Url& url);

// The name the preview tile shows: the name as typed, or, when it is empty,
// the default name of the typed address, or "Nouvelle chaîne" without one.
std::string previewName(const TVChannel& channel, std::string_view typedAddress);

// The channel as the editor hands it back: the normalised address and, for
// a name of only spaces and tabs, the default name. None while the address
// is not accepted.
std::optional<TVChannel> finishedChannel(TVChannel channel, std::string_view typedAddress);

// A custom colour: the chosen one and the same colour a quarter as bright
// ("#FF8040" gives "#3F2010").
std::string endColorFor(const std::string& startHex);

// Whether the channel's colours are exactly (case included) the swatch's.
bool isSelected(const TVChannel& channel, const Swatch& swatch);

// What the add tile creates: a fresh upper-case UUID id, no name, "https://"
// and the indigo pair, shown on the wall.
TVChannel newChannel();

// The text the address field starts with: empty for a new channel, the
// stored address otherwise.
std::string initialAddress(const TVChannel& channel, bool isNew);

// Spaces (any Unicode space separator) and tabs removed at both ends; line
// breaks are kept.
std::string trimmedSpaces(std::string_view text);

}
