// The TV mode's emblem: the cinema horizon, still, with the sun half up, in
// a small rounded card with a thin light outline and a warm shadow. Every
// measure follows from its width.
#pragma once

#include "tv/TVBrandGeometry.h"

#include <gtkmm/widget.h>

namespace vantrel {

class CinemaHorizon;
class SettingsStore;

class CinemaMark : public Gtk::Widget {
public:
    CinemaMark(SettingsStore& settings, double width);
    ~CinemaMark() override;

    const CinemaMarkGeometry& geometry() const { return m_geometry; }
    CinemaHorizon& horizon() { return *m_horizon; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseChild();

    CinemaMarkGeometry m_geometry;
    CinemaHorizon* m_horizon;
    sigc::connection m_destroyConnection;
};

}
