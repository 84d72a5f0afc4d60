// A channel's name set as a word mark, for channels without a usable logo:
// white, heavy, tightly spaced, on one line with a faint shadow. A name
// wider than its place shrinks, down to 40 % of its size, before it is cut
// with an ellipsis.
#pragma once

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>

namespace vantrel {

class TVNameMark : public Gtk::Widget {
public:
    static constexpr double smallestScale = 0.4;

    TVNameMark(std::string name, double size);

    const std::string& text() const { return m_text; }
    double size() const { return m_size; }
    void setSize(double size);
    // The scale the name is drawn at in its current width (1 when it fits).
    double drawnScale() const;
    // Whether the name is cut with an ellipsis at that width.
    bool isTruncated() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Glib::RefPtr<Pango::Layout> layout(double size) const;
    double naturalWidth() const;

    std::string m_text;
    double m_size;
};

}
