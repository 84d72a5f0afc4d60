/*
 * Compares the browser's tabs with what the listener was last told and reports the differences. A
 * tab's adapter is cached under its id together with a watch on its loading state. Load starts and
 * ends go straight to the listener through loadingChanged, while the timer's syncTabs finds closed
 * and new tabs, silent address changes and a new active tab. Both paths record the address in
 * m_lastURLs, so one told by either is not told again by the other.
 */
#include "extensions/ExtensionTabSync.h"

#include <unordered_set>

namespace vantrel {

namespace {

bool presentable(const BrowserTab& tab)
{
    return !tab.isPrivate && !tab.isGhost;
}

void appendPresentable(BrowserStore::Tabs& flat, const BrowserStore::Tabs& tabs)
{
    for (const auto& tab : tabs) {
        // A private or ghost tab's descendants are of its kind too.
        if (!presentable(*tab))
            continue;
        flat.push_back(tab);
        appendPresentable(flat, tab->children.get());
    }
}

}

ExtensionTabSync::ExtensionTabSync(BrowserStore& store, ExtensionTabListener& listener)
    : m_store(store)
    , m_listener(listener)
{
}

ExtensionTabSync::~ExtensionTabSync()
{
    // The timer's callback and the load watches call into this object, and a sigc connection does
    // not disconnect when it is destroyed, so both are ended here.
    if (m_timer)
        m_timer->cancel();
    for (auto& [id, watch] : m_loadWatches)
        watch.disconnect();
}

void ExtensionTabSync::setExtensionsLoaded(bool loaded)
{
    if (loaded == m_loaded)
        return;
    m_loaded = loaded;
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (loaded)
        m_timer = MainQueue::repeating(interval, [this] { syncTabs(); });
}

BrowserStore::Tabs ExtensionTabSync::presentedTabs() const
{
    BrowserStore::Tabs flat;
    appendPresentable(flat, m_store.currentTabs());
    return flat;
}

bool ExtensionTabSync::isPresented(const BrowserTab& tab) const
{
    for (const auto& presented : presentedTabs()) {
        if (presented.get() == &tab)
            return true;
    }
    return false;
}

std::shared_ptr<BrowserTab> ExtensionTabSync::activeTab() const
{
    auto active = m_store.activeTab();
    if (!active || !presentable(*active))
        return nullptr;
    return active;
}

// Numbers start at 1 and stay in both maps after the tab closes, so a tab that is presented again
// gets its old number back and no other tab receives it.
int ExtensionTabSync::identifierOf(const Uuid& id)
{
    auto found = m_identifiers.find(id);
    if (found != m_identifiers.end())
        return found->second;
    int identifier = m_nextIdentifier++;
    m_identifiers.emplace(id, identifier);
    m_byIdentifier.emplace(identifier, id);
    return identifier;
}

// Replaces the cached adapter and the watch of this tab id without telling the listener;
// announcing is left to the caller. The watch holds the tab weakly, because its slot lives in the
// tab's own signal and a strong pointer there would keep the tab alive.
ZelthExtTab& ExtensionTabSync::makeAdapter(const std::shared_ptr<BrowserTab>& tab)
{
    auto adapter = std::make_unique<ZelthExtTab>(tab, identifierOf(tab->id));
    auto& made = *adapter;
    m_tabCache[tab->id] = std::move(adapter);
    std::weak_ptr<BrowserTab> held = tab;
    m_loadWatches[tab->id].disconnect();
    m_loadWatches[tab->id] = tab->isLoading.changed().connect([this, held] {
        if (auto tab = held.lock())
            loadingChanged(tab);
    });
    return made;
}

// Called before the m_tabCache entry is erased, since `id` may refer to that entry's key. The
// integer id is kept.
void ExtensionTabSync::forgetAdapter(const Uuid& id)
{
    if (auto watch = m_loadWatches.find(id); watch != m_loadWatches.end()) {
        watch->second.disconnect();
        m_loadWatches.erase(watch);
    }
    m_lastURLs.erase(id);
}

void ExtensionTabSync::loadingChanged(const std::shared_ptr<BrowserTab>& tab)
{
    // Told at once, not at the next look: a load that starts and ends
    // between two looks is still two reports, and a reload of the same
    // address is reported like any other load.
    if (!m_loaded || !isPresented(*tab))
        return;
    auto found = m_tabCache.find(tab->id);
    if (found == m_tabCache.end())
        return;
    // A load that starts at a new address reports 0x102 (loading and address); its end, with the
    // address already recorded, reports 0x82 (loading and title).
    unsigned properties = tabChangedLoading;
    if (const auto& url = tab->url.get()) {
        auto& last = m_lastURLs[tab->id];
        if (last != url->absoluteString()) {
            last = url->absoluteString();
            properties |= tabChangedURL;
        }
    }
    if (!tab->isLoading.get())
        properties |= tabChangedTitle;
    m_listener.tabPropertiesChanged(*found->second, properties);
}

ZelthExtTab& ExtensionTabSync::extTab(const std::shared_ptr<BrowserTab>& tab)
{
    auto found = m_tabCache.find(tab->id);
    if (found != m_tabCache.end())
        return *found->second;
    auto& adapter = makeAdapter(tab);
    if (m_loaded)
        m_listener.tabOpened(adapter);
    return adapter;
}

// Only looks the adapter up, never makes one: null for an unknown number and for a tab whose
// adapter was dropped.
ZelthExtTab* ExtensionTabSync::adapter(int identifier)
{
    auto id = m_byIdentifier.find(identifier);
    if (id == m_byIdentifier.end())
        return nullptr;
    auto found = m_tabCache.find(id->second);
    return found != m_tabCache.end() ? found->second.get() : nullptr;
}

std::shared_ptr<BrowserTab> ExtensionTabSync::tabWithIdentifier(int identifier)
{
    auto id = m_byIdentifier.find(identifier);
    if (id == m_byIdentifier.end())
        return nullptr;
    for (const auto& tab : presentedTabs()) {
        if (tab->id == id->second)
            return tab;
    }
    return nullptr;
}

void ExtensionTabSync::syncTabs()
{
    if (!m_loaded)
        return;
    auto presented = presentedTabs();
    std::unordered_set<Uuid> ids;
    ids.reserve(presented.size());
    for (const auto& tab : presented)
        ids.insert(tab->id);

    // Closed first, so that an activation below names no closed tab as the
    // previous one.
    // In the order the tabs became known.
    std::vector<std::unique_ptr<ZelthExtTab>> closed;
    // The adapters are moved out of the cache rather than destroyed, because tabClosed still needs
    // them. The map has no order of its own, hence the sort by identifier below.
    for (auto entry = m_tabCache.begin(); entry != m_tabCache.end();) {
        if (ids.count(entry->first)) {
            ++entry;
            continue;
        }
        closed.push_back(std::move(entry->second));
        forgetAdapter(entry->first);
        entry = m_tabCache.erase(entry);
    }
    std::sort(closed.begin(), closed.end(), [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    for (const auto& adapter : closed)
        m_listener.tabClosed(*adapter, false);

    for (const auto& tab : presented) {
        auto& adapter = extTab(tab);
        const auto& url = tab->url.get();
        if (!url)
            continue;
        // A tab without a recorded address counts as changed, so a newly opened tab is reported
        // once with its address (0x180) unless a load has done so already.
        auto last = m_lastURLs.find(tab->id);
        if (last != m_lastURLs.end() && last->second == url->absoluteString())
            continue;
        m_lastURLs[tab->id] = url->absoluteString();
        // A load reports its own start and end; this is an address that
        // changed without one (or before the load's report).
        m_listener.tabPropertiesChanged(adapter, tabChangedURL | tabChangedTitle);
    }

    // While a private or ghost tab is in front, m_lastActive keeps the tab before it: going from A
    // to a private tab and back to A reports nothing, and going on to B names A as the previous
    // tab. If A was closed meanwhile, its adapter is gone and the previous tab is null.
    auto active = activeTab();
    if (!active || m_lastActive == active->id)
        return;
    ZelthExtTab* previous = nullptr;
    if (m_lastActive) {
        auto found = m_tabCache.find(*m_lastActive);
        if (found != m_tabCache.end())
            previous = found->second.get();
    }
    m_lastActive = active->id;
    m_listener.tabActivated(extTab(active), previous);
}

void ExtensionTabSync::presentTabsForLoad()
{
    for (const auto& tab : presentedTabs()) {
        // Uses makeAdapter, not extTab, so that the opening is reported whether or not m_loaded is
        // set yet, and only once.
        if (!m_tabCache.count(tab->id))
            m_listener.tabOpened(makeAdapter(tab));
    }
    if (auto active = activeTab()) {
        m_lastActive = active->id;
        m_listener.tabActivated(extTab(active), nullptr);
    }
}

}
