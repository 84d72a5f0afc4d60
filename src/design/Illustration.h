// A picture named by a caller (the segmented picker's and the empty state's
// illustrations), stretched to a fixed square. The name is looked up among
// the program's pictures ("images/<name>.png" or ".svg"); a name that is also
// a symbol draws that symbol in the current colour; any other name draws
// nothing in its frame. It can be dimmed (saturation and opacity).
#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace vantrel {

class Illustration : public Gtk::Widget {
public:
    Illustration(std::string name, double size);
    ~Illustration() override;

    // The picture file a name resolves to, when there is one.
    static std::optional<std::string> picturePath(const std::string& name);

    void setSaturation(double saturation);
    void setDrawingOpacity(double opacity);
    // On a light scheme (a dark foreground colour) the picture's colours are
    // multiplied by `shade`: a dimmed picture darkened enough to stand out
    // against the pale ground. The dark scheme draws it as it is.
    void setLightSchemeShade(double shade);
    double saturation() const { return m_saturation; }
    double drawingOpacity() const { return m_opacity; }
    double lightSchemeShade() const { return m_lightShade; }
    bool drawsSomething() const { return m_texture || m_symbol; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseSymbol();

    double m_size;
    Glib::RefPtr<Gdk::Texture> m_texture;
    Gtk::Widget* m_symbol = nullptr;
    double m_saturation = 1;
    double m_opacity = 1;
    double m_lightShade = 1;
    sigc::connection m_destroyConnection;
};

}
