/*
 * Provides stateless helpers for the agent tools, from quoting script text to opening tabs.
 * publicWebURLs filters a list by applying isPublicWebURL to each address. sourcesFromURLs wraps
 * addresses as sources, and openSources gives each source a tab through makeAgentTab before
 * placing it in the store.
 */
#include "agents/ToolSupport.h"

#include "browser/BrowserStore.h"
#include "platform/CountedText.h"
#include "platform/LocalNetwork.h"
#include "platform/Localize.h"
#include "platform/TextSearch.h"

#include <nlohmann/json.hpp>

#include <array>

namespace vantrel {

std::string jsStringLiteral(std::string_view text)
{
    // dump() throws on bytes that are not valid UTF-8. The fallback keeps its quotes, so the
    // caller still gets a complete literal.
    try {
        return nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception&) {
        return "\"\"";
    }
}

bool isPublicWebURL(const Url& url)
{
    const auto& scheme = url.scheme();
    if (scheme != "http" && scheme != "https")
        return false;
    const auto& host = url.host();
    return !isLocalNetworkHost(host ? std::optional<std::string_view>(*host) : std::nullopt);
}

std::vector<Url> publicWebURLs(const std::vector<Url>& urls)
{
    std::vector<Url> kept;
    for (const auto& url : urls) {
        if (isPublicWebURL(url))
            kept.push_back(url);
    }
    return kept;
}

bool isRisky(std::string_view label, bool submit)
{
    if (submit)
        return true;
    static constexpr std::array<std::string_view, 30> words { "acheter", "payer", "paiement", "commander", "valider la commande", "confirmer", "supprimer",
        "effacer", "envoyer", "publier", "poster", "virement", "s'abonner", "abonner", "buy", "pay", "checkout", "order", "purchase", "confirm", "delete",
        "remove", "send", "publish", "post", "subscribe", "transfer", "place order", "sign up", "s'inscrire" };
    // The words are lowercase, so the label is lowered first. Matching is by substring with no
    // word boundaries: "Repost" matches on "post".
    std::string lowered = lowercasedForSearch(label);
    for (auto word : words) {
        if (lowered.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> historyLines(const std::vector<HistoryEntry>& entries)
{
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& entry : entries)
        lines.push_back("- " + entry.title + " — " + entry.url.absoluteString());
    return lines;
}

std::vector<std::string> bookmarkLines(const std::vector<Bookmark>& bookmarks)
{
    std::vector<std::string> lines;
    lines.reserve(bookmarks.size());
    for (const auto& bookmark : bookmarks)
        lines.push_back("- [signet] " + bookmark.title + " — " + bookmark.url.absoluteString());
    return lines;
}

std::vector<AgentSource> sourcesFromURLs(const std::vector<Url>& urls)
{
    std::vector<AgentSource> sources;
    sources.reserve(urls.size());
    // Ids are random, so an address given twice yields two distinct sources.
    for (const auto& url : urls)
        sources.push_back(AgentSource { .id = Uuid::random(), .title = url.host().value_or(url.absoluteString()), .url = url });
    return sources;
}

// Only builds the tab and links it to the store; the caller must still insert it, as openSources
// does.
std::shared_ptr<BrowserTab> makeAgentTab(BrowserStore& store, const Url& url, bool isGhost, bool isPrivate)
{
    auto tab = BrowserTab::create({ .url = url, .isGhost = isGhost, .isPrivate = isPrivate, .createdAt = store.currentTime() });
    tab->store = store.weakHandle();
    return tab;
}

void openSources(const std::vector<AgentSource>& sources, BrowserStore& store)
{
    if (sources.empty())
        return;
    // The first tab must be in the store before the loop, since the others attach to it. Three
    // sources give one parent and two children, and the toast counts three.
    auto first = makeAgentTab(store, sources.front().url, false, store.privateMode.get());
    store.perform(BrowserStore::insertionSpring, [&] { store.insertTab(nullptr, first); });
    store.select(first);
    store.scheduleSessionSave();
    for (size_t index = 1; index < sources.size(); ++index) {
        // Children copy the flags of the first tab rather than reading privateMode again, so the
        // group stays uniform.
        auto child = makeAgentTab(store, sources[index].url, first->isGhost, first->isPrivate);
        child->parent = first;
        store.perform(BrowserStore::insertionSpring, [&] { store.appendChild(first, child); });
        store.scheduleSessionSave();
    }
    size_t count = sources.size();
    std::string title = countedL(static_cast<int64_t>(count), "%d source ouverte", "%d sources ouvertes");
    store.showToast(Toast {
        .icon = "sparkles",
        .title = title,
        .subtitle = std::string(L("Regroupées en sous-onglets")),
        .tint = "cyan",
        .style = Toast::Style::zelth,
        .duration = 3.2,
    });
}

AgentCursor::Point agentCursorPoint(double cssX, double cssY, double pageZoom)
{
    // A zoom of zero or below counts as 1. At zoom 1.5, the CSS point (100, 40) becomes (150, 60).
    double zoom = pageZoom > 0 ? pageZoom : 1.0;
    return { cssX * zoom, cssY * zoom };
}

}
