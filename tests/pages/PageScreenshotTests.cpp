// Writes a picture of each page in the light and the dark scheme when
// VANTREL_PAGE_SCREENSHOTS names a folder; skipped otherwise.
#include "PagesTestSupport.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "pages/InternalPageView.h"

#include <cstdlib>

namespace vantrel::test {

using PageScreenshots = PagesTest;

TEST_F(PageScreenshots, everyPageInBothSchemes)
{
    const char* target = std::getenv("VANTREL_PAGE_SCREENSHOTS");
    if (!target)
        GTEST_SKIP() << "set VANTREL_PAGE_SCREENSHOTS to a folder";
    clockTime = *parseIso8601("2026-03-02T17:30:00Z");
    settings.userName.set("Léa");
    browser->favorites.set({ Favorite { Uuid::random(), "Wikipédia", makeURL("https://fr.wikipedia.org/") },
        Favorite { Uuid::random(), "<b>Le Monde</b>", makeURL("https://lemonde.fr/") }, Favorite { Uuid::random(), "GitHub", makeURL("https://github.com/") } });
    history->entries.set({ historyEntry("https://fr.wikipedia.org/wiki/Gtk", "GTK — Wikipédia", "2026-03-02T16:40:00Z"),
        historyEntry("https://lemonde.fr/", "<b>Le Monde</b>, actualités", "2026-03-02T09:12:00Z"),
        historyEntry("http://localhost:8000/", "", "2026-03-01T21:05:00Z") });
    notebook->addKeep("Le web est une toile de documents reliés par des liens.", makeURL("https://www.wiki.test/Web"), "Web — Wiki");
    notebook->addKeep("Un passage sans adresse <i>gardé</i> à la main.", std::nullopt, "");
    notebook->addNote();
    bookmarks->setItems({ Bookmark { Uuid::random(), "Documentation GTK", makeURL("https://docs.gtk.org/"), "Travail", "Chrome" },
        Bookmark { Uuid::random(), "Recettes", makeURL("https://cuisine.test/"), "", "Firefox" } });
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article fermé", makeURL("https://news.test/a"), clockTime - std::chrono::minutes(3), { child, child } } });

    for (auto page : { InternalPage::newTab, InternalPage::notebook, InternalPage::history, InternalPage::bookmarks, InternalPage::logbook }) {
        for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
            auto tab = BrowserTab::create({ .internalPage = page });
            tab->store = browser->weakHandle();
            auto* view = makeInternalPageView(*environment, tab);
            ShownWindow shown(*view, 1100, 720);
            setColorScheme(shown.window(), scheme);
            shown.window().add_css_class("vn-backdrop");
            runFor(0.8);
            std::string path = std::string(target) + "/" + std::string(rawValue(page)) + (isDark(scheme) ? "-dark" : "-light") + ".png";
            EXPECT_TRUE(writeWidgetPng(*shown.window().get_child(), path)) << path;
        }
    }
}

}
