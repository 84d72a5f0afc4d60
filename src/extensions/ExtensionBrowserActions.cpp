/*
 * Carries out an extension's requests for tabs, windows and its options page on the one browser
 * store. Each request opens its tabs through openTab, selects one if asked, schedules a session
 * save and then calls back; tab and window requests also sync first, so the callback sees the new
 * tabs.
 */
#include "extensions/ExtensionBrowserActions.h"

namespace vantrel::ExtensionBrowserActions {

std::shared_ptr<BrowserTab> openTab(BrowserStore& store, const std::optional<Url>& address)
{
    // The tab takes the store's private mode as it is at this moment.
    auto tab = BrowserTab::create({ .url = address, .isGhost = false, .isPrivate = store.privateMode.get() });
    tab->store = store.weakHandle();
    store.perform(BrowserStore::insertionSpring, [&] { store.insertTab(nullptr, tab); });
    return tab;
}

void openNewWindow(ExtensionTabSync& sync, const NewWindow& request, const std::function<void()>& activate,
    const std::function<void(ZelthExtWindow&)>& completion)
{
    BrowserStore& store = sync.store();
    std::shared_ptr<BrowserTab> last;
    for (const auto& address : request.tabURLs) {
        last = openTab(store, address);
        store.scheduleSessionSave();
    }
    // Three addresses select the third; with none, no tab opens, yet the completion still receives
    // the sync's window.
    if (last && request.shouldBeFocused)
        store.select(last);
    if (activate)
        activate();
    sync.syncTabs();
    if (completion)
        completion(sync.window());
}

void openNewTab(ExtensionTabSync& sync, const NewTab& request, const std::function<void()>& activate,
    const std::function<void(ZelthExtTab*)>& completion)
{
    BrowserStore& store = sync.store();
    bool active = request.shouldBeActive;
    auto tab = openTab(store, request.url);
    if (active)
        store.select(tab);
    store.scheduleSessionSave();
    if (active && activate)
        activate();
    sync.syncTabs();
    // A tab the sync does not present is answered with null, though it was opened.
    if (completion)
        completion(sync.isPresented(*tab) ? &sync.extTab(tab) : nullptr);
}

void openOptionsPage(BrowserStore& store, const std::optional<Url>& optionsPage, const std::function<void()>& completion)
{
    if (optionsPage) {
        auto tab = openTab(store, optionsPage);
        store.select(tab);
        store.scheduleSessionSave();
    }
    // Runs even when there is no options page to open.
    if (completion)
        completion();
}

}
