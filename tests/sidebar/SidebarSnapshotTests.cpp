/*
 * Renders the assembled sidebar to one PNG per colour scheme and checks that a file of plausible
 * size was written; the pictures are not compared with a reference. The fixture's populate() fills
 * the store once, and both passes then build a fresh sidebar over that same state. The images go
 * to the folder named by VANTREL_SIDEBAR_SNAPSHOTS when it is set, otherwise to a temporary one.
 */
#include "SidebarTestSupport.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "sidebar/SidebarPartOne.h"

#include <gtkmm/box.h>

#include <cstdlib>

namespace vantrel::test {

class SidebarSnapshotTest : public SidebarTest {
protected:
    // A few spaces, a tree three levels deep with every mark, favourites.
    void populate()
    {
        auto perso = store.workspaces.get().front();
        store.createWorkspace("Code", "ill-code");
        store.createWorkspace("Musique", "ill-musique");
        // addTab() works on the current space, so the first one is made current before its tabs
        // are emptied and filled.
        store.switchToWorkspace(perso->id);
        store.setCurrentTabs({});
        auto docs = addTab("Documentation GTK", "https://docs.gtk.org/gtk4/");
        auto widgets = addTab("Widgets et mises en page", "https://docs.gtk.org/gtk4/visual_index.html", docs);
        addTab("GtkListView", "https://docs.gtk.org/gtk4/class.ListView.html", widgets);
        auto music = addTab("radio france · direct", "https://www.radiofrance.fr/");
        music->isPlayingMedia.set(true);
        auto muted = addTab("Vidéo muette", "https://video.example/");
        muted->isMuted.set(true);
        addTab("Nouvel onglet");
        // addTab() has no parameter for the ghost flag, so this tab is built by hand and needs the
        // same two steps: the weak handle to the store, and being appended to the current list.
        auto ghost = BrowserTab::create({ .url = Url::parse("https://banque.example/"), .title = "Banque (fantôme)", .isGhost = true });
        ghost->store = store.weakHandle();
        auto tabs = store.currentTabs();
        tabs.push_back(ghost);
        store.setCurrentTabs(tabs);
        auto sleeping = addTab("Article suspendu", "https://journal.example/");
        sleeping->isSuspended.set(true);
        store.select(widgets);
        store.favorites.set({
            Favorite { Uuid::random(), "Wikipédia", *Url::parse("https://fr.wikipedia.org/") },
            Favorite { Uuid::random(), "GTK", *Url::parse("https://docs.gtk.org/") },
            Favorite { Uuid::random(), "météo", *Url::parse("https://meteo.example/") },
            Favorite { Uuid::random(), "Courrier", *Url::parse("https://mail.example/") },
            Favorite { Uuid::random(), "Agenda", *Url::parse("https://agenda.example/") },
        });
        world.settings.threadMode.set(true);
    }
};

TEST_F(SidebarSnapshotTest, rendersTheAssembledSidebarInLightAndDark)
{
    populate();
    const char* chosen = std::getenv("VANTREL_SIDEBAR_SNAPSHOTS");
    TemporaryFolder scratch;
    // getenv() gives null for an unset variable, which must not reach std::string, hence the test.
    // A variable that is set but empty is still used as it is.
    std::string folder = chosen ? chosen : scratch.path();
    ensureDirectory(folder);
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        auto* sidebar = Gtk::make_managed<SidebarPartOne>(store, world.settings);
        auto* overlay = Gtk::make_managed<Gtk::Box>();
        overlay->add_css_class("vn-backdrop");
        sidebar->set_hexpand(true);
        overlay->append(*sidebar);
        setColorScheme(*overlay, scheme);
        // The window gets the scheme as well as the backdrop, and both get it before anything is
        // shown.
        setColorScheme(*window, scheme);
        show(*overlay, 290, 760);
        sidebar->flush();
        // Another frame after the deferred rebuilds.
        runFor(0.4);
        std::string path = joinPath(folder, isDark(scheme) ? "sidebar-dark.png" : "sidebar-light.png");
        EXPECT_TRUE(writeWidgetPng(*overlay, path)) << path;
        // A file that cannot be read counts as empty, so it fails here with size 0 instead of
        // throwing.
        EXPECT_GT(readFile(path).value_or("").size(), 1000u);
        // The widgets are managed, so the window's child goes away here together with the sidebar
        // inside it. The next pass starts from an empty, hidden window.
        window->unset_child();
        window->hide();
    }
}

}
