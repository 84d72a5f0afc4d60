#include "shell/ViewInstallation.h"

#include "pages/InternalPageView.h"
#include "pages/LibraryPanel.h"
#include "pages/PageEnvironment.h"
#include "pages/PagesStylesheet.h"
#include "shell/BrowserWindow.h"
#include "shell/CommandActions.h"
#include "shell/DragWatcher.h"
#include "shell/WindowSlots.h"
#include "sidebar/FooterItem.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarView.h"
#include "tv/TVArtworkLoader.h"
#include "tv/TVManager.h"

namespace vantrel {

void installSubsystemViews()
{
    installPagesStylesheet();
    WindowSlots::internalPage = [](InternalPage, const std::shared_ptr<BrowserTab>& tab) { return makeInternalPageView(tab); };
    WindowSlots::libraryPanel = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* {
        return Gtk::make_managed<LibraryPanel>(PageEnvironment::shared());
    };
    WindowSlots::sidebar = [](BrowserStore& browser, SettingsStore& settings, bool floating) -> Gtk::Widget* {
        auto* sidebar = Gtk::make_managed<SidebarView>(browser, settings, floating);
        if (WindowSlots::extensionBar) {
            if (auto* bar = WindowSlots::extensionBar(browser, settings))
                sidebar->setExtensionBar(*bar);
        }
        return sidebar;
    };

    // The sidebar keeps its own drag state; the window's split drop follows it.
    auto& sidebarDrag = SidebarDragState::shared();
    sidebarDrag.draggingTab.changed().connect([&sidebarDrag] {
        DragWatcher::shared().draggingTab.set(sidebarDrag.draggingTab.get());
    });

    installTVEntryPoints(TVManager::shared());
    // Channels find their logos and previews (files, cache, network).
    TVArtworkLoader::install();
}

void installTVEntryPoints(TVManager& manager)
{
    // "Vantrel Cinéma" from the menu, its shortcut and the sidebar footer;
    // leaving it gives the focus back to a browser window.
    CommandActions::setHandler("cinema", [&manager](BrowserStore&) { manager.open(); });
    FooterHooks::openTV = [&manager] { manager.open(); };
    TVManager::setBrowserWindowFilter([](Gtk::Window& window) { return dynamic_cast<BrowserWindow*>(&window) != nullptr; });
}

}
