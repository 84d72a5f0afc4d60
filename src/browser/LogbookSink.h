// Where closed tabs are recorded and reopened from: the Logbook of the
// library implements this and registers itself with the browser store. Until
// it does, closing a tab records nothing and reopening reopens nothing (and
// neither claims otherwise).
#pragma once

#include "browser/InternalPage.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

// A closed tab as it was at the close, with its sub-tabs as they were.
// Ghost tabs are never part of it, at any depth: their throw-away browsing
// must leave no trace in the Logbook's file.
struct ClosedTab {
    std::string title; // The tab's displayed title.
    std::optional<Url> url;
    std::optional<InternalPage> internalPage;
    std::vector<ClosedTab> children;

    // The tab and its non-ghost descendants. The tab itself is taken as
    // given; callers do not offer ghost tabs.
    static ClosedTab from(const BrowserTab& tab);

    friend bool operator==(const ClosedTab&, const ClosedTab&) = default;
};

class LogbookSink {
public:
    virtual ~LogbookSink() = default;
    // Records a closed tab with its sub-tabs, newest first.
    virtual void add(const ClosedTab& tab) = 0;
    // Reopens the newest entry in `store` (first in the current context,
    // selected, with its sub-tabs) and drops it; nothing when empty.
    virtual void reopenLatest(BrowserStore& store) = 0;
};

}
