// One kept passage on the Notebook page: the passage beside the warm accent
// bar, the user's note, the link to its page, when it was kept, and on hover
// copy and delete. Editing the note changes only the note of the stored keep.
#pragma once

#include "design/GlassCard.h"
#include "storage/Records.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

namespace vantrel {

struct PageEnvironment;

class KeepCard : public GlassCard {
public:
    // The most of a passage the card shows until asked for all of it: its
    // beginning, on a few lines at most, its line breaks as spaces.
    static constexpr size_t excerptCharacters = 600;
    static constexpr int excerptLines = 6;

    KeepCard(PageEnvironment& environment, const KeepItem& item);

    const Uuid& keepID() const { return m_item.id; }
    Gtk::Label& textLabel() { return *m_text; }
    Gtk::TextView& noteField() { return *m_note; }
    Gtk::Button* linkButton() { return m_link; }
    // "Afficher tout": only on a card whose passage is longer than it shows.
    Gtk::Button* moreButton() { return m_more; }
    Gtk::Label& notePlaceholder() { return *m_notePlaceholder; }
    // Shows the whole passage in place of its beginning, or back.
    void setShowsWholeText(bool shows);

    void openPage();
    void copyText();
    void deleteKeep();
    // Hands a new note to the store: the stored keep keeps every other
    // field as it stands there now.
    void noteEdited(const std::string& note);

private:
    void setHover(bool hover);

    PageEnvironment& m_environment;
    KeepItem m_item;
    Gtk::Label* m_text = nullptr;
    Gtk::TextView* m_note = nullptr;
    Gtk::Button* m_link = nullptr;
    Gtk::Button* m_more = nullptr;
    Gtk::TextView* m_wholeText = nullptr;
    Gtk::Label* m_notePlaceholder = nullptr;
    bool m_showsWholeText = false;
    Gtk::Widget* m_hoverButtons = nullptr;
    bool m_loading = false;
};

}
