/*
 * Turns closed tabs into stored Logbook entries and entries back into open tabs. A closing tab
 * arrives through add(), which makeEntry() copies into a tree of entries; reopen() walks that tree
 * the other way, builds live tabs in the browser store and then drops the entry. Every change
 * copies the `entries` list, edits the copy, sets it back so that observers are told, and writes
 * the file straight away through save(). The constructor loads the list before it registers as the
 * browser's sink, so a recorded tab joins the loaded entries.
 */
#include "library/LogbookStore.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>

namespace vantrel {

LogbookStore& LogbookStore::shared()
{
    // Made with new and not deleted, so the destructor does not run for this instance and it stays
    // registered as the sink until the process ends.
    static LogbookStore* instance = new LogbookStore(Dependencies { dataRoot(), now, &BrowserStore::shared() });
    return *instance;
}

LogbookStore::LogbookStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, logbookFileName))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
    , m_browser(dependencies.browser)
{
    // Set silently: loading is not a change. A load that yields nothing leaves an empty list.
    entries.setSilently(loadJSONFrom(m_filePath, decodeLogbook, maximumFileBytes).value_or(std::vector<LogbookEntry>()));
    if (m_browser)
        m_browser->setLogbookSink(this);
}

LogbookStore::~LogbookStore()
{
    if (m_browser)
        m_browser->setLogbookSink(nullptr);
}

// Recurses through the sub-tabs, so each kept level gets its own id and its own reading of the
// clock.
LogbookEntry LogbookStore::makeEntry(const ClosedTab& tab) const
{
    LogbookEntry entry;
    entry.title = tab.title;
    entry.url = tab.url;
    entry.closedAt = m_clock();
    for (const auto& child : tab.children) {
        // A built-in page is not worth reopening, and neither is what hangs
        // under it.
        if (!child.internalPage)
            entry.children.push_back(makeEntry(child));
    }
    entry.id = Uuid::random();
    return entry;
}

void LogbookStore::add(const ClosedTab& tab)
{
    auto list = entries.get();
    // With 1500 entries stored, the insert makes 1501 and the oldest is dropped.
    list.insert(list.begin(), makeEntry(tab));
    // One entry per call: a longer file written by hand keeps its length.
    if (list.size() > maximumEntries)
        list.pop_back();
    entries.set(std::move(list));
    save();
}

void LogbookStore::add(const BrowserTab& tab)
{
    add(ClosedTab::from(tab));
}

void LogbookStore::reopen(const LogbookEntry& reopened, BrowserStore& browser)
{
    // The caller may hand in an element of `entries`, which changes below.
    LogbookEntry entry = reopened;
    // The entry's title is not passed on: the tab carries its host until its
    // page loads and names itself.
    auto tab = BrowserTab::create({ .url = entry.url, .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
    // The tab is given its store before it is inserted, so it is never in the browser's list
    // without one.
    tab->store = browser.weakHandle();
    browser.perform(BrowserStore::insertionSpring, [&] { browser.insertTab(nullptr, tab); });
    browser.select(tab);
    browser.scheduleSessionSave();
    reopenChildren(entry.children, tab, browser);

    // The list is read again here and matched by id, not by position, so the entry is found
    // wherever it now stands.
    auto list = entries.get();
    std::erase_if(list, [&](const LogbookEntry& candidate) { return candidate.id == entry.id; });
    entries.set(std::move(list));
    save();
}

// Each child is attached to its parent before its own sub-tabs are built, and siblings are
// appended in stored order. Private state passes down from the parent, so a root reopened in
// private mode gives a wholly private tree.
void LogbookStore::reopenChildren(const std::vector<LogbookEntry>& children, const std::shared_ptr<BrowserTab>& parent, BrowserStore& browser)
{
    for (const auto& entry : children) {
        auto child = BrowserTab::create({ .url = entry.url, .isGhost = parent->isGhost, .isPrivate = parent->isPrivate, .createdAt = browser.currentTime() });
        child->store = browser.weakHandle();
        child->parent = parent;
        browser.perform(BrowserStore::insertionSpring, [&] { browser.appendChild(parent, child); });
        browser.scheduleSessionSave();
        reopenChildren(entry.children, child, browser);
    }
}

void LogbookStore::reopenLatest(BrowserStore& browser)
{
    // front() on an empty vector is undefined, so this check must come first.
    if (entries.get().empty())
        return;
    reopen(entries.get().front(), browser);
}

void LogbookStore::remove(const Uuid& id)
{
    auto list = entries.get();
    std::erase_if(list, [&](const LogbookEntry& entry) { return entry.id == id; });
    entries.set(std::move(list));
    save();
}

void LogbookStore::clear()
{
    entries.set({});
    save();
}

void LogbookStore::save() const
{
    saveJSONTo(entries.get(), m_filePath);
}

}
