#include "browser/SessionTab.h"

#include "storage/Json.h"
#include "storage/JsonCursor.h"

namespace vantrel {

namespace {

// Far beyond any tree a person builds; a file nested deeper than this is
// treated as damaged rather than walked until the stack runs out.
constexpr int maximumDepth = 1000;

SessionTab readTab(JsonCursor& in, int depth, size_t& remaining);

void readTabs(JsonCursor& in, std::vector<SessionTab>& tabs, int depth, size_t& remaining)
{
    in.forEachElement([&] {
        if (remaining == 0) {
            in.skipValue();
            DecodeCutWatch::noteCut();
            return;
        }
        --remaining;
        if (auto tab = in.readRecord([&] { return readTab(in, depth, remaining); }))
            tabs.push_back(std::move(*tab));
    });
}

SessionTab readTab(JsonCursor& in, int depth, size_t& remaining)
{
    if (depth > maximumDepth)
        throw DecodeError("children: nested too deeply");
    SessionTab tab;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "url") {
            tab.url = in.readOptionalUrl();
        } else if (key == "title") {
            tab.title = in.readText(StoredLimits::title);
            seen |= 1;
        } else if (key == "internalPage") {
            tab.internalPage.reset();
            if (auto page = in.readOptionalString()) {
                tab.internalPage = internalPageFromRaw(*page);
                if (!tab.internalPage)
                    throw DecodeError("internalPage: unknown value");
            }
        } else if (key == "expanded") {
            tab.expanded = in.readBool();
            seen |= 2;
        } else if (key == "children") {
            tab.children.clear();
            readTabs(in, tab.children, depth + 1, remaining);
            seen |= 4;
        } else {
            in.skipValue();
        }
    });
    if (seen != 7)
        throw DecodeError("a required key is missing");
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

SessionTab readSessionTab(JsonCursor& in)
{
    size_t remaining = maximumStoredTabs;
    return readTab(in, 0, remaining);
}

void readSessionTabs(JsonCursor& in, std::vector<SessionTab>& tabs, size_t& remainingTabs)
{
    readTabs(in, tabs, 0, remainingTabs);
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
    try {
        JsonCursor in(text);
        std::vector<SessionTab> tabs;
        size_t remaining = maximumStoredTabs;
        readSessionTabs(in, tabs, remaining);
        in.finish();
        return tabs;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
