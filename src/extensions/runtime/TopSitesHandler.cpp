#include "extensions/runtime/TopSitesHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/HistoryPages.h"
#include "library/HistoryStore.h"

#include <algorithm>

namespace vantrel {

namespace {

using namespace handlerTerms;
using namespace historyPages;

constexpr size_t maximumTopSites = 20;

}

std::vector<NamespaceHandler::Row> TopSitesHandler::functions()
{
    return { row("topSites.get", this, &TopSitesHandler::get) };
}

std::optional<Error> TopSitesHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("topSites"))
        return failure("The \"topSites\" permission is required.");
    return std::nullopt;
}

void TopSitesHandler::get(const ExtensionCall&, Reply reply)
{
    Pages pages = pagesOf(HistoryStore::shared().entries.get());
    // The most visited first; between equals the one visited last.
    std::vector<const Page*> ranked;
    for (const auto& address : pages.order)
        ranked.push_back(&pages.byAddress.at(address));
    std::stable_sort(ranked.begin(), ranked.end(), [](const Page* a, const Page* b) { return a->visits > b->visits; });
    json sites = json::array();
    for (const Page* page : ranked) {
        if (sites.size() >= maximumTopSites)
            break;
        sites.push_back({ { "url", page->newest->url.absoluteString() }, { "title", page->newest->title } });
    }
    reply(sites);
}

}
