// One step of the agents' loop as the built-in model generates it under
// guidance: a thought, a tool from a fixed list, and the tool's arguments as
// compact JSON. Turned back into the JSON step text every backend answers.
#pragma once

#include "ai/ChatMessage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct AppleAgentStep {
    std::string thought;
    std::string tool;
    std::string args;

    // The tools the model may choose, in the order given to it.
    static constexpr std::array<std::string_view, 18> tools { "search", "read", "page", "elements", "click", "type", "press", "scroll", "navigate", "back", "new_tab",
        "open", "tabs", "switch_tab", "find", "history", "keep", "answer" };

    // The descriptions of the three fields given to the model.
    static const char* thoughtDescription();
    static const char* toolDescription();
    static const char* argsDescription();

    // The short instruction text of every step.
    static std::string instructions(bool canSearchWeb, const std::string& userName);

    // The conversation as one prompt: the model's own earlier steps marked
    // "[TOI]", every other message as it is, one blank line between them.
    static std::string prompt(const std::vector<ChatMessage>& messages);

    // {"thought", "tool", "args"} as compact JSON; args that are not JSON
    // become an empty object. None when the texts cannot be written.
    std::optional<std::string> stepText() const;
};

}
