// What the internal pages read and change: the browser state, the settings,
// the library stores and the profile's website data. The window hands the
// shared instances; tests build fresh stores in a temporary folder.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace vantrel {

class BrowserStore;
class BookmarkStore;
class HistoryStore;
class LogbookStore;
class NotebookStore;
class PrivacyStats;
class SettingsStore;

struct PageEnvironment {
    BrowserStore& browser;
    SettingsStore& settings;
    HistoryStore& history;
    NotebookStore& notebook;
    BookmarkStore& bookmarks;
    LogbookStore& logbook;
    // The shield's counters; none hides the tracker pill.
    PrivacyStats* privacy { nullptr };
    // The profile's network session, whose website data the clearing erases.
    std::function<WebKitNetworkSession*()> networkSession;
    Clock clock { now };
    // The Olson zone of day boundaries; empty is the system's.
    std::string timeZone {};
    // Whether the default profile is in use, and the current profile's name.
    bool defaultProfile { true };
    std::string profileName {};
    // Opens or brings forward the settings window; none does nothing.
    std::function<void()> openSettings {};

    // The shared instances of the running program.
    static PageEnvironment& shared();
};

// Opens a library record the way every library view does: a new tab for the
// address (private in private mode) first among the current tabs, selected
// in the focused pane, then the session save. Returns the tab.
std::shared_ptr<class BrowserTab> openRecordInNewTab(BrowserStore& browser, const std::optional<Url>& url);

}
