// A channel's logo: its icon from the channel store, drawn no larger than
// its own resolution allows (two pixels per point) nor than `size`, fitted
// in a square with rounded corners; or, while there is no icon or only one
// under 120 pixels, the channel's name as a word mark. Asking the store for
// the icon starts the channel's artwork search the first time; the logo
// follows the store and changes as soon as the search finds something.
#pragma once

#include "platform/Connections.h"
#include "storage/Records.h"
#include "tv/TVNameMark.h"
#include "tv/TVStore.h"

#include <gtkmm/widget.h>

namespace vantrel {

class TVLogo : public Gtk::Widget {
public:
    // The smallest icon shown as a logo, in pixels.
    static constexpr double smallestIconSide = 120;
    // The name mark's font size as a part of `size`.
    static constexpr double nameMarkScale = 0.42;

    TVLogo(TVStore& store, TVChannel channel, double size, double radius = 0.22);
    ~TVLogo() override;

    void setSize(double size);
    const TVChannel& channel() const { return m_channel; }

    // Whether the icon is drawn (else the name mark is), and at what side.
    bool showsIcon() const { return static_cast<bool>(m_icon); }
    double iconSide() const { return m_iconSide; }
    TVNameMark& nameMark() { return m_nameMark; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();
    void release();

    TVStore& m_store;
    TVChannel m_channel;
    double m_size;
    double m_radius;
    TVImage m_icon;
    double m_iconSide { 0 };
    TVNameMark m_nameMark;
    Connections m_connections;
    sigc::connection m_destroyConnection;
};

}
