// The workspace header's private variant: the mask, "Privé" and the
// "Terminer" button that ends the private session and destroys its data.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace vantrel {

class BrowserStore;

class PrivateHeader : public Gtk::Box {
public:
    explicit PrivateHeader(BrowserStore& store);

    Gtk::Button& endButton() { return *m_end; }

private:
    Gtk::Button* m_end { nullptr };
};

}
