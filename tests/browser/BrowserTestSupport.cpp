/*
 * Lets tests drive a BrowserStore and check it through short strings: build parses a string such
 * as "A[B] C*" into tabs and installs them, and state and currentState write the store back in the
 * same notation. The recorders take over the tab controller factory and the hooks when constructed
 * and clear them when destroyed. A test calls makeStore before build, tab, state, currentState or
 * makeTab, because these all dereference the store.
 */
#include "BrowserTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <glib.h>

#include <algorithm>

namespace vantrel::test {

RecordingControllers::RecordingControllers()
{
    // The factory holds its own reference to the log instead of capturing the holder, so a
    // controller that outlives the holder still has a log to write to.
    setTabControllerFactory([log = m_log](const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<WebViewConfiguration>&) {
        ++log->controllersMade;
        return std::make_unique<RecordingTabController>(tab, log);
    });
}

RecordingControllers::~RecordingControllers()
{
    setTabControllerFactory(nullptr);
}

// The folder is declared before the defaults in the class, so it already exists when the
// preferences path is taken from it.
BrowserStoreTest::BrowserStoreTest()
    : defaults(folder.file("preferences.json"))
    , clockTime(*parseIso8601("2026-03-01T10:00:00Z"))
{
}

BrowserStoreTest::~BrowserStoreTest()
{
    // Member order alone would destroy the store after this body; resetting it here puts any write
    // it queues on its way out ahead of the drain.
    store.reset();
    // Writes of this test land before its folder goes.
    SerialQueue::disk().drain();
}

BrowserStore& BrowserStoreTest::makeStore()
{
    // The clock reads clockTime at each call, so a test can move time after the store is made. On
    // a second call the new store is built before the old one is destroyed.
    store = std::make_unique<BrowserStore>(BrowserStore::Dependencies { folder.path(), settings, [this] { return clockTime; }, &defaults });
    return *store;
}

void BrowserStoreTest::writeDataFile(const std::string& name, const std::string& contents) const
{
    // A failed assertion leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(writeAtomically(contents, folder.file(name)));
}

std::optional<std::string> BrowserStoreTest::readDataFile(const std::string& name) const
{
    return readFile(folder.file(name));
}

std::vector<std::string> BrowserStoreTest::dataFilesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> names;
    GDir* dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    if (!dir)
        return names;
    // GLib owns each returned name, so matches are copied into strings. The listing comes in no
    // set order, hence the sort before returning.
    while (const char* name = g_dir_read_name(dir)) {
        if (std::string(name).starts_with(prefix))
            names.emplace_back(name);
    }
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A recursive reader in which nested calls share one position. For "A[B] C*", the outer call reads
// A, the inner one reads B and consumes "]", then the outer call resumes at the space and reads C.
// A list ends at its "]" or at the end of the text.
struct Parser {
    BrowserStore& store;
    const std::string& text;
    bool isPrivate;
    std::optional<Uuid>& selected;
    std::optional<Uuid>& secondary;
    size_t position { 0 };

    BrowserTab::Children parseList(const std::shared_ptr<BrowserTab>& parent)
    {
        BrowserTab::Children tabs;
        while (position < text.size()) {
            char c = text[position];
            if (c == ' ') {
                ++position;
                continue;
            }
            if (c == ']') {
                ++position;
                return tabs;
            }
            if (c == '[') {
                ++position;
                // A bracket belongs to the last tab read in the same list, so a name must come
                // before it.
                auto owner = tabs.back();
                owner->children.set(parseList(owner));
                continue;
            }
            std::string name;
            while (position < text.size() && std::string(" []").find(text[position]) == std::string::npos)
                name.push_back(text[position++]);
            bool isSelected = false;
            bool isSecondary = false;
            bool isGhost = false;
            // Marks are stripped from the end in any order or combination: "A~*" becomes a
            // selected ghost titled "A". A mark inside a name stays part of the title.
            while (!name.empty() && std::string("*+~").find(name.back()) != std::string::npos) {
                isSelected |= name.back() == '*';
                isSecondary |= name.back() == '+';
                isGhost |= name.back() == '~';
                name.pop_back();
            }
            auto tab = BrowserTab::create({ .url = Url::parse("https://" + name + ".test/"), .title = name, .isGhost = isGhost, .isPrivate = isPrivate });
            tab->store = store.weakHandle();
            // The link to the parent is set here; the parent's list of children is set by the
            // caller once the nested list is complete.
            tab->parent = parent;
            // With the same mark on several names, the last one read wins.
            if (isSelected)
                selected = tab->id;
            if (isSecondary)
                secondary = tab->id;
            tabs.push_back(tab);
        }
        return tabs;
    }
};

}

// The two ids are written only when their mark is met, so callers pass them in empty.
BrowserTab::Children buildTabs(BrowserStore& store, const std::string& state, bool isPrivate, std::optional<Uuid>& selected,
    std::optional<Uuid>& secondary)
{
    Parser parser { store, state, isPrivate, selected, secondary };
    return parser.parseList(nullptr);
}

