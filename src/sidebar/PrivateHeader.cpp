/*
 * Lays out the mask, the title and the end button in one row, and wires the button straight to the
 * store's wipePrivateSession().
 */
#include "sidebar/PrivateHeader.h"

#include "browser/BrowserStore.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

namespace vantrel {

PrivateHeader::PrivateHeader(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
{
    add_css_class("vn-private-header");
    auto* mask = Gtk::make_managed<SymbolImage>("theatermasks.fill", 12, FontWeight::semibold);
    mask->add_css_class("vn-private-mask");
    append(*mask);
    auto* title = makeLabel(L("Privé"), uiFontName(FontWeight::semibold), 12.5);
    // The title takes the spare width, which pushes the end button to the far edge.
    title->set_hexpand(true);
    append(*title);
    auto* endLabel = makeLabel(L("Terminer"), uiFontName(FontWeight::semibold), 11);
    endLabel->set_xalign(0.5);
    // The click handler keeps a reference to the store, so the store must outlive this header.
    m_end = makePressableButton(endLabel, L("Fermer les onglets privés et détruire leurs données"), [&store] { store.wipePrivateSession(); });
    m_end->add_css_class("vn-private-end");
    m_end->set_valign(Gtk::Align::CENTER);
    append(*m_end);
}

}
