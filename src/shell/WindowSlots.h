// The places of the browser window that belong to views of other subsystems
// (the sidebar, the top bar, the side panels, the overlays, the sheets, the
// internal pages). Each subsystem installs the factory of its view once, at
// start; until it does, its place in the window stays empty rather than
// showing a stand-in.
#pragma once

#include "browser/InternalPage.h"
#include "platform/Uuid.h"
#include "storage/SettingsEnums.h"

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class SettingsStore;
class Workspace;

namespace WindowSlots {

// Every factory returns a new managed widget (or null for nothing).
using Factory = std::function<Gtk::Widget*(BrowserStore&, SettingsStore&)>;

// The sidebar: docked (floating false) or peeking over the page (true).
inline std::function<Gtk::Widget*(BrowserStore&, SettingsStore&, bool floating)> sidebar;
// The extension bar under the sidebar's address field.
inline Factory extensionBar;
// The top bar of the top layout, and the agents' button the agents' views
// give it (its place stays empty without one).
inline Factory topBar;
inline Factory topBarAgentsButton;
// The side panels.
inline Factory agentPanel;
inline Factory libraryPanel;
// The extension side panel beside the page (it shows and hides itself; its
// place takes no room while it is hidden).
inline Factory extensionPanel;
// Overlays of the window, back to front.
inline Factory dropzoneDrawer;
inline Factory downloadFlyer;
inline Factory updateLayer;
// The question before a tab leaves for the Logbook.
inline std::function<Gtk::Widget*(BrowserStore&, const std::shared_ptr<BrowserTab>& tab)> logbookPrompt;
// The offer to install the program, with the action that dismisses it;
// none when there is nothing to offer.
inline std::function<Gtk::Widget*(std::function<void()> dismiss)> installPrompt;
// Whether a new window offers it (asked once, when the window is made).
inline std::function<bool()> offersInstall;
// The three sheets.
inline std::function<Gtk::Widget*(BrowserStore&, const std::shared_ptr<Workspace>& editing)> spaceEditor;
inline Factory themeEditor;
inline std::function<Gtk::Widget*(BrowserStore&, const std::shared_ptr<BrowserTab>& tab)> boostPanel;
// What a pane shows over or instead of its page.
inline std::function<Gtk::Widget*(InternalPage page, const std::shared_ptr<BrowserTab>& tab)> internalPage;
inline std::function<Gtk::Widget*(BrowserStore&, const Uuid& tabID)> agentCursor;
inline std::function<Gtk::Widget*(const std::shared_ptr<BrowserTab>& tab)> chromeStoreBanner;
// The screens the root view shows instead of the browser window.
inline Factory simpleMode;
inline Factory onboarding;

// The layout a window shows for the chosen one: the top layout only once a
// top bar is installed, so that a stored "top" never leaves a window without
// its controls.
inline LayoutMode shownLayout(LayoutMode chosen)
{
    return chosen == LayoutMode::top && !topBar ? LayoutMode::sidebar : chosen;
}

}

}
