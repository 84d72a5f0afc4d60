// Toasts on screen, the notice history of the bell, and the store's fixed
// toasts.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

namespace {

// When the history is full, each new notice pushes out the oldest one.
constexpr size_t noticeLimit = 40;
constexpr size_t toastLimit = 3;

}

void BrowserStore::showToast(const Toast& toast)
{
    // True means the call was put off, so this run must stop here. The lambda holds its own copy
    // of the toast, since the caller's reference may be gone when it runs.
    if (deferredWhileDelivering([toast](BrowserStore& store) { store.showToast(toast); }))
        return;
    // Every toast is recorded, even one pushed off the screen at once.
    notices.modify([&](std::vector<NoticeItem>& items) {
        items.push_back(NoticeItem { toast.id, toast, m_clock(), false });
        // The newest entries sit at the end, so the cut is made at the front: with 41 items, the
        // range from begin to end - 40 is just the oldest one.
        if (items.size() > noticeLimit)
            items.erase(items.begin(), items.end() - noticeLimit);
    });
    presentToast(toast);
}

// Shows a toast without recording it. showToast and replaceToast both write the notice themselves
// before they call this.
void BrowserStore::presentToast(const Toast& toast)
{
    {
        Mutation mutation(*this, toastSpring);
        appendToast(toast);
    }
    // Never cancelled: a toast already gone is simply not found.
    MainQueue::postAfter(toast.duration, [handle = weakHandle(), id = toast.id] {
        if (auto store = handle.lock())
            store->dismissToast(id);
    });
}

// Swaps one notice for another in place, so an operation that reports twice keeps a single line in
// the history. The new notice is unread again and has a new time, but keeps the old position. When
// the old notice has already dropped out of the history, the new toast is shown as an ordinary
// one.
void BrowserStore::replaceToast(const Uuid& previous, const Toast& toast)
{
    if (deferredWhileDelivering([previous, toast](BrowserStore& store) { store.replaceToast(previous, toast); }))
        return;
    const auto& items = notices.get();
    if (std::none_of(items.begin(), items.end(), [&](const NoticeItem& item) { return item.id == previous; })) {
        showToast(toast);
        return;
    }
    notices.modify([&](std::vector<NoticeItem>& current) {
        for (auto& item : current) {
            if (item.id == previous)
                item = NoticeItem { toast.id, toast, m_clock(), false };
        }
    });
    // Removed before the new toast is added, so the two do not compete for the places on screen.
    // The old toast's timer still fires later and finds nothing.
    dismissToast(previous);
    presentToast(toast);
}

void BrowserStore::appendToast(const Toast& toast)
{
    Mutation mutation(*this);
    m_pendingChange.toastsChanged = true;
    toasts.modify([&](std::vector<Toast>& list) {
        list.push_back(toast);
        // Toasts enter one at a time, so removing one is enough: a fourth toast pushes out the
        // first of the three shown.
        if (list.size() > toastLimit)
            list.erase(list.begin());
    });
}

// Takes the toast off the screen only; its notice stays in the history. An unknown id returns
// before any mutation is opened.
void BrowserStore::dismissToast(const Uuid& id)
{
    if (deferredWhileDelivering([id](BrowserStore& store) { store.dismissToast(id); }))
        return;
    const auto& list = toasts.get();
    if (std::none_of(list.begin(), list.end(), [&](const Toast& toast) { return toast.id == id; }))
        return;
    Mutation mutation(*this, toastDismissal);
    m_pendingChange.toastsChanged = true;
    toasts.modify([&](std::vector<Toast>& current) { std::erase_if(current, [&](const Toast& toast) { return toast.id == id; }); });
}

void BrowserStore::markNoticesRead()
{
    if (notices.get().empty())
        return;
    notices.modify([](std::vector<NoticeItem>& items) {
        for (auto& item : items)
            item.read = true;
    });
}

void BrowserStore::notifyAgentsDisabled()
{
    showToast(Toast {
        .icon = "sparkles",
        .title = L("Les Narvés sont désactivés"),
        .subtitle = L("Activez-les dans Réglages › Narvés."),
        .tint = "orange",
        .actionLabel = L("Activer"),
        // Still works from the bell long after the toast is gone.
        .action = [handle = weakHandle()] {
            if (auto store = handle.lock())
                store->settings().aiEnabled.set(true);
        },
    });
}

void BrowserStore::notifyNoWebPage()
{
    showToast(Toast { .icon = "globe", .title = L("Ouvrez d'abord une page web."), .tint = "orange" });
}

}
