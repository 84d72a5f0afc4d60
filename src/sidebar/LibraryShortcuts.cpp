/*
 * Lays two library chips side by side and feeds them from the stores. Changes in the notebook, the
 * logbook or the open library section each run update(), which refreshes both chips together. A
 * click only asks the browser store to toggle the section; the chip turns selected when the
 * store's signal comes back.
 */
#include "sidebar/LibraryShortcuts.h"

#include "browser/BrowserStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "sidebar/LibraryChip.h"

namespace vantrel {

LibraryShortcuts::LibraryShortcuts(BrowserStore& store, NotebookStore& notebook, LogbookStore& logbook)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6)
    , m_store(store)
    , m_notebook(notebook)
    , m_logbook(logbook)
{
    add_css_class("vn-library-shortcuts");
    set_homogeneous(true);
    auto open = [&store](LibrarySection section) {
        // The section is copied into the returned action, as the parameter is gone by the time of
        // a click; the store is held by reference.
        return [&store, section] { store.perform(Animation::spring(0.45, 0.84), [&] { store.toggleLibrary(section); }); };
    };
    m_notebookChip = Gtk::make_managed<LibraryChip>(LibrarySection::notebook, 0, false, open(LibrarySection::notebook));
    append(*m_notebookChip);
    m_logbookChip = Gtk::make_managed<LibraryChip>(LibrarySection::logbook, 0, false, open(LibrarySection::logbook));
    append(*m_logbookChip);

    m_connections += notebook.keeps.changed().connect([this] { update(); });
    m_connections += notebook.notes.changed().connect([this] { update(); });
    m_connections += logbook.entries.changed().connect([this] { update(); });
    m_connections += store.library.changed().connect([this] { update(); });
    update();
}

LibraryShortcuts::~LibraryShortcuts()
{
    m_connections.clear();
}

void LibraryShortcuts::update()
{
    // Empty while no section is shown, and then equal to neither section, so both chips are
    // unselected.
    auto shown = m_store.library.get();
    // Keeps and notes share one badge: 3 keeps and 4 notes show 7.
    m_notebookChip->update(static_cast<int64_t>(m_notebook.keeps.get().size() + m_notebook.notes.get().size()),
        shown == LibrarySection::notebook);
    m_logbookChip->update(static_cast<int64_t>(m_logbook.entries.get().size()), shown == LibrarySection::logbook);
}

}
