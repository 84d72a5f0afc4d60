// The update badge in the sidebar's activity area: there while the updater
// wants a badge, sliding in and out as it comes and goes.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/revealer.h>

namespace vantrel {

class Updater;
class UpdateBadge;

class SidebarUpdateBadge : public Gtk::Revealer {
public:
    explicit SidebarUpdateBadge(Updater& updater);
    ~SidebarUpdateBadge() override;

    // The badge while it is wanted.
    UpdateBadge* badge() const;

private:
    void update();

    Updater& m_updater;
    Connections m_connections;
    sigc::connection m_drop;
};

}
