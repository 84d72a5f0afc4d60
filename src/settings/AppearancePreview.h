// The miniature browser window at the top of the appearance pane: a pastel
// desk, a window whose glass takes the current glass colours and tint, a
// sidebar sketch and a page, opaque white when the backdrop is white. It
// redraws whenever one of those settings changes.
#pragma once

#include "design/AnimatedValue.h"
#include "design/GlassColors.h"
#include "platform/Date.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <vector>

namespace vantrel {

class SettingsStore;

class AppearancePreview : public Gtk::Widget {
public:
    static constexpr int height = 210;

    explicit AppearancePreview(SettingsStore& settings, Clock clock = now);
    ~AppearancePreview() override;

    // The page's fill opacity: 1 over the white backdrop, 0.35 otherwise.
    double pageOpacity() const;
    // The glass colours drawn now (mid-way through a change, a blend).
    GlassColorPair shownColors() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // A new glass start colour fades in over 0.5 s.
    void followGlass();

    SettingsStore& m_settings;
    Clock m_clock;
    GlassColorPair m_from;
    GlassColorPair m_to;
    AnimatedValue m_progress;
    std::vector<sigc::connection> m_connections;
};

}
