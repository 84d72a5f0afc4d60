/*
 * Supplies the memory popover with its tab counts and wording, and suspends the tabs that are not
 * in use.
 */
#include "shell/MemoryChipModel.h"

#include "browser/BrowserStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"

namespace vantrel::MemoryChipModel {

TabCounts tabCounts(const BrowserStore& browser)
{
    TabCounts counts;
    for (const auto& tab : browser.allTabs()) {
        ++counts.total;
        // An internal page is not counted as asleep even when it has no controller, though it
        // still counts in the total.
        if (!tab->controller && !tab->internalPage.get())
            ++counts.asleep;
    }
    return counts;
}

std::string tabCountsText(const TabCounts& counts)
{
    return countedL(counts.total, "%d onglet", "%d onglets") + formatL(", dont %@ en veille (0 Mo).", { std::to_string(counts.asleep) });
}

std::string webPagesLabel(int64_t processes)
{
    return L("Pages web (") + std::to_string(processes) + L(" processus)");
}

void sleepOtherTabs(BrowserStore& browser)
{
    for (const auto& tab : browser.allTabs()) {
        // The tabs selected in either pane stay awake, and so does a background tab playing media.
        if (tab->id == browser.selectedID.get() || tab->id == browser.secondaryID.get() || tab->isPlayingMedia.get())
            continue;
        tab->suspend();
    }
}

}
