// One top-level tab in the top bar: its icon and title, a badge whose menu
// reaches every sub-tab, a close button on hover or selection, the tab's
// context menu, and a drag and drop that nests one tab under another.
// Reads its BrowserTab and the store; changes them only through the store.
#pragma once

#include "platform/Connections.h"
#include "platform/Uuid.h"
#include "sidebar/AttachedPopover.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Label;
class MenuButton;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class FaviconView;
class SymbolImage;

class TopTabChip : public Gtk::Box {
public:
    static constexpr int titleWidth = 150;
    static constexpr int height = 28;

    TopTabChip(BrowserStore& store, std::shared_ptr<BrowserTab> tab);
    ~TopTabChip() override;

    // Selected for its own tab or one of its direct children.
    static bool isSelected(const BrowserTab& tab, const std::optional<Uuid>& selectedID);

    struct MenuEntry {
        std::string label;
        Uuid id;
    };
    // The badge's menu: the tab itself, then every descendant depth first,
    // marked "↳ ". Labels are the titles as shown (not yet escaped).
    static std::vector<MenuEntry> menuEntries(const BrowserTab& tab);
    // A title as a menu label: "_" is doubled so that it is no mnemonic.
    static std::string menuLabel(const std::string& text);

    // A dropped text on the chip of `target`: nests the tab it names under
    // `target`. True only when a tab really moved.
    static bool drop(BrowserStore& store, const std::shared_ptr<BrowserTab>& target, const std::string& text);

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    bool selected() const { return m_selected; }
    bool hover() const { return m_hover; }
    Gtk::Label& title() { return *m_title; }
    // Null without children.
    Gtk::MenuButton* badge() const { return m_badge; }
    Gtk::Button& closeButton() { return *m_close; }
    bool closeShown() const;
    Gtk::PopoverMenu* openContextMenu();

private:
    void update();
    bool keyPressed(guint key, Gdk::ModifierType modifiers);
    void setHover(bool hover);
    void rebuildBadge();

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    Gtk::Box* m_iconBox { nullptr };
    FaviconView* m_favicon { nullptr };
    SymbolImage* m_pageSymbol { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Box* m_badgeSlot { nullptr };
    Gtk::MenuButton* m_badge { nullptr };
    Gtk::Button* m_close { nullptr };
    Gtk::PopoverMenu* m_menu { nullptr };
    bool m_selected { false };
    bool m_hover { false };
    Connections m_connections;
};

}
