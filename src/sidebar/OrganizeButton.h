// "Ranger": asks the agents to sort the current space's tabs into themed
// threads. The agents install the organiser when they arrive; until then the
// button says plainly that sorting is not available yet.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/button.h>
#include <sigc++/signal.h>

#include <functional>

namespace vantrel {

class BrowserStore;
class SymbolImage;

class OrganizeButton : public Gtk::Button {
public:
    explicit OrganizeButton(BrowserStore& store);

    // The agents' organiser (it ignores a press while it is busy) and
    // whether it is busy now; both empty until the agents are built.
    static inline std::function<void(BrowserStore&)> organizeTabs;
    static inline std::function<bool()> isOrganizing;
    // Emitted by the organiser when it starts or ends, so every button
    // shows its state.
    static sigc::signal<void()>& organizingChanged();

    // What a press does: the organiser, or the toast that says it is not
    // there yet.
    static void organize(BrowserStore& store);

    // Shows the hourglass while the organiser is busy.
    void update();

private:
    SymbolImage* m_symbol { nullptr };
    Connections m_connections;
};

}
