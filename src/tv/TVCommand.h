// The eight navigation commands of the TV mode. Controllers, keys and the
// phone remote all come down to these; the remote sends them by their wire
// names, which are the case names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

enum class TVCommand { up, down, left, right, select, back, assistant, playPause };

inline constexpr std::array<TVCommand, 8> allTVCommands {
    TVCommand::up, TVCommand::down, TVCommand::left, TVCommand::right,
    TVCommand::select, TVCommand::back, TVCommand::assistant, TVCommand::playPause,
};

// "up", "down", "left", "right", "select", "back", "assistant", "playPause".
std::string_view wireName(TVCommand command);
// Exactly one of the eight wire names (case matters); anything else is none.
std::optional<TVCommand> tvCommandFromWireName(std::string_view name);

}
