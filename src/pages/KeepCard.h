// One kept passage on the Notebook page: the passage beside the warm accent
// bar, the user's note, the link to its page, when it was kept, and on hover
// copy and delete. Editing the note changes only the note of the stored keep.
// The page's list shows one card for one keep after another as it scrolls:
// bind() points the card at the keep it shows now, and the store stays the
// only keeper of the note.
#pragma once

#include "design/GlassCard.h"
#include "storage/Records.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <functional>

namespace vantrel {

struct PageEnvironment;

class KeepCard : public GlassCard {
public:
    // The most of a passage the card shows until asked for all of it: its
    // beginning, on a few lines at most, its line breaks as spaces.
    static constexpr size_t excerptCharacters = 600;
    static constexpr int excerptLines = 6;

    // A card that shows no keep until bound.
    explicit KeepCard(PageEnvironment& environment);
    KeepCard(PageEnvironment& environment, const KeepItem& item);

    // Shows `item`, its whole passage or its beginning.
    void bind(const KeepItem& item, bool showsWholeText);

    const Uuid& keepID() const { return m_item.id; }
    Gtk::Label& textLabel() { return *m_text; }
    Gtk::TextView& noteField() { return *m_note; }
    // The link to the keep's page: only for a keep with an address.
    Gtk::Button* linkButton();
    // "Afficher tout": only on a card whose passage is longer than it shows.
    Gtk::Button* moreButton();
    Gtk::Label& notePlaceholder() { return *m_notePlaceholder; }
    // Shows the whole passage in place of its beginning, or back.
    void setShowsWholeText(bool shows);
    bool showsWholeText() const { return m_showsWholeText; }
    // Told of the keep and the new state when the person asks for the whole
    // passage or back, so that the card shows it again when bound anew.
    std::function<void(const Uuid&, bool)> wholeTextChanged;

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
    Gtk::Label* m_linkTitle = nullptr;
    Gtk::Button* m_more = nullptr;
    Gtk::TextView* m_wholeText = nullptr;
    Gtk::Label* m_notePlaceholder = nullptr;
    Gtk::Label* m_date = nullptr;
    bool m_showsWholeText = false;
    Gtk::Widget* m_hoverButtons = nullptr;
    bool m_loading = false;
};

}
