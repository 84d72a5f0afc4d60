// How a space's icon text is drawn: an illustration ("ill-…", older icon
// values mapped through a fixed table), an emoji, or else a symbol name.
// Cheap enough to call on every redraw.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Whether the text is drawn as an emoji; only the first scalar's emoji
// properties and the number of scalars decide.
bool isEmojiIcon(std::string_view text);

// The illustration name for an icon text: the text itself when it starts
// with "ill-", the mapped name for an older emoji or symbol value, or none.
std::optional<std::string> normalizedSpaceIcon(std::string_view text);

// The symbols a new space takes its icon from, in the order they are offered.
// Each is also an older icon value, so each is drawn as an illustration.
extern const std::array<std::string_view, 16> stockSpaceSymbols;

// The first stock symbol no space uses yet; "sparkle" once all are taken.
// `usedIcons` are compared as exact texts.
std::string defaultSpaceIcon(const std::vector<std::string>& usedIcons);

}
