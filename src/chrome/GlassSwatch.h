// A round colour swatch: a circle filled with a preset's gradient (or left
// empty with a dashed edge), and a selection ring. The colour workshop's
// presets and the space editor's tints are drawn with it.
#pragma once

#include "design/Color.h"

#include <gtkmm/widget.h>

#include <optional>

namespace vantrel {

class GlassSwatch : public Gtk::Widget {
public:
    enum class Ring { inner, outside };

    // `colors` none draws the empty dashed circle.
    GlassSwatch(std::optional<std::pair<Color, Color>> colors, double diameter, Ring ring);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::optional<std::pair<Color, Color>> m_colors;
    double m_diameter;
    Ring m_ring;
    bool m_selected { false };
};

}
