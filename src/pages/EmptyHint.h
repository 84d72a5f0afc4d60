// The one-line empty state of the library pages: a symbol and a short text
// in the secondary colour, at the leading edge of the full width.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace vantrel {

class EmptyHint : public Gtk::Box {
public:
    // The text is French and looked up for translation.
    EmptyHint(const std::string& icon, const std::string& text);

    Gtk::Label& label() { return *m_label; }

private:
    Gtk::Label* m_label = nullptr;
};

}
