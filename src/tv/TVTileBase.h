// What every tile of the TV home shares: a 16:9 frame `width` wide, the
// focus drawn with a spring (9 % larger, a bright 3-point border, deeper
// shadows), the rounded clip of its content and the context the tiles
// read. Subclasses draw their content and may add a coloured glow.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Color.h"
#include "tv/TVFocusable.h"

#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

class SettingsStore;
class TVStore;

// The stores and folders the tiles read.
struct TVTileContext {
    TVStore& tv;
    SettingsStore& settings;
    // The profile's "Media" folder, where the recents' thumbnails are.
    std::string mediaFolder;
};

class TVTileBase : public Gtk::Widget, public TVFocusable {
public:
    static constexpr double heightRatio = 9.0 / 16.0;
    static constexpr double cornerRatio = 0.06;
    static constexpr double focusedScale = 1.09;
    static constexpr Spring focusSpring { 0.32, 0.75 };

    void setFocused(bool focused) override;
    bool isFocused() const override { return m_focused; }

    double width() const { return m_width; }
    void setWidth(double width);
    // 0 at rest, 1 focused, in between while the spring moves.
    double focusProgress() const { return m_progress.value(); }
    double cornerRadius() const { return cornerRatio * m_width; }

    struct Shadow {
        Color color;
        double radius;
        double offsetY;
    };
    // The drawn look at the current focus progress.
    double drawnScale() const;
    double borderWidth() const;
    Color borderColor() const;
    Shadow blackShadow() const;
    // None for tiles without a glow.
    virtual std::optional<Shadow> glow() const { return std::nullopt; }

protected:
    // `cardShadow`: the recent and idea tiles' deeper black shadow.
    TVTileBase(bool focused, double width, bool cardShadow);

    virtual void widthChanged() { }
    virtual void focusChanged(bool) { }
    // The content, inside the rounded clip, in a width × height frame.
    virtual void snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double width, double height) = 0;

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool m_focused;
    double m_width;
    bool m_cardShadow;
    AnimatedValue m_progress;
};

}
