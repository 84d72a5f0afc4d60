// Writes a picture of each page in the light and the dark scheme when
// VANTREL_PAGE_SCREENSHOTS names a folder; skipped otherwise.
#include "PagesTestSupport.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "agents/AgentHooks.h"
#include "pages/InternalPageView.h"
#include "pages/LibraryPanel.h"

#include <cstdlib>

namespace vantrel::test {

using PageScreenshots = PagesTest;

// Fills the stores once, then writes ten pictures: five pages, each in two schemes.
TEST_F(PageScreenshots, everyPageInBothSchemes)
{
    // The variable is read before anything is set up, so a normal test run skips at once and
    // writes no files.
    const char* target = std::getenv("VANTREL_PAGE_SCREENSHOTS");
    if (!target)
        GTEST_SKIP() << "set VANTREL_PAGE_SCREENSHOTS to a folder";
    // A fixed clock keeps the greeting and the relative times the same in each run. 17:30 UTC is
    // 18:30 in Paris, which gives the evening greeting.
    clockTime = *parseIso8601("2026-03-02T17:30:00Z");
    settings.userName.set("Léa");
    // One title contains markup, so a page that parsed it instead of showing it as plain text
    // would stand out in the picture.
    browser->favorites.set({ Favorite { Uuid::random(), "Wikipédia", makeURL("https://fr.wikipedia.org/") },
        Favorite { Uuid::random(), "<b>Le Monde</b>", makeURL("https://lemonde.fr/") }, Favorite { Uuid::random(), "GitHub", makeURL("https://github.com/") } });
    // The last visit has an empty title and falls on the day before, so the picture includes a row
    // without a title and a second day.
    history->entries.set({ historyEntry("https://fr.wikipedia.org/wiki/Gtk", "GTK — Wikipédia", "2026-03-02T16:40:00Z"),
        historyEntry("https://lemonde.fr/", "<b>Le Monde</b>, actualités", "2026-03-02T09:12:00Z"),
        historyEntry("http://localhost:8000/", "", "2026-03-01T21:05:00Z") });
    notebook->addKeep("Le web est une toile de documents reliés par des liens.", makeURL("https://www.wiki.test/Web"), "Web — Wiki");
    // A keep without an address or a site title, beside one that has both.
    notebook->addKeep("Un passage sans adresse <i>gardé</i> à la main.", std::nullopt, "");
    notebook->addNote();
    bookmarks->setItems({ Bookmark { Uuid::random(), "Documentation GTK", makeURL("https://docs.gtk.org/"), "Travail", "Chrome" },
        Bookmark { Uuid::random(), "Recettes", makeURL("https://cuisine.test/"), "", "Firefox" } });
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    // The same child is listed twice, which is enough to show a closed tab with two sub-tabs.
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article fermé", makeURL("https://news.test/a"), clockTime - std::chrono::minutes(3), { child, child } } });

    for (auto page : { InternalPage::newTab, InternalPage::notebook, InternalPage::history, InternalPage::bookmarks, InternalPage::logbook }) {
        for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
            // A new tab, view and window for each picture, so nothing carries over from one scheme
            // to the next. The tab gets its store handle but is not inserted into the browser.
            auto tab = BrowserTab::create({ .internalPage = page });
            tab->store = browser->weakHandle();
            auto* view = makeInternalPageView(*environment, tab);
            ShownPageWindow shown(*view, 1100, 720);
            // The scheme is set on the window, so it has to exist first; the page is already
            // inside it.
            setColorScheme(shown.window(), scheme);
            shown.window().add_css_class("vn-backdrop");
            // Runs the main loop long enough for the page to be laid out and drawn in the new
            // scheme before it is captured.
            runFor(0.8);
            std::string path = std::string(target) + "/" + std::string(rawValue(page)) + (isDark(scheme) ? "-dark" : "-light") + ".png";
            // The window's child is captured, so the title bar is not part of the picture. A
            // failed write is reported with its path and the loop goes on to the next picture.
            EXPECT_TRUE(writeWidgetPng(*shown.window().get_child(), path)) << path;
        }
    }
}

