// Helpers of the browser-state tests: a recording tab controller, a fresh
// store in a temporary folder with its own settings and a hand-set clock, and
// trees written and read as short state strings such as "Perso[A[B] C*]".
#pragma once

#include "TestSupport.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStore.h"
#include "browser/TabController.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantrel::test {

// What the web layer was asked to do, in order ("load https://a.test/",
// "tearDown", …), shared by every controller of a test.
struct ControllerLog {
    std::vector<std::string> commands;
    int controllersMade { 0 };
    // Titles of the tabs whose first page is still loading.
    std::set<std::string> openingFirstPage;
};

class RecordingTabController final : public TabController {
public:
    RecordingTabController(std::weak_ptr<BrowserTab> tab, std::shared_ptr<ControllerLog> log)
        : m_tab(std::move(tab))
        , m_log(std::move(log))
    {
    }

    void loadRequest(const Url& url) override { record("load " + url.absoluteString()); }
    void loadFileURL(const Url& url, const Url& folder) override { record("loadFile " + url.absoluteString() + " " + folder.absoluteString()); }
    void goBack() override { record("goBack"); }
    void goForward() override { record("goForward"); }
    void reload() override { record("reload"); }
    void stop() override { record("stop"); }
    void setPageZoom(double zoom) override { record("zoom " + std::to_string(zoom)); }
    void evaluateScript(const std::string& script) override { record("script " + script); }
    void applyContentRules() override { record("applyContentRules"); }
    void tearDown() override { record("tearDown"); }
    bool isOpeningFirstPage() const override
    {
        auto tab = m_tab.lock();
        return tab && m_log->openingFirstPage.contains(tab->title.get());
    }

private:
    void record(const std::string& command)
    {
        auto tab = m_tab.lock();
        m_log->commands.push_back((tab ? tab->title.get() + ": " : std::string()) + command);
    }

    std::weak_ptr<BrowserTab> m_tab;
    std::shared_ptr<ControllerLog> m_log;
};

// Installs a factory of recording controllers for the lifetime of the holder.
class RecordingControllers {
public:
    RecordingControllers();
    ~RecordingControllers();
    RecordingControllers(const RecordingControllers&) = delete;
    RecordingControllers& operator=(const RecordingControllers&) = delete;

    std::vector<std::string>& commands() { return m_log->commands; }
    std::set<std::string>& openingFirstPage() { return m_log->openingFirstPage; }
    int controllersMade() const { return m_log->controllersMade; }

private:
    std::shared_ptr<ControllerLog> m_log { std::make_shared<ControllerLog>() };
};

// A recording Logbook; reopening opens the newest entry's address first in
// the current context, as the library's Logbook does.
struct RecordingLogbook final : LogbookSink {
    std::vector<ClosedTab> entries;
    void add(const ClosedTab& tab) override { entries.insert(entries.begin(), tab); }
    void reopenLatest(BrowserStore& store) override;
};

// Installs recording hooks for the clipboard, the link cleaner, the private
// session and the caches for the lifetime of the holder.
class RecordingHooks {
public:
    RecordingHooks();
    ~RecordingHooks();
    RecordingHooks(const RecordingHooks&) = delete;
    RecordingHooks& operator=(const RecordingHooks&) = delete;

    std::vector<std::string> clipboard;
    int privateSessionsReplaced { 0 };
    int urlCacheEmptied { 0 };
    size_t faviconsInMemory { 0 };
    int faviconMemoryEmptied { 0 };
    int horizonCacheEmptied { 0 };
};

// A recording bookmark store: adds each address once.
struct RecordingBookmarks final : BookmarkMerger {
    std::vector<PageBookmark> bookmarks;
    int merge(const std::vector<PageBookmark>& incoming) override;
};

struct CountingUpdateCheck final : AutomaticUpdateCheck {
    int checks { 0 };
    void autoCheckIfDue() override { ++checks; }
};

// A fresh folder, settings and clock for each test; the store is made on
// demand so that tests can prepare the files first.
class BrowserStoreTest : public ::testing::Test {
protected:
    BrowserStoreTest();
    ~BrowserStoreTest() override;

    BrowserStore& makeStore();
    void writeDataFile(const std::string& name, const std::string& contents) const;
    std::optional<std::string> readDataFile(const std::string& name) const;
    // Every file of the data folder whose name starts with `prefix`.
    std::vector<std::string> dataFilesStartingWith(const std::string& prefix) const;

    // Replaces the current space's tabs by the tree of `state` (see
    // buildTabs) and sets the selection from its marks.
    void build(const std::string& state);
    // The tab titled `title`, anywhere in the store.
    std::shared_ptr<BrowserTab> tab(const std::string& title) const;
    // Every space as "Name[tabs]" and the private tabs as "Privé[tabs]"
    // when there are any; "*" marks the left tab, "+" the right one.
    std::string state() const;
    // The current context only, without its name: "A[B] C*".
    std::string currentState() const;
    std::shared_ptr<BrowserTab> makeTab(const std::string& title, bool isPrivate = false, bool isGhost = false);

    TemporaryFolder folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    Date clockTime;
    RecordingControllers controllers;
    std::unique_ptr<BrowserStore> store;
};

// Builds tabs from a state string: names separated by spaces, children in
// brackets after their parent. A name ending in "~" makes a ghost tab; "*"
// after a name selects it on the left, "+" on the right. Titles are the
// names without the marks; URLs are "https://<name>.test/".
BrowserTab::Children buildTabs(BrowserStore& store, const std::string& state, bool isPrivate, std::optional<Uuid>& selected,
    std::optional<Uuid>& secondary);

std::string describeTabs(const BrowserTab::Children& tabs, const std::optional<Uuid>& selected, const std::optional<Uuid>& secondary);

}
