// The peek: a linked page shown over the content in a tab of no list, kept
// as a tab or moved to the split view on request.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"

namespace vantrel {

void BrowserStore::openPeek(const Url& url)
{
    if (deferredWhileDelivering([url](BrowserStore& store) { store.openPeek(url); }))
        return;
    // A peek replacing another releases the old web view at once.
    if (auto previous = peek.get())
        previous->tearDown();
    auto tab = makeTab({ .title = url.host().value_or(std::string()), .isPrivate = privateMode.get() });
    tab->load(url);
    Mutation mutation(*this, peekOpeningSpring);
    m_pendingChange.peekChanged = true;
    peek.set(tab);
}

void BrowserStore::closePeek()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.closePeek(); }))
        return;
    auto kept = peek.get();
    if (!kept)
        return;
    {
        Mutation mutation(*this, peekClosingSpring);
        m_pendingChange.peekChanged = true;
        peek.set(nullptr);
    }
    // The overlay animates out with the page still in it. The work holds
    // only the closed tab, so a peek opened meanwhile is left alone.
    MainQueue::postAfter(0.4, [kept] { kept->tearDown(); });
}

void BrowserStore::promotePeek(PeekPromotion promotion)
{
    if (deferredWhileDelivering([promotion](BrowserStore& store) { store.promotePeek(promotion); }))
        return;
    auto shown = peek.get();
    auto active = activeTab();
    if (!shown || !shown->url.get() || !active) {
        closePeek();
        return;
    }
    // The page loads again in its new place; the peek's own history goes.
    Url address = *shown->url.get();
    if (promotion == PeekPromotion::toSecondaryPane) {
        if (!tabWithID(secondaryID.get()))
            perform(peekSplitSpring, [&] { toggleSplit(); });
        openInSecondaryPane(address, active);
    } else {
        openFirst({ .url = address });
    }
    closePeek();
}

}
