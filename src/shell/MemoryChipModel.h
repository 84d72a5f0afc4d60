// What the memory chip's popover says and does besides the figures: the tab
// counts and putting the background tabs to sleep.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

class BrowserStore;

namespace MemoryChipModel {

struct TabCounts {
    int64_t total { 0 };
    // Web pages without a web view.
    int64_t asleep { 0 };
};
TabCounts tabCounts(const BrowserStore& browser);

// "12 onglets, dont 5 en veille (0 Mo)."
std::string tabCountsText(const TabCounts& counts);
// "Pages web (2 processus)"
std::string webPagesLabel(int64_t processes);

// Suspends every tab but those of the two panes and those playing media.
void sleepOtherTabs(BrowserStore& browser);

}

}
