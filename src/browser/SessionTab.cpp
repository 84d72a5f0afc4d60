#include "browser/SessionTab.h"

#include "storage/Json.h"

namespace vantrel {

namespace {

// Far beyond any tree a person builds; a file nested deeper than this is
// treated as damaged rather than walked until the stack runs out.
constexpr int maximumDepth = 1000;

SessionTab readTab(const nlohmann::json& object, int depth)
{
    if (depth > maximumDepth)
        throw DecodeError("children: nested too deeply");
    SessionTab tab;
    tab.url = JsonRead::optionalUrl(object, "url");
    tab.title = JsonRead::requireString(object, "title");
    if (auto page = JsonRead::optionalString(object, "internalPage")) {
        tab.internalPage = internalPageFromRaw(*page);
        if (!tab.internalPage)
            throw DecodeError("internalPage: unknown value");
    }
    tab.expanded = JsonRead::requireBool(object, "expanded");
    const auto& children = JsonRead::requireArray(object, "children");
    tab.children.reserve(children.size());
    for (const auto& child : children)
        tab.children.push_back(readTab(child, depth + 1));
    return tab;
}

}

void writeSessionTab(JsonWriter& writer, const SessionTab& tab)
{
    writer.beginObject();
    writer.optional("url", tab.url);
    writer.field("title", tab.title);
    if (tab.internalPage)
        writer.field("internalPage", rawValue(*tab.internalPage));
    writer.field("expanded", tab.expanded);
    writer.key("children");
    writer.beginArray();
    for (const auto& child : tab.children)
        writeSessionTab(writer, child);
    writer.endArray();
    writer.endObject();
}

SessionTab readSessionTab(const nlohmann::json& object)
{
    return readTab(object, 0);
}

std::optional<std::string> encodeJSON(const std::vector<SessionTab>& tabs)
{
    JsonWriter writer(64 + tabs.size() * 160);
    writer.beginArray();
    for (const auto& tab : tabs)
        writeSessionTab(writer, tab);
    writer.endArray();
    return std::move(writer).result();
}

std::optional<std::vector<SessionTab>> decodeSessionTabs(std::string_view text)
{
    auto tree = parseJSON(text);
    if (!tree || !tree->is_array())
        return std::nullopt;
    try {
        std::vector<SessionTab> tabs;
        tabs.reserve(tree->size());
        for (const auto& element : *tree)
            tabs.push_back(readSessionTab(element));
        return tabs;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
