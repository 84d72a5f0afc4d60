// The page scripts, read from the program's compiled resources, and the
// script world and message channels they use.
#pragma once

#include <string>

namespace vantrel {

// The program's own script world: its scripts see the page's document but
// not the page's scripts, and the page cannot see, replace or call them.
inline constexpr const char* programScriptWorld = "quilm";

// The page scripts' message channel to the program, and the channel of the
// navigation-intent script; both exist only in the program's world.
inline constexpr const char* scriptMessageChannel = "quilm";
inline constexpr const char* navigationIntentChannel = "quilmNavigation";

// The text of a page script by its file name ("agent.js", …); empty when
// the resource is missing (a build without it).
std::string pageScriptText(const std::string& fileName);

}
