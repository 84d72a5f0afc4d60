#include "shell/MemoryChipModel.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"

namespace vantrel::MemoryChipModel {

TabCounts tabCounts(const BrowserStore& browser)
{
    TabCounts counts;
    for (const auto& tab : browser.allTabs()) {
        ++counts.total;
        if (!tab->controller && !tab->internalPage.get())
            ++counts.asleep;
    }
    return counts;
}

std::string tabCountsText(const TabCounts& counts)
{
    std::string text = L("%lld onglets, dont %lld en veille (0 Mo).");
    for (int64_t value : { counts.total, counts.asleep }) {
        auto at = text.find("%lld");
        if (at == std::string::npos)
            break;
        text.replace(at, 4, std::to_string(value));
    }
    return text;
}

std::string webPagesLabel(int64_t processes)
{
    return L("Pages web (") + std::to_string(processes) + L(" processus)");
}

void sleepOtherTabs(BrowserStore& browser)
{
    for (const auto& tab : browser.allTabs()) {
        if (tab->id == browser.selectedID.get() || tab->id == browser.secondaryID.get() || tab->isPlayingMedia.get())
            continue;
        tab->suspend();
    }
}

}
