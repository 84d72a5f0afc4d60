// What the TV mode adds to the channel record (TVChannel, kept with the
// other stored records): the rule for ids that may name files, and the
// channel a catalogue service seeds.
#pragma once

#include "storage/Records.h"
#include "tv/TVService.h"

#include <string_view>

namespace vantrel {

// Channel ids become parts of cache file names ("tv4-" + id + "-icon.png"),
// so an id must be usable as one: not empty, no "/" and no "..".
bool isSafeChannelID(std::string_view id);

// The channel seeded from a catalogue service: its id, name, home page and
// colours, without logo or backdrop.
TVChannel seededChannel(const TVService& service, bool enabled);

}
