// One page of the simple mode's strip: the tab's icon and title on a rounded
// label, highlighted while the tab is the selected one, with a round close
// button while there is more than one page. A click anywhere on the chip
// selects its tab; the close button closes it as the user's close does.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;

class PageChip : public Gtk::Box {
public:
    static constexpr int height = 44;
    static constexpr int closeSize = 26;
    static constexpr double titleSize = 15;
    // The title's widest extent, in characters of the chip's type (about
    // 220 points).
    static constexpr int titleWidthCharacters = 27;
    // The title's widest extent in points.
    static constexpr int titleWidth = 220;

    PageChip(BrowserStore& store, std::shared_ptr<BrowserTab> tab, bool closable);
    ~PageChip() override;

    // "Accueil" for the new-tab page, else the tab's display title.
    static std::string title(const BrowserTab& tab);
    // The symbol drawn without a favicon: a house for the new-tab page, a
    // globe for any other page.
    static const char* fallbackSymbol(const BrowserTab& tab);

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    Gtk::Button& selectButton() { return *m_select; }
    // Null when the chip has no close button.
    Gtk::Button* closeButton() const { return m_close; }
    Gtk::Label& titleLabel() { return *m_title; }

    void select();
    void close();

private:
    void update();

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    bool m_selected { false };
    Gtk::Button* m_select { nullptr };
    Gtk::Box* m_iconSlot { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Button* m_close { nullptr };
    Connections m_connections;
};

// "Nouvelle page": a plain button with a dashed rounded outline.
class NewPageButton : public Gtk::Button {
public:
    static constexpr int height = 44;
    static constexpr double dash = 5;
    static constexpr double gap = 4;
    static constexpr double lineWidth = 1.5;

    explicit NewPageButton(std::function<void()> action);
};

}
