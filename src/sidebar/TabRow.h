// The row of one tab in the sidebar's tree: its icon, title and marks; a
// click or Return or Space selects it, its buttons expand, mute and close it
// (Delete too), a secondary click, Shift+F10 or the Menu key opens its menu,
// and it is both a drag source and a drop target for nesting tabs. It follows
// its own tab's observed fields, so a change of one tab redraws one row.
#pragma once

#include "browser/InternalPage.h"
#include "design/ChromeSurface.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class FaviconView;
class SymbolImage;

class TabRow : public ChromeSurface {
public:
    static constexpr double height = 36;
    static constexpr double indentStep = 14;

    TabRow(BrowserStore& store, std::shared_ptr<BrowserTab> tab, int depth);
    ~TabRow() override;

    // Leading padding of the content, and where the guide line of a nested
    // row stands.
    static double leadingPadding(int depth) { return depth * indentStep + 6; }
    static double guideOffset(int depth) { return depth * indentStep - 4; }

    // Which audio mark a tab shows, tested in this order.
    enum class AudioMark { none, focus, muted, playing };
    static AudioMark audioMark(const BrowserTab& tab);
    // The symbol of an internal page's icon.
    static std::string internalPageSymbol(InternalPage page);

    // A text dropped on the row: a tab id nests that tab under this one.
    // Returns whether the tree changed.
    bool acceptDrop(const std::string& text);

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    int depth() const { return m_depth; }
    bool selected() const { return m_selected; }
    bool hover() const { return m_hover; }
    bool dropTarget() const { return m_dropTarget; }
    // How often the row redrew its content, and how many rows were built in
    // the process (the tree reuses rows).
    int updates() const { return m_updates; }
    static int rowsBuilt();

    // The row's parts, for tests and the window's wiring.
    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Button& closeButton() { return *m_close; }
    Gtk::Button* muteButton() const;
    Gtk::Button& disclosureButton() { return *m_disclosure; }
    void setHover(bool hover);
    void activate();
    Gtk::PopoverMenu* openContextMenu();

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    void update();
    void updateSelection();
    void setDropTarget(bool target);
    void updateLevel();
    void showCloseButton(bool shown);
    bool keyPressed(guint key, Gdk::ModifierType modifiers);

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    int m_depth;
    bool m_selected { false };
    bool m_secondary { false };
    bool m_hover { false };
    bool m_dropTarget { false };
    int m_updates { 0 };

    Gtk::Box* m_content { nullptr };
    Gtk::Button* m_disclosure { nullptr };
    SymbolImage* m_chevron { nullptr };
    Gtk::Box* m_blank { nullptr };
    Gtk::Box* m_iconBox { nullptr };
    FaviconView* m_favicon { nullptr };
    SymbolImage* m_pageSymbol { nullptr };
    Gtk::Label* m_title { nullptr };
    SymbolImage* m_ghost { nullptr };
    SymbolImage* m_waveform { nullptr };
    Gtk::Button* m_unmute { nullptr };
    Gtk::Button* m_mute { nullptr };
    SymbolImage* m_split { nullptr };
    Gtk::Button* m_close { nullptr };
    Gtk::PopoverMenu* m_menu { nullptr };
    Connections m_connections;
};

}
