// The two library chips of the sidebar: the Notebook (keeps and notes) and
// the Logbook (entries), each opening the library panel on its section.
// Follows the two stores and the open panel.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>

namespace vantrel {

class BrowserStore;
class LibraryChip;
class LogbookStore;
class NotebookStore;

class LibraryShortcuts : public Gtk::Box {
public:
    LibraryShortcuts(BrowserStore& store, NotebookStore& notebook, LogbookStore& logbook);
    ~LibraryShortcuts() override;

    LibraryChip& notebookChip() { return *m_notebookChip; }
    LibraryChip& logbookChip() { return *m_logbookChip; }

private:
    void update();

    BrowserStore& m_store;
    NotebookStore& m_notebook;
    LogbookStore& m_logbook;
    LibraryChip* m_notebookChip { nullptr };
    LibraryChip* m_logbookChip { nullptr };
    Connections m_connections;
};

}
