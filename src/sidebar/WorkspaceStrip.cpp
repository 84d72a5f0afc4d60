#include "sidebar/WorkspaceStrip.h"

#include "sidebar/WorkspaceSwitcher.h"

namespace vantrel {

WorkspaceStrip::WorkspaceStrip(BrowserStore& store)
{
    add_css_class("vn-workspace-strip");
    set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    set_hexpand(true);
    set_propagate_natural_height(true);
    // The spaces' buttons take the keyboard; the scroller itself would be a
    // silent, nameless stop for Tab and a screen reader.
    set_focusable(false);
    m_switcher = Gtk::make_managed<WorkspaceSwitcher>(store);
    m_switcher->set_margin_start(2);
    m_switcher->set_margin_end(2);
    m_switcher->set_halign(Gtk::Align::CENTER);
    set_child(*m_switcher);
    // Opens centred on its content.
    signal_map().connect([this] {
        auto adjustment = get_hadjustment();
        adjustment->set_value((adjustment->get_upper() - adjustment->get_page_size()) / 2);
    });
}

}
