// The page channel's own message types: "keep", "trackers", "cookies",
// "favicon", "media", "pwfield", "newpwfield", "context", "password" and
// "editing".
// Each handler changes the tab's observed fields, the library and privacy
// stores, and posts the tab's toasts; toast actions hold the controller or
// the store weakly and do nothing once they are gone. Main thread only.
#pragma once

#include "platform/LocalNetwork.h"
#include "web/ScriptMessageChannel.h"

#include <optional>
#include <string>

namespace vantrel {

// Registers the ten types on `channel` (replacing earlier handlers of the
// same types).
void installPageChannelHandlers(ScriptMessageChannel& channel = ScriptMessageChannel::shared());

// The longest a "keep" passage is stored, in characters, and the throttle
// between two kept passages of a tab.
inline constexpr size_t maximumKeptCharacters = 8000;
inline constexpr double keepThrottleSeconds = 0.8;

}
