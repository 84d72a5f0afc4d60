// The drop zone that removes a favourite: present only while a favourite is
// dragged from the grid, red with a filled bin while one hovers over it.
// Follows SidebarDragState.draggingFavorite.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace vantrel {

class BrowserStore;
class SidebarDragState;
class SymbolImage;

class FavoriteTrashZone : public Gtk::Revealer {
public:
    FavoriteTrashZone(BrowserStore& store, SidebarDragState& drags);
    ~FavoriteTrashZone() override;

    // A favourite id dropped here removes that favourite; anything else is
    // refused. Returns whether a favourite was removed.
    bool acceptDrop(const std::string& text);

    bool shown() const { return get_reveal_child(); }
    bool targeted() const { return m_targeted; }
    void setTargeted(bool targeted);

private:
    void update();

    BrowserStore& m_store;
    SidebarDragState& m_drags;
    bool m_targeted { false };
    Gtk::Box* m_zone { nullptr };
    SymbolImage* m_bin { nullptr };
    Gtk::Label* m_text { nullptr };
    Connections m_connections;
};

}
