// Tells the loaded extensions what happens to the browser's tabs: which
// tabs are presented (those of the current context with their descendants,
// depth first, never a private or ghost tab), their adapters, every load
// of a presented tab as it starts and as it ends (reloads of the same
// address too), and, on a 0.8 s main-loop timer that runs only while an
// extension is loaded, the other differences since the last look: tabs
// opened and closed, a new address without a load, a new active tab.
// GTK-free; main thread only.
#pragma once

#include "browser/BrowserStore.h"
#include "extensions/ZelthExtTab.h"
#include "platform/MainQueue.h"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vantrel {

// The properties a tab change reports, as one set.
enum TabChangedProperties : unsigned {
    tabChangedLoading = 1u << 1,
    tabChangedTitle = 1u << 7,
    tabChangedURL = 1u << 8,
};
// A new address: loading, title and address together (0x182).
inline constexpr unsigned tabNavigated = tabChangedLoading | tabChangedTitle | tabChangedURL;

// Receives what the sync finds.
class ExtensionTabListener {
public:
    virtual ~ExtensionTabListener() = default;
    virtual void tabOpened(ZelthExtTab& tab) = 0;
    virtual void tabClosed(ZelthExtTab& tab, bool windowClosing) = 0;
    virtual void tabPropertiesChanged(ZelthExtTab& tab, unsigned properties) = 0;
    virtual void tabActivated(ZelthExtTab& tab, ZelthExtTab* previous) = 0;
};

class ExtensionTabSync {
public:
    static constexpr double interval = 0.8;

    ExtensionTabSync(BrowserStore& store, ExtensionTabListener& listener);
    ~ExtensionTabSync();

    ExtensionTabSync(const ExtensionTabSync&) = delete;
    ExtensionTabSync& operator=(const ExtensionTabSync&) = delete;

    BrowserStore& store() const { return m_store; }
    ZelthExtWindow& window() { return m_window; }

    // Whether an extension is loaded: the timer runs only then, and only
    // then are new adapters announced.
    void setExtensionsLoaded(bool loaded);
    bool extensionsLoaded() const { return m_loaded; }

    // The presented tabs: the current context's, with their descendants,
    // depth first, leaving out private and ghost tabs.
    BrowserStore::Tabs presentedTabs() const;
    // The browser's active tab when it is presented.
    std::shared_ptr<BrowserTab> activeTab() const;
    bool isPresented(const BrowserTab& tab) const;

    // The tab's adapter, made (and announced while extensions are loaded)
    // on first need.
    ZelthExtTab& extTab(const std::shared_ptr<BrowserTab>& tab);
    // The adapter of a presented tab by its integer id.
    ZelthExtTab* adapter(int identifier);
    std::shared_ptr<BrowserTab> tabWithIdentifier(int identifier);
    // The integer id of a tab (given on first use, kept for the run).
    int identifierOf(const Uuid& id);

    // Reports the differences since the last look (see the .cpp).
    void syncTabs();
    // An extension's load: adapters for the tabs not presented yet, each
    // reported as opened, then the active tab reported as activated (with
    // no previous tab) and remembered as the last reported one.
    void presentTabsForLoad();

    const std::optional<Uuid>& lastActive() const { return m_lastActive; }

    // The frame of the program's main window (zero without one).
    void setWindowFrameProvider(std::function<WindowFrame()> provider) { m_frame = std::move(provider); }
    WindowFrame windowFrame() const { return m_frame ? m_frame() : WindowFrame {}; }

private:
    ZelthExtTab& makeAdapter(const std::shared_ptr<BrowserTab>& tab);
    void forgetAdapter(const Uuid& id);
    // A presented tab started or finished a load.
    void loadingChanged(const std::shared_ptr<BrowserTab>& tab);

    BrowserStore& m_store;
    ExtensionTabListener& m_listener;
    ZelthExtWindow m_window { *this };
    bool m_loaded { false };
    std::optional<MainQueueWork> m_timer;
    std::unordered_map<Uuid, std::unique_ptr<ZelthExtTab>> m_tabCache;
    std::optional<Uuid> m_lastActive;
    std::unordered_map<Uuid, std::string> m_lastURLs;
    // Each adapter's watch on its tab's loading.
    std::unordered_map<Uuid, sigc::connection> m_loadWatches;
    std::unordered_map<Uuid, int> m_identifiers;
    std::unordered_map<int, Uuid> m_byIdentifier;
    int m_nextIdentifier { 1 };
    std::function<WindowFrame()> m_frame;
};

}
