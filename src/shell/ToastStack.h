// The browser store's toasts floating in the bottom-trailing corner of the
// window: the two newest, the older above, unless the sidebar is on screen
// (it shows them as quiet notices instead). Follows the store's toasts, the
// sidebar's visibility and the agents' panel, which pushes the stack aside.
#pragma once

#include "browser/Toast.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>

#include <vector>

namespace vantrel {

class BrowserStore;
class SettingsStore;
class ToastView;

class ToastStack : public Gtk::Box {
public:
    static constexpr size_t visibleLimit = 2;
    static constexpr double edgeInset = 22;
    static constexpr double agentPanelInset = 356;

    ToastStack(BrowserStore& browser, SettingsStore& settings);

    // The toasts shown for the store's list, in list order.
    static std::vector<Toast> shownToasts(const std::vector<Toast>& toasts, bool sidebarVisible);
    static double trailingInset(bool showAgents) { return showAgents ? agentPanelInset : edgeInset; }

    // The views on screen, top to bottom.
    std::vector<ToastView*> toastViews() const;

private:
    void update();

    BrowserStore& m_browser;
    SettingsStore& m_settings;
    Connections m_connections;
};

}