// Marks come out in the fixed order "~", "*", "+" and before the children, so "A+~[B]" is written
// back as "A~+[B]". An empty id matches no tab.
std::string describeTabs(const BrowserTab::Children& tabs, const std::optional<Uuid>& selected, const std::optional<Uuid>& secondary)
{
    std::string out;
    for (const auto& tab : tabs) {
        if (!out.empty())
            out += ' ';
        out += tab->title.get();
        if (tab->isGhost)
            out += '~';
        if (tab->id == selected)
            out += '*';
        if (tab->id == secondary)
            out += '+';
        if (!tab->children.get().empty())
            out += '[' + describeTabs(tab->children.get(), selected, secondary) + ']';
    }
    return out;
}

void BrowserStoreTest::build(const std::string& state)
{
    std::optional<Uuid> selected;
    std::optional<Uuid> secondary;
    auto tabs = buildTabs(*store, state, store->privateMode.get(), selected, secondary);
    // The tabs go in before the ids that refer to them. A string without marks clears both
    // selections.
    store->setCurrentTabs(tabs);
    store->selectedID.set(selected);
    store->secondaryID.set(secondary);
}

// The first match wins when titles repeat. A missing title records a failure without stopping the
// test, and the caller receives null.
std::shared_ptr<BrowserTab> BrowserStoreTest::tab(const std::string& title) const
{
    for (const auto& candidate : store->allTabs()) {
        if (candidate->title.get() == title)
            return candidate;
    }
    ADD_FAILURE() << "no tab titled " << title;
    return nullptr;
}

std::string BrowserStoreTest::state() const
{
    std::string out;
    auto selected = store->selectedID.get();
    auto secondary = store->secondaryID.get();
    for (const auto& workspace : store->workspaces.get()) {
        if (!out.empty())
            out += ' ';
        // A space without tabs still appears, as "Travail[]".
        out += workspace->name.get() + '[' + describeTabs(workspace->tabs.get(), selected, secondary) + ']';
    }
    if (!store->privateTabs.get().empty())
        out += " Privé[" + describeTabs(store->privateTabs.get(), selected, secondary) + ']';
    return out;
}

std::string BrowserStoreTest::currentState() const
{
    return describeTabs(store->currentTabs(), store->selectedID.get(), store->secondaryID.get());
}

std::shared_ptr<BrowserTab> BrowserStoreTest::makeTab(const std::string& title, bool isPrivate, bool isGhost)
{
    auto made = BrowserTab::create({ .url = Url::parse("https://" + title + ".test/"), .title = title, .isGhost = isGhost, .isPrivate = isPrivate });
    made->store = store->weakHandle();
    return made;
}

}

namespace vantrel::test {

void RecordingLogbook::reopenLatest(BrowserStore& store)
{
    if (entries.empty())
        return;
    // New entries are inserted at the front, so this is the latest one. It is copied because the
    // erase would invalidate a reference.
    auto entry = entries.front();
    entries.erase(entries.begin());
    auto tab = BrowserTab::create({ .url = entry.url, .isPrivate = store.privateMode.get() });
    tab->store = store.weakHandle();
    store.perform(BrowserStore::insertionSpring, [&] {
        store.insertTab(nullptr, tab);
        store.select(tab);
    });
    store.scheduleSessionSave();
}

}

namespace vantrel::test {

// The hooks that record capture this object, so it must stay in place while they are installed;
// the destructor clears them.
RecordingHooks::RecordingHooks()
{
    setClipboardWriter([this](const std::string& text) { clipboard.push_back(text); });
    // Drops "utm_" items, enough to tell a cleaned link from the page's.
    setLinkCleaner([](const Url& link) -> std::optional<Url> {
        auto text = link.absoluteString();
        auto query = text.find('?');
        if (query == std::string::npos || text.find("utm_", query) == std::string::npos)
            return std::nullopt;
        return Url::parse(text.substr(0, query));
    });
    setPrivateSessionWiper([this] { ++privateSessionsReplaced; });
    setURLCacheEmptier([this] { ++urlCacheEmptied; });
    setFaviconMemoryHooks([this] { return faviconsInMemory; }, [this] {
        ++faviconMemoryEmptied;
        faviconsInMemory = 0;
    });
    setHorizonCacheEmptier([this] { ++horizonCacheEmptied; });
}

RecordingHooks::~RecordingHooks()
{
    setClipboardWriter(nullptr);
    setLinkCleaner(nullptr);
    setPrivateSessionWiper(nullptr);
    setURLCacheEmptier(nullptr);
    setFaviconMemoryHooks(nullptr, nullptr);
    setHorizonCacheEmptier(nullptr);
}

// Each added bookmark is compared with the later ones, so duplicates within the incoming list are
// dropped too. Holding a and merging a, b, b returns 1. A bookmark already held is left as it is.
int RecordingBookmarks::merge(const std::vector<PageBookmark>& incoming)
{
    int added = 0;
    for (const auto& bookmark : incoming) {
        if (std::any_of(bookmarks.begin(), bookmarks.end(), [&](const auto& held) { return held.url == bookmark.url; }))
            continue;
        bookmarks.push_back(bookmark);
        ++added;
    }
    return added;
}

}
