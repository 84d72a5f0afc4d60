// The window materials. GTK 4.8 cannot blur what lies behind a window, so a
// material is drawn as its tinted translucent fill over whatever is under it
// (the window backdrop, or the desktop on a compositing display). `dark`
// forces the material's dark or light tint; absent, the widget follows the
// scheme it sits in.
#pragma once

#include "design/Color.h"

#include <gtkmm/widget.h>

#include <optional>

namespace vantrel {

class VisualEffectBlur : public Gtk::Widget {
public:
    enum class Material {
        titlebar,
        selection,
        menu,
        popover,
        sidebar,
        headerView,
        sheet,
        windowBackground,
        hudWindow,
        fullScreenUI,
        toolTip,
        contentBackground,
        underWindowBackground,
        underPageBackground,
    };
    enum class BlendingMode { behindWindow, withinWindow };

    VisualEffectBlur(Material material, BlendingMode blending, std::optional<bool> dark = std::nullopt);

    // Sets all three again; an absent `dark` keeps following the scheme.
    void update(Material material, BlendingMode blending, std::optional<bool> dark);

    Material material() const { return m_material; }
    BlendingMode blending() const { return m_blending; }
    std::optional<bool> dark() const { return m_dark; }

    // The tinted fill that stands for a material.
    static Color materialColor(Material material, bool dark);
    // The thinnest material, used under cards and panels.
    static Color ultraThinColor(bool dark);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Material m_material;
    BlendingMode m_blending;
    std::optional<bool> m_dark;
};

}
