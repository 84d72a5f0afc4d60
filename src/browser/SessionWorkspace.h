// The stored form of a space inside "workspaces.json": id, name, icon,
// optional tint and its tab trees. The file holds one array of these in the
// order of the store's spaces.
#pragma once

#include "browser/SessionTab.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr const char* workspacesFileName = "workspaces.json";

// The most spaces one "workspaces.json" makes the program build: far beyond
// what a person keeps, and few enough that the window still comes up at
// once. The spaces past it are left out (the cursor's cut watch hears of it,
// so the file is kept aside whole); so are the tabs past maximumStoredTabs.
inline constexpr size_t maximumStoredWorkspaces = 500;

// The largest "workspaces.json" (and older "session.json") read: the most
// tabs and spaces a session builds, at 6 KiB each (a tab is an address, a
// title and two flags, a few hundred bytes; a space an id, a name, an icon
// and a tint). A larger file is refused unread.
inline constexpr uint64_t maximumWorkspacesFileBytes = uint64_t(maximumStoredTabs + maximumStoredWorkspaces) * 6144;

struct SessionWorkspace {
    Uuid id;
    std::string name;
    std::string icon;
    std::optional<std::string> tint;
    std::vector<SessionTab> tabs;

    friend bool operator==(const SessionWorkspace&, const SessionWorkspace&) = default;
};

std::optional<std::string> encodeJSON(const std::vector<SessionWorkspace>& workspaces);
// None when the text is not an array of valid spaces; keys other than the
// five known ones are ignored. At most maximumStoredWorkspaces spaces and
// maximumStoredTabs tabs are read.
std::optional<std::vector<SessionWorkspace>> decodeSessionWorkspaces(std::string_view text);

}
