// One kept passage in the library panel's Notebook section: the passage
// beside the warm accent bar (4 lines, 12 while hovered), the site, when it
// was kept and, while hovered, copy and delete. A click anywhere on the card
// opens the passage's page in a new tab. The section's list binds one card
// to one keep after another as it scrolls.
#pragma once

#include "design/VnCard.h"
#include "storage/Records.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

namespace vantrel {

struct PageEnvironment;

class LibraryKeep : public VnCard {
public:
    explicit LibraryKeep(PageEnvironment& environment);
    LibraryKeep(PageEnvironment& environment, const KeepItem& item);

    // Shows `item`, keeping the card's hover as it is.
    void bind(const KeepItem& item);
    const KeepItem& item() const { return m_item; }
    Gtk::Label& textLabel() { return *m_text; }
    Gtk::Label& siteLabel() { return *m_site; }
    Gtk::Widget& hoverButtons() { return *m_hoverButtons; }
    // Made the first time the pointer comes over the card: a list of
    // thousands makes and drops cards as it scrolls and as it is searched.
    Gtk::Button* copyButton() const { return m_copy; }
    Gtk::Button* deleteButton() const { return m_delete; }
    void setHover(bool hover);
    // The passage's lines at rest and under the pointer.
    static constexpr int restingLines = 4;
    static constexpr int hoverLines = 12;
    // More than the narrowest letters fill on one line of the panel.
    static constexpr size_t charactersPerLine = 80;
    void openPage();
    void copyText();
    void deleteKeep();

private:
    // The start of the passage, as much as `lines` lines can show.
    std::string passageExcerpt(int lines) const;

    PageEnvironment& m_environment;
    KeepItem m_item;
    Gtk::Box* m_favicon = nullptr;
    std::optional<std::string> m_faviconHost;
    std::string m_faviconTitle;
    Gtk::Label* m_text = nullptr;
    Gtk::Label* m_site = nullptr;
    Gtk::Label* m_date = nullptr;
    Gtk::Box* m_hoverButtons = nullptr;
    Gtk::Button* m_copy = nullptr;
    Gtk::Button* m_delete = nullptr;
};

}
