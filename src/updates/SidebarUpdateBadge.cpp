/*
 * Reveals an update badge while the updater wants one and slides it away when it does not.
 * update() runs at construction and on each showsBadge change. It creates the badge before
 * revealing it, while removal waits until the slide-out has finished and the main loop is idle.
 */
#include "updates/SidebarUpdateBadge.h"

#include "updates/UpdateBadge.h"
#include "updates/Updater.h"

#include <glibmm/main.h>

namespace vantrel {

SidebarUpdateBadge::SidebarUpdateBadge(Updater& updater)
    : m_updater(updater)
{
    add_css_class("vn-sidebar-update-badge");
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    set_transition_duration(300);
    m_connections += updater.showsBadgeChanged().connect([this] { update(); });
    // A badge that has slid out goes (the next one starts afresh), once
    // the click that put it aside is over.
    property_child_revealed().signal_changed().connect([this] {
        if (get_child_revealed() || get_reveal_child() || m_drop.connected())
            return;
        m_drop = Glib::signal_idle().connect([this] {
            if (!get_child_revealed() && !get_reveal_child())
                unset_child();
            return false;
        });
    });
    update();
}

SidebarUpdateBadge::~SidebarUpdateBadge()
{
    m_connections.clear();
    m_drop.disconnect();
}

UpdateBadge* SidebarUpdateBadge::badge() const
{
    // During the slide-out the child still exists but is no longer wanted, so this already returns
    // null.
    return get_reveal_child() ? dynamic_cast<UpdateBadge*>(const_cast<Gtk::Widget*>(get_child())) : nullptr;
}

void SidebarUpdateBadge::update()
{
    bool wanted = m_updater.showsBadge();
    if (wanted && !get_reveal_child()) {
        // A removal still pending from the last slide-out is cancelled before a new child goes in.
        m_drop.disconnect();
        auto* badge = Gtk::make_managed<UpdateBadge>(m_updater);
        set_child(*badge);
    }
    set_reveal_child(wanted);
}

}
