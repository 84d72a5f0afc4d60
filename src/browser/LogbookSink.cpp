#include "browser/LogbookSink.h"

#include "browser/BrowserTab.h"

namespace vantrel {

ClosedTab ClosedTab::from(const BrowserTab& tab)
{
    ClosedTab closed;
    closed.title = tab.displayTitle();
    closed.url = tab.url.get();
    closed.internalPage = tab.internalPage.get();
    for (const auto& child : tab.children.get()) {
        if (!child->isGhost)
            closed.children.push_back(from(*child));
    }
    return closed;
}

}
