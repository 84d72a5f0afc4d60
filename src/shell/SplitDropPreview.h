// The hint over the content area while a tab is dragged over it: a dashed
// coral card over the half the tab would open in, "Ouvrir à gauche" or
// "Ouvrir à droite", sliding across when the pointer crosses the middle and
// fading when the drag leaves. It never takes the pointer.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <optional>

namespace vantrel {

class SettingsStore;
class SymbolImage;

class SplitDropPreview : public Gtk::Widget {
public:
    static constexpr double padding = 8;
    static constexpr Spring slideSpring { 0.3, 0.85 };

    explicit SplitDropPreview(SettingsStore& settings);
    ~SplitDropPreview() override;

    // true: the left half; false: the right half; none: no drag over the area.
    void setLeft(std::optional<bool> left);
    std::optional<bool> left() const { return m_left; }
    // The label shown now ("Ouvrir à gauche" / "Ouvrir à droite").
    Glib::ustring labelText() const { return m_text.get_text(); }

    // The card's rectangle for an area of this size: x, y, width, height.
    struct Frame {
        double x, y, width, height;
    };
    static Frame cardFrame(bool left, double width, double height);

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Frame currentFrame() const;

    SettingsStore& m_settings;
    std::optional<bool> m_left;
    bool m_lastSide { true };
    AnimatedValue m_position { *this, 0 }; // 0 on the left, 1 on the right.
    AnimatedValue m_opacity { *this, 0 };
    Gtk::Box m_label { Gtk::Orientation::HORIZONTAL, 8 };
    SymbolImage* m_symbol { nullptr };
    Gtk::Label m_text;
};

}
