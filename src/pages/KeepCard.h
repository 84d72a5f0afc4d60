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
    KeepCard(PageEnvironment& environment, const KeepItem& item);

    const Uuid& keepID() const { return m_item.id; }
    Gtk::Label& textLabel() { return *m_text; }
    Gtk::TextView& noteField() { return *m_note; }
    Gtk::Button* linkButton() { return m_link; }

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
    Gtk::Widget* m_hoverButtons = nullptr;
    bool m_loading = false;
};

}
