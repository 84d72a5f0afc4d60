/*
 * Turns the list of spaces into JSON text and back. Encoding walks the spaces in order and hands
 * their root tabs to writeSessionTab. Decoding moves one cursor through the array, fills a fresh
 * space per element and shares a single tab budget between all spaces. A DecodeError thrown at any
 * depth discards the whole result, whereas going past the space or tab limit only leaves elements
 * out.
 */
#include "browser/SessionWorkspace.h"

#include "storage/Json.h"
#include "storage/JsonCursor.h"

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
    // The size follows the tabs of all depths, hence the recursive count first: 2 spaces holding
    // 10 tabs in total give 256 + 256 + 1600 = 2112.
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
    try {
        JsonCursor in(text);
        std::vector<SessionWorkspace> workspaces;
        // Declared outside the element loop so that it spans all spaces: if the first takes 9990
        // tabs, the rest together get 10.
        size_t remainingTabs = maximumStoredTabs;
        in.forEachElement([&] {
            if (workspaces.size() >= maximumStoredWorkspaces) {
                // A space past the limit must still be consumed, or the cursor would not stand at
                // the next element.
                in.skipValue();
                DecodeCutWatch::noteCut();
                return;
            }
            SessionWorkspace workspace;
            unsigned seen = 0;
            in.forEachMember([&](std::string_view key) {
                if (key == "id") {
                    workspace.id = in.readUuid();
                    seen |= 1;
                } else if (key == "name") {
                    workspace.name = in.readText(StoredLimits::name);
                    seen |= 2;
                } else if (key == "icon") {
                    workspace.icon = in.readText(StoredLimits::name);
                    seen |= 4;
                } else if (key == "tint") {
                    workspace.tint = in.readOptionalText(StoredLimits::name);
                } else if (key == "tabs") {
                    // A repeated "tabs" key replaces the earlier list instead of adding to it; the
                    // budget its tabs took is not given back.
                    workspace.tabs.clear();
                    readSessionTabs(in, workspace.tabs, remainingTabs);
                    seen |= 8;
                } else {
                    in.skipValue();
                }
            });
            // One bit per required key, 1 + 2 + 4 + 8 = 15: a space without "icon" ends at 11 and
            // is refused. "tint" is optional and has no bit.
            if (seen != 15)
                JsonCursor::fail("a required key is missing");
            workspaces.push_back(std::move(workspace));
        });
        in.finish();
        return workspaces;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
