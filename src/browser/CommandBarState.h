// The open command bar: whether its result opens a new tab, and the text it
// starts with (empty for a new tab, else the active tab's address).
#pragma once

#include <string>

namespace vantrel {

struct CommandBarState {
    bool newTab { false };
    std::string text;

    friend bool operator==(const CommandBarState&, const CommandBarState&) = default;
};

}
