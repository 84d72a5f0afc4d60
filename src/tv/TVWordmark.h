// The name of the TV mode in the display typeface: "vantrel" in white bold
// and "cinéma" in a warm gradient, side by side on one baseline, casting a
// soft shadow. Its spacing and letter tracking follow its size.
#pragma once

#include "tv/TVBrandGeometry.h"

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>

namespace vantrel {

class TVWordmark : public Gtk::Widget {
public:
    explicit TVWordmark(double size);
    ~TVWordmark() override;

    double size() const { return m_geometry.size; }
    void setSize(double size);
    const TVWordmarkGeometry& geometry() const { return m_geometry; }

    // The row's natural width and height at the current size.
    double naturalWidth() const;
    double naturalHeight() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Row {
        Glib::RefPtr<Pango::Layout> name;
        Glib::RefPtr<Pango::Layout> cinema;
        double nameWidth = 0;
        double cinemaX = 0;
        double nameY = 0;
        double cinemaY = 0;
        double cinemaHeight = 0;
        double width = 0;
        double height = 0;
    };
    Row row() const;
    Glib::RefPtr<Pango::Layout> word(const std::string& text, const std::string& face, double tracking) const;

    TVWordmarkGeometry m_geometry;
    std::string m_name;
    std::string m_cinema;
};

}
