// The browser as extensions see it: ZelthExtTab stands for one tab (held
// weakly: it never keeps its tab alive and answers "gone" once the tab is),
// ZelthExtWindow for the whole browser as one window. Each tab has an
// integer id for this run, as extensions expect. GTK-free.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ExtensionTabSync;

class ZelthExtTab {
public:
    ZelthExtTab(const std::shared_ptr<BrowserTab>& tab, int identifier);

    std::shared_ptr<BrowserTab> tab() const { return m_tab.lock(); }
    const Uuid& tabID() const { return m_tabID; }
    // The tab's id for extensions, fixed for the run.
    int identifier() const { return m_identifier; }

    // None when the tab is gone.
    std::optional<std::string> title() const;
    // None when the tab is gone or has no address.
    std::optional<Url> url() const;
    // Whether the tab is the one selected in the primary pane; a gone tab
    // only while no tab is selected.
    bool isSelected(const BrowserStore& store) const;
    // Closes the tab as the person would (the Logbook policy applies), then
    // calls `done`; for a gone tab `done` runs at once.
    void close(BrowserStore& store, const std::function<void()>& done) const;

private:
    std::weak_ptr<BrowserTab> m_tab;
    Uuid m_tabID;
    int m_identifier;
};

// The frame of the program's main window: zero when there is none.
struct WindowFrame {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

class ZelthExtWindow {
public:
    static constexpr int identifier = 1;

    explicit ZelthExtWindow(ExtensionTabSync& sync)
        : m_sync(sync)
    {
    }

    // The adapters of the presented tabs, in order.
    std::vector<ZelthExtTab*> tabs() const;
    // The adapter of the active tab, when it is presented.
    ZelthExtTab* activeTab() const;
    static const char* windowType() { return "normal"; }
    static const char* windowState() { return "normal"; }
    static bool isPrivate() { return false; }
    WindowFrame frame() const;

private:
    ExtensionTabSync& m_sync;
};

}
