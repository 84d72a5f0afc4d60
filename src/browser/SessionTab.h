// The stored form of one tab-tree node inside "workspaces.json" (and of the
// older "session.json"): address, title, internal page, expanded state and
// children. Nothing else of a tab is kept.
#pragma once

#include "browser/InternalPage.h"
#include "platform/Url.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class JsonCursor;
class JsonWriter;

inline constexpr const char* legacySessionFileName = "session.json";

// The most tabs one stored session makes the program build, all spaces and
// sub-tabs counted: far beyond what a person keeps open, and few enough
// that the window still comes up at once. The tabs past it are left out
// (the cursor's cut watch hears of it, so the file is kept aside whole).
inline constexpr size_t maximumStoredTabs = 10000;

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
// Reads one object (its sub-tabs within maximumStoredTabs); throws DecodeError on a missing required key, a wrong
// type, a bad URL, an unknown internal page or an absurd nesting depth. A
// title past its length limit is cut; a sub-tab whose address is past any
// length a page can have is left out (the cursor's cut watch hears of both).
SessionTab readSessionTab(JsonCursor& in);

// Reads the elements of a "tabs" or "children" array, each tab and sub-tab
// taking one from `remainingTabs`; once it is spent the rest are skipped.
void readSessionTabs(JsonCursor& in, std::vector<SessionTab>& tabs, size_t& remainingTabs);

std::optional<std::string> encodeJSON(const std::vector<SessionTab>& tabs);
std::optional<std::vector<SessionTab>> decodeSessionTabs(std::string_view text);

}