// Writes each library section as a narrow panel, then the thread page at full width, both in the
// two schemes.
TEST_F(PageScreenshots, libraryPanelSectionsAndThreadPageInBothSchemes)
{
    const char* target = std::getenv("VANTREL_PAGE_SCREENSHOTS");
    if (!target)
        GTEST_SKIP() << "set VANTREL_PAGE_SCREENSHOTS to a folder";
    clockTime = *parseIso8601("2026-03-02T17:30:00Z");
    history->entries.set({ historyEntry("https://fr.wikipedia.org/wiki/Gtk", "GTK — Wikipédia", "2026-03-02T16:40:00Z"),
        historyEntry("https://www.lemonde.fr/", "<b>Le Monde</b>, actualités", "2026-03-02T09:12:00Z"),
        historyEntry("http://localhost:8000/", "", "2026-03-01T21:05:00Z") });
    notebook->addKeep("Le web est une toile de documents reliés par des liens.", makeURL("https://www.wiki.test/Web"), "Web — Wiki");
    // addNote returns the new note and this is a copy, so the title and body reach the notebook
    // only through updateNote.
    PersonalNote note = notebook->addNote();
    note.title = "Idées de voyage";
    note.body = "Lisbonne au printemps, puis Porto.";
    notebook->updateNote(note);
    // A second note left blank, to show how an untitled one looks in the list.
    notebook->addNote();
    bookmarks->setItems({ Bookmark { Uuid::random(), "Documentation GTK", makeURL("https://docs.gtk.org/"), "Travail", "Chrome" },
        Bookmark { Uuid::random(), "Recettes", makeURL("https://cuisine.test/"), "", "Firefox" } });
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    // The two closing times, 3 minutes and 26 hours ago, give one recent entry and one from the
    // day before.
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article fermé", makeURL("https://news.test/a"), clockTime - std::chrono::minutes(3), { child, child } },
        LogbookEntry { Uuid::random(), "Recette de crêpes", makeURL("https://www.food.test/"), clockTime - std::chrono::hours(26), {} } });

    for (auto section : allLibrarySections) {
        for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
            // The panel shows the section held by the browser, so it is set before the panel is
            // made.
            browser->library.set(section);
            auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
            ShownPageWindow shown(*panel, 356, 720);
            setColorScheme(shown.window(), scheme);
            shown.window().add_css_class("vn-backdrop");
            runFor(0.8);
            std::string path = std::string(target) + "/panel-" + std::string(rawValue(section)) + (isDark(scheme) ? "-dark" : "-light") + ".png";
            EXPECT_TRUE(writeWidgetPng(*shown.window().get_child(), path)) << path;
        }
    }

    settings.aiEnabled.set(true);
    // The hook is replaced by one that does nothing, so opening the thread page keeps the answer
    // set below and starts no synthesis.
    AgentHooks::threadSynthesis = [](const std::shared_ptr<BrowserTab>&, BrowserStore&) {};
    auto thread = BrowserTab::create({ .title = std::string("Vélos pliants pour la ville"), .internalPage = InternalPage::thread });
    thread->store = browser->weakHandle();
    // The answer holds a list, bold, italic, code and a link, so the picture shows how each kind
    // of formatting is drawn.
    thread->threadAnswer.set("- **Poids** : les modèles *légers* pèsent moins de 10 kg.\n- Le `pliage` prend 10 s.\n"
                             "Conclusion : voir [le comparatif](https://velo.test/comparatif).");
    for (auto [url, title] : { std::pair { "https://www.velo.test/comparatif", "Comparatif des vélos pliants 2026" },
             std::pair { "https://shop.cycles.test/", "Boutique Cycles" }, std::pair { "https://forum.test/t/42", "Forum : votre avis sur le pliage ?" } }) {
        auto child = BrowserTab::create({ .url = makeURL(url), .title = std::string(title) });
        // The children are changed through modify, which works on the list in place and adds one
        // source tab per turn.
        thread->children.modify([&](auto& children) { children.push_back(child); });
    }
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        // Both views are made for the same thread tab, since its answer and children do not change
        // between the schemes.
        auto* view = makeInternalPageView(*environment, thread);
        ShownPageWindow shown(*view, 1100, 720);
        setColorScheme(shown.window(), scheme);
        shown.window().add_css_class("vn-backdrop");
        runFor(0.8);
        std::string path = std::string(target) + "/thread" + (isDark(scheme) ? "-dark" : "-light") + ".png";
        EXPECT_TRUE(writeWidgetPng(*shown.window().get_child(), path)) << path;
    }
    // The hook is static and would stay in force for later tests, so it is cleared here.
    AgentHooks::threadSynthesis = nullptr;
}

}
