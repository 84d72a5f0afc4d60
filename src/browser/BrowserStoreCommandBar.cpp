// Typed text from the command bar and the new-tab page's search field, and
// research threads.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "browser/UrlForInput.h"
#include "storage/SettingsStore.h"

namespace vantrel {

// Turns typed text into an address and loads it in one of three places. In thread mode a search
// outside private mode opens a thread tab with the result as its child; otherwise the address goes
// to a new tab, or to the active one when no new tab was asked for and one exists. Changes to the
// tree and selection run in a Mutation, so the views get one record.
void BrowserStore::openCommandBarText(std::string_view text, bool newTab)
{
    // The deferred call runs after the caller's buffer may be gone, so it holds its own string.
    if (deferredWhileDelivering([text = std::string(text), newTab](BrowserStore& store) { store.openCommandBarText(text, newTab); }))
        return;
    auto typed = addressForInput(text, m_settings.searchEngine.get());
    const Url& url = typed.url;
    auto completed = typed.secureSchemeAdded ? std::optional<Url>(url) : std::nullopt;
    auto active = activeTab();
    if (m_settings.threadMode.get() && !privateMode.get() && looksLikeSearch(text)) {
        // Opened before openThread so that its inner scope joins this one: thread, result and
        // selection arrive as a single change.
        Mutation mutation(*this, insertionSpring);
        auto thread = openThread(trimmingWhitespace(text), std::nullopt);
        auto result = makeTab({ .url = url, .isGhost = thread->isGhost, .isPrivate = thread->isPrivate });
        result->parent = thread;
        result->typedLoad = BrowserTab::TypedLoad { url, true };
        appendChild(thread, result);
        select(result);
        scheduleSessionSave();
    } else if (newTab || !active) {
        // After a top-level active tab; first when the active tab is nested.
        auto anchor = active && !active->parent.lock() ? active : nullptr;
        auto tab = makeTab({ .url = url, .isPrivate = privateMode.get() });
        tab->completedAddress = completed;
        tab->typedLoad = BrowserTab::TypedLoad { url, looksLikeSearch(text) };
        Mutation mutation(*this, insertionSpring);
        insertTab(anchor, tab);
        select(tab);
        scheduleSessionSave();
    } else {
        active->completedAddress = completed;
        active->typedLoad = BrowserTab::TypedLoad { url, looksLikeSearch(text) };
        active->load(url);
        // Until the page reports its own title.
        active->title.set(url.host() ? *url.host() : std::string(text));
    }
    commandBar.set(std::nullopt);
}

// While a change is being delivered, the thread is returned before its insertion has run, so a
// caller may hold a tab that is not yet in the tree.
std::shared_ptr<BrowserTab> BrowserStore::openThread(std::string title, std::optional<std::string> threadAnswer)
{
    auto thread = makeTab({ .title = std::move(title), .internalPage = InternalPage::thread, .isPrivate = privateMode.get() });
    thread->threadAnswer.set(std::move(threadAnswer));
    if (deferredWhileDelivering([thread](BrowserStore& store) {
            store.perform(insertionSpring, [&] { store.insertTab(nullptr, thread); });
            store.scheduleSessionSave();
        }))
        return thread;
    {
        Mutation mutation(*this, insertionSpring);
        insertTab(nullptr, thread);
    }
    scheduleSessionSave();
    return thread;
}

}
