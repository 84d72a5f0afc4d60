// The "Nouvel onglet" row at the top of the tab list: a click opens the
// command bar for a new tab; under the pointer a shortcut hint and a folder
// button fade in; its menu makes an empty tab, a folder or a ghost tab.
// The row's button and the folder button are siblings laid over each other,
// never one inside the other, so each takes its own clicks.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>

#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeSurface;
class SymbolImage;

class NewTabRow : public Gtk::Overlay {
public:
    enum class Ghost { no, yes };

    explicit NewTabRow(BrowserStore& store);
    ~NewTabRow() override;

    // An empty tab (private in private mode), first in the current context
    // and selected.
    static std::shared_ptr<BrowserTab> newEmptyTab(BrowserStore& store, Ghost ghost);
    // An empty folder, first in the current context, not selected.
    static std::shared_ptr<BrowserTab> newFolder(BrowserStore& store);

    bool hover() const { return m_hover; }
    void setHover(bool hover);
    // The row's own button: it opens the command bar.
    Gtk::Button& rowButton() { return *m_row; }
    Gtk::Button& folderButton() { return *m_folder; }
    // The menu of an empty tab, a folder and a ghost tab, opened under the
    // row (right click, Shift+F10, the Menu key).
    Gtk::PopoverMenu* openContextMenu();
    // The menu while it exists (opened once at least).
    Gtk::PopoverMenu* contextMenu() const { return m_menu; }

private:
    BrowserStore& m_store;
    bool m_hover { false };
    ChromeSurface* m_surface { nullptr };
    SymbolImage* m_plus { nullptr };
    Gtk::Widget* m_hint { nullptr };
    Gtk::Button* m_row { nullptr };
    // Holds the folder button's place inside the row's button.
    Gtk::Widget* m_folderSlot { nullptr };
    Gtk::Button* m_folder { nullptr };
    Gtk::PopoverMenu* m_menu { nullptr };
};

}
