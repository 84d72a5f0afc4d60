// The user's API key of a cloud provider, kept by the Secret Service as a
// generic item with the attributes service "studio.quilm.vantrel.ai-key" and
// account = the provider's raw value. The program only reads it; the key is
// never logged and never put in an error text.
#pragma once

#include "ai/CloudProvider.h"
#include "platform/Cancellation.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

inline constexpr const char* cloudAPIKeyService = "studio.quilm.vantrel.ai-key";

// The key, or none when the item is absent, unreadable, not UTF-8, or holds
// characters that cannot travel in a header. Spaces and line breaks around
// the key (a key pasted with its line break) are dropped.
std::optional<std::string> loadCloudAPIKey(CloudProvider provider);

// The same without blocking: `done` runs from the main loop, unless
// `cancellation` is cancelled first.
void loadCloudAPIKey(CloudProvider provider, std::function<void(std::optional<std::string> key)> done, Cancellation cancellation = Cancellation());

// The key as it may be sent: trimmed, and none when it is empty or holds a
// control character.
std::optional<std::string> usableAPIKey(std::string_view stored);

// Replaces every occurrence of `key` in `text` by a mask, so a provider that
// echoes the key does not put it on screen.
std::string maskingKey(std::string text, const std::string& key);

}
