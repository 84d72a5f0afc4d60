/*
 * Creates a tab on the store's category address, in the browser's current private mode, ties it to
 * the browser, inserts it with the spring animation, selects it and schedules a session save.
 */
#include "extensions/StorePage.h"

#include "browser/BrowserStore.h"

namespace vantrel {

std::shared_ptr<BrowserTab> openStoreCategoryPage(BrowserStore& browser, const ChromeWebStore& webStore)
{
    auto tab = BrowserTab::create({
        .url = Url::parse(webStore.categoryPageURL()),
        .isPrivate = browser.privateMode.get(),
        .createdAt = browser.currentTime(),
    });
    tab->store = browser.weakHandle();
    browser.perform(BrowserStore::insertionSpring, [&] { browser.insertTab(nullptr, tab); });
    browser.select(tab);
    browser.scheduleSessionSave();
    return tab;
}

}
