#include "tv/TVCommand.h"

namespace vantrel {

std::string_view wireName(TVCommand command)
{
    switch (command) {
    case TVCommand::up:
        return "up";
    case TVCommand::down:
        return "down";
    case TVCommand::left:
        return "left";
    case TVCommand::right:
        return "right";
    case TVCommand::select:
        return "select";
    case TVCommand::back:
        return "back";
    case TVCommand::assistant:
        return "assistant";
    case TVCommand::playPause:
        return "playPause";
    }
    return "up";
}

std::optional<TVCommand> tvCommandFromWireName(std::string_view name)
{
    for (auto command : allTVCommands) {
        if (wireName(command) == name)
            return command;
    }
    return std::nullopt;
}

}
