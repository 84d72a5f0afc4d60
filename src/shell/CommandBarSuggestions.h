// The rows under the command bar's query field, built afresh from the typed
// text and the stores on every keystroke: the ask entry after "?", the eleven
// fixed commands after ">", the recent tabs for an empty text, and otherwise
// the address, the search, matching tabs, favorites, bookmarks, history and a
// research question. Each row carries the action it runs. No GTK here: the
// command bar view displays the rows and runs them.
#pragma once

#include "storage/SettingsEnums.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BookmarkStore;
class BrowserStore;
class HistoryStore;
class SettingsStore;

struct Suggestion {
    // Unique within one list: "url", "search", "ask", "askai", "cmd" + title,
    // or "t", "f", "b", "h" + the record's id.
    std::string id {};
    // A symbol name, shown when there is no host.
    std::string icon {};
    // A site whose icon the row shows instead of the symbol.
    std::optional<std::string> host {};
    std::string title {};
    // Empty: no second line.
    std::string subtitle {};
    std::optional<std::string> badge {};
    // Everything it needs was captured when the list was built.
    std::function<void()> run {};
};

// What the suggestions read. Without a bookmark or history store, none of
// its records are offered.
struct CommandBarSources {
    BrowserStore& browser;
    SettingsStore& settings;
    const BookmarkStore* bookmarks { nullptr };
    const HistoryStore* history { nullptr };
};

// One row of the fixed command table.
struct CommandBarCommand {
    const char* icon;
    const char* title;
};
// The eleven commands, in display order.
const std::vector<CommandBarCommand>& commandBarCommands();

// The most rows the general mode keeps, and how many it may reach before the
// cut.
inline constexpr size_t commandBarGeneralLimit = 9;

// Asks the agents a question (the agent subsystem installs it). Until one is
// installed a question only opens the agent panel.
using AgentAsker = std::function<void(const std::string& question, BrowserStore& browser)>;
void setAgentAsker(AgentAsker asker);

// The list for `text` as typed, in display order. `newTab` goes to the
// actions that open something.
std::vector<Suggestion> commandBarSuggestions(const CommandBarSources& sources, bool newTab, std::string_view text);

// The query row's leading symbol for the text as typed (not trimmed).
std::string commandBarLeadingSymbol(std::string_view text);

// The engine's name in the search row ("DuckDuckGo").
std::string searchEngineLabel(SearchEngine engine);

// User-perceived characters (grapheme clusters) of a UTF-8 text.
size_t userPerceivedLength(std::string_view text);

}
