/*
 * Leaves the closing of tabs to the store and ties its own visibility to the number of current
 * tabs. Store changes and the private mode switch both lead to update(), which counts afresh, so
 * no count is kept here that could go stale.
 */
#include "sidebar/ClearTabsButton.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

namespace vantrel {

ClearTabsButton::ClearTabsButton(BrowserStore& store)
    : m_store(store)
{
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-clear-tabs");
    set_valign(Gtk::Align::CENTER);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    label->append(*Gtk::make_managed<SymbolImage>("arrow.down", 8.5, FontWeight::bold));
    label->append(*makeLabel(L("Effacer"), uiFontName(FontWeight::medium), 10.5));
    set_child(*label);
    std::string help = L("Fermer les onglets de cet espace (ils restent dans le Logbook)");
    setTooltip(*this, help);
    // The visible label is a single word; the name read aloud tells the whole effect, as the
    // tooltip does.
    setAccessibleName(*this, help);
    PressableStyle::apply(*this);
    signal_clicked().connect([this] { m_store.closeAllTabs(); });
    m_connections += store.changes().connect([this](const BrowserStoreChange&) { update(); });
    m_connections += store.privateMode.changed().connect([this] { update(); });
    // The signals report only later changes, so the starting state is set here.
    update();
}

ClearTabsButton::~ClearTabsButton()
{
    m_connections.clear();
}

void ClearTabsButton::update()
{
    set_visible(m_store.currentTabs().size() >= 2);
}

}
