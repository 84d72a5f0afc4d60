#include "browser/SessionWorkspace.h"

#include "storage/Json.h"

namespace vantrel {

namespace {

size_t countTabs(const std::vector<SessionTab>& tabs)
{
    size_t count = tabs.size();
    for (const auto& tab : tabs)
        count += countTabs(tab.children);
    return count;
}

}

std::optional<std::string> encodeJSON(const std::vector<SessionWorkspace>& workspaces)
{
    size_t tabs = 0;
    for (const auto& workspace : workspaces)
        tabs += countTabs(workspace.tabs);
    JsonWriter writer(256 + workspaces.size() * 128 + tabs * 160);
    writer.beginArray();
    for (const auto& workspace : workspaces) {
        writer.beginObject();
        writer.field("id", workspace.id);
        writer.field("name", workspace.name);
        writer.field("icon", workspace.icon);
        writer.optional("tint", workspace.tint);
        writer.key("tabs");
        writer.beginArray();
        for (const auto& tab : workspace.tabs)
            writeSessionTab(writer, tab);
        writer.endArray();
        writer.endObject();
    }
    writer.endArray();
    return std::move(writer).result();
}

std::optional<std::vector<SessionWorkspace>> decodeSessionWorkspaces(std::string_view text)
{
    auto tree = parseJSON(text);
    if (!tree || !tree->is_array())
        return std::nullopt;
    try {
        std::vector<SessionWorkspace> workspaces;
        workspaces.reserve(tree->size());
        for (const auto& element : *tree) {
            SessionWorkspace workspace;
            workspace.id = JsonRead::requireUuid(element, "id");
            workspace.name = JsonRead::requireString(element, "name");
            workspace.icon = JsonRead::requireString(element, "icon");
            workspace.tint = JsonRead::optionalString(element, "tint");
            const auto& tabs = JsonRead::requireArray(element, "tabs");
            workspace.tabs.reserve(tabs.size());
            for (const auto& tab : tabs)
                workspace.tabs.push_back(readSessionTab(tab));
            workspaces.push_back(std::move(workspace));
        }
        return workspaces;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
