// A system symbol drawn from the program's icon set in the widget's current
// colour (its CSS "color"), or in a gradient. The symbol's size follows a
// point size and a weight as a text would; a scale and a vertical offset let
// controls animate it (hover, bounce) without moving their layout.
#pragma once

#include "design/Gradient.h"
#include "design/Typography.h"

#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace vantrel {

class SymbolImage : public Gtk::Widget {
public:
    explicit SymbolImage(std::string symbolName, double pointSize = 13, FontWeight weight = FontWeight::regular);
    ~SymbolImage() override;

    const std::string& symbolName() const { return m_symbolName; }
    void setSymbolName(std::string symbolName);
    void setPointSize(double pointSize);
    void setWeight(FontWeight weight);

    // Multiplies the current colour's opacity (the "primary at 0.62" rule).
    void setColorOpacity(double opacity);
    // Draws the symbol in a gradient instead of the current colour.
    void setGradient(std::optional<LinearGradient> gradient);
    const std::optional<LinearGradient>& gradient() const { return m_gradient; }
    double colorOpacity() const { return m_colorOpacity; }
    // A scale about the centre and an upward offset, for drawing only.
    void setDrawingTransform(double scale, double offsetY);

    // The side of the square the symbol occupies, in points.
    double boxSize() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string m_symbolName;
    double m_pointSize;
    FontWeight m_weight;
    double m_colorOpacity = 1;
    std::optional<LinearGradient> m_gradient;
    double m_scale = 1;
    double m_offsetY = 0;
};

}
