/*
 * Renders the complete sidebar view, with its notebook and logbook, to one PNG per colour scheme,
 * and checks only that a file of plausible size came out. The store is filled first with nested
 * tabs, favourites and two messages, and both passes draw that same state with a new view. The
 * output folder follows the same environment variable as the other sidebar pictures, under
 * different file names.
 */
#include "SidebarTestSupport.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "platform/FileSystem.h"
#include "sidebar/SidebarView.h"


#include <cstdlib>

namespace vantrel::test {

TEST_F(SidebarTest, rendersTheWholeSidebarInLightAndDark)
{
    // Both stores write inside the world's temporary folder and are declared before the views,
    // which receive plain pointers to them.
    NotebookStore notebook { { world.folder.path() } };
    LogbookStore logbook { { world.folder.path() } };
    store.setCurrentTabs({});
    auto docs = addTab("Documentation GTK", "https://docs.gtk.org/gtk4/");
    addTab("Widgets et mises en page", "https://docs.gtk.org/gtk4/visual_index.html", docs);
    auto music = addTab("radio france · direct", "https://www.radiofrance.fr/");
    music->isPlayingMedia.set(true);
    auto news = addTab("Le Journal", "https://www.journal.example/");
    news->trackersBlocked.set(7);
    news->adsBlocked.set(5);
    addTab("Nouvel onglet");
    // Selecting this tab makes the one with 7 trackers and 5 ads blocked the active tab in the
    // picture.
    store.select(news);
    store.favorites.set({
        Favorite { Uuid::random(), "Wikipédia", *Url::parse("https://fr.wikipedia.org/") },
        Favorite { Uuid::random(), "GTK", *Url::parse("https://docs.gtk.org/") },
        Favorite { Uuid::random(), "Courrier", *Url::parse("https://mail.example/") },
    });
    // The long duration keeps both messages up through the two passes. The second one also carries
    // an action, so both forms appear.
    store.showToast(Toast { .icon = "star.fill", .title = "Ajouté aux favoris", .subtitle = "Le Journal", .tint = "yellow", .duration = 600 });
    store.showToast(Toast { .icon = "arrow.down.circle", .title = "Téléchargement terminé", .tint = "blue",
        .actionLabel = "Ouvrir", .action = [] {}, .duration = 600 });

    const char* chosen = std::getenv("VANTREL_SIDEBAR_SNAPSHOTS");
    TemporaryFolder scratch;
    std::string folder = chosen ? chosen : scratch.path();
    ensureDirectory(folder);
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        auto* sidebar = Gtk::make_managed<SidebarView>(store, world.settings, false, &notebook, &logbook);
        auto* backdrop = Gtk::make_managed<Gtk::Box>();
        backdrop->add_css_class("vn-backdrop");
        sidebar->set_hexpand(true);
        backdrop->append(*sidebar);
        setColorScheme(*backdrop, scheme);
        setColorScheme(*window, scheme);
        show(*backdrop, 290, 820);
        // Applies the view's deferred updates now; the wait after it leaves time for them to be
        // drawn before the picture is taken.
        sidebar->flush();
        runFor(0.4);
        std::string path = joinPath(folder, isDark(scheme) ? "sidebar-view-dark.png" : "sidebar-view-light.png");
        EXPECT_TRUE(writeWidgetPng(*backdrop, path)) << path;
        EXPECT_GT(readFile(path).value_or("").size(), 1000u);
        // Dropping the child releases the managed backdrop and its view, so the next scheme does
        // not inherit widgets from this one.
        window->unset_child();
        window->hide();
    }
}

}
