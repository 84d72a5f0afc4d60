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
// five known ones are ignored.
std::optional<std::vector<SessionWorkspace>> decodeSessionWorkspaces(std::string_view text);

}
