// The "Bibliothèque" side panel of the browser window: a header with "Ouvrir
// en grand" and "Fermer", the section switch, one search field and the
// shown section (Notebook, Logbook, history or bookmarks). It owns only what
// it shows: the section, and the search text, emptied on every change of
// section. It follows BrowserStore::library to a section, never to none
// (the window removes the panel then), and writes lastLibrary; the switch
// never writes library.
#pragma once

#include "browser/LibrarySection.h"
#include "design/VnPanel.h"
#include "platform/Connections.h"
#include "platform/Observable.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeIconButton;
class VnSearchField;
class VnSegmented;
struct PageEnvironment;

// "Ouvrir en grand": selects the first tab showing the section's page among
// the current tabs, depth first, or makes one first among them (private in
// private mode), selects it and saves the session. Returns that tab.
std::shared_ptr<BrowserTab> openLibraryPage(BrowserStore& browser, LibrarySection section);

class LibraryPanel : public VnPanel {
public:
    explicit LibraryPanel(PageEnvironment& environment);
    ~LibraryPanel() override;

    LibrarySection section() const { return m_shown; }
    // Shows another section, as the section switch does.
    void showSection(LibrarySection section);
    const std::string& query() const { return m_queryText; }
    void setQuery(const std::string& query) { m_query.set(query); }

    void openInFullPage();
    void close();

    VnSegmented& sectionSwitch() { return *m_switch; }
    VnSearchField& searchField() { return *m_search; }
    ChromeIconButton& fullPageButton() { return *m_fullPage; }
    ChromeIconButton& closeButton() { return *m_close; }
    // The view of the shown section (a LibraryNotebook or a LibraryListSection).
    Gtk::Widget* sectionView() const { return m_sectionView; }
    // Whether the shown section has built all it lists (it fills after its
    // first frame).
    bool sectionFilled() const;

    static std::string searchPrompt(LibrarySection section);

private:
    void sectionChanged();
    void queryChanged();
    void libraryChanged();
    bool arrive(Gtk::Widget* view);
    Gtk::Widget* makeSectionView(LibrarySection section);

    PageEnvironment& m_environment;
    Observable<std::string> m_section;
    Observable<std::string> m_query;
    LibrarySection m_shown { LibrarySection::notebook };
    std::string m_queryText;
    VnSegmented* m_switch = nullptr;
    VnSearchField* m_search = nullptr;
    ChromeIconButton* m_fullPage = nullptr;
    ChromeIconButton* m_close = nullptr;
    Gtk::Stack* m_stack = nullptr;
    Gtk::Widget* m_sectionView = nullptr;
    // What the stack holds for the section: its scroller.
    Gtk::Widget* m_sectionPage = nullptr;
    Gtk::Widget* m_leaving = nullptr;
    int m_generation = 0;
    Connections m_connections;
};

}
