/*
 * Draws the sort button and passes its press to the shared organizeTabs hook. Every button reads
 * the same static hooks and listens to the same signal, so a run started from one shows on the
 * others once the signal is emitted.
 */
#include "sidebar/OrganizeButton.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

namespace vantrel {

OrganizeButton::OrganizeButton(BrowserStore& store)
{
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-organize");
    set_valign(Gtk::Align::CENTER);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    m_symbol = Gtk::make_managed<SymbolImage>("wand.and.stars", 9, FontWeight::bold);
    label->append(*m_symbol);
    label->append(*makeLabel(L("Ranger"), uiFontName(FontWeight::medium), 10.5));
    set_child(*label);
    std::string help = L("Les Narvés rangent vos onglets en fils");
    setTooltip(*this, help);
    setAccessibleName(*this, help);
    PressableStyle::apply(*this);
    signal_clicked().connect([this, &store] {
        organize(store);
        // Reads the busy state right after the press, without waiting for the signal.
        update();
    });
    m_connections += organizingChanged().connect([this] { update(); });
    update();
}

sigc::signal<void()>& OrganizeButton::organizingChanged()
{
    // One signal for the whole program, created at the first call, so buttons and organiser can
    // connect in either order.
    static sigc::signal<void()> signal;
    return signal;
}

void OrganizeButton::organize(BrowserStore& store)
{
    // Calling an empty std::function throws, hence the test first.
    if (organizeTabs) {
        organizeTabs(store);
        return;
    }
    // The agents install the organising at start.
    g_warning("The tab organiser is not installed.");
}

void OrganizeButton::update()
{
    // Without an installed isOrganizing the button counts as idle.
    bool busy = isOrganizing && isOrganizing();
    m_symbol->setSymbolName(busy ? "hourglass" : "wand.and.stars");
}

}
