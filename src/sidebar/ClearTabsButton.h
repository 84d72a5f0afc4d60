// The small "Effacer" button of the tools row: closes every top-level tab of
// the current context (their pages go to the Logbook) and leaves one new
// tab. Offered only while the context holds at least two tabs.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/button.h>

namespace vantrel {

class BrowserStore;

class ClearTabsButton : public Gtk::Button {
public:
    explicit ClearTabsButton(BrowserStore& store);
    ~ClearTabsButton() override;

private:
    void update();

    BrowserStore& m_store;
    Connections m_connections;
};

}
