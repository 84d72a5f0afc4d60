// The stored form of one tab-tree node inside "workspaces.json" (and of the
// older "session.json"): address, title, internal page, expanded state and
// children. Nothing else of a tab is kept.
#pragma once

#include "browser/InternalPage.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class JsonCursor;
class JsonWriter;

inline constexpr const char* legacySessionFileName = "session.json";

struct SessionTab {
    std::optional<Url> url;
    std::string title;
    std::optional<InternalPage> internalPage;
    bool expanded { true };
    std::vector<SessionTab> children;

    friend bool operator==(const SessionTab&, const SessionTab&) = default;
};

// Writes one object: "url" and "internalPage" only when present, "title",
// "expanded" and "children" always.
void writeSessionTab(JsonWriter& writer, const SessionTab& tab);
// Reads one object; throws DecodeError on a missing required key, a wrong
// type, a bad URL, an unknown internal page or an absurd nesting depth. A
// title past its length limit is cut; a sub-tab whose address is past any
// length a page can have is left out (the cursor's cut watch hears of both).
SessionTab readSessionTab(JsonCursor& in);

// Reads the elements of a "tabs" or "children" array.
void readSessionTabs(JsonCursor& in, std::vector<SessionTab>& tabs);

std::optional<std::string> encodeJSON(const std::vector<SessionTab>& tabs);
std::optional<std::vector<SessionTab>> decodeSessionTabs(std::string_view text);

}
