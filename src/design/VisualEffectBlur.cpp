/*
 * Paints one flat translucent rectangle over the widget's whole area, its colour picked from a
 * fixed table by material and by dark or light. The constructor and update() store the settings,
 * and snapshot_vfunc looks the colour up when it draws, so a change needs no more than a queued
 * redraw.
 */
#include "design/VisualEffectBlur.h"

#include "design/ColorScheme.h"
#include "design/Drawing.h"

namespace vantrel {

VisualEffectBlur::VisualEffectBlur(Material material, BlendingMode blending, std::optional<bool> dark)
    : m_material(material)
    , m_blending(blending)
    , m_dark(dark)
{
    // Pointer events pass through to what lies beneath, since the fill is only decoration.
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
}

void VisualEffectBlur::update(Material material, BlendingMode blending, std::optional<bool> dark)
{
    // An absent dark differs from false here: going from following the scheme to forced light
    // counts as a change even when the scheme is light already.
    if (material == m_material && blending == m_blending && dark == m_dark)
        return;
    m_material = material;
    m_blending = blending;
    m_dark = dark;
    queue_draw();
}

// Alpha sets how much shows through: fullScreenUI at 0.70 lets 30 % of the backdrop in, a sheet at
// 0.95 just 5 %.
Color VisualEffectBlur::materialColor(Material material, bool dark)
{
    // Light and dark tints with the translucency of the platform's materials:
    // the thinner the material, the more of the backdrop shows.
    switch (material) {
    case Material::fullScreenUI:
        return dark ? rgb255(28, 28, 32, 0.70) : rgb255(246, 246, 248, 0.70);
    case Material::hudWindow:
        return dark ? rgb255(24, 24, 28, 0.84) : rgb255(236, 236, 240, 0.82);
    case Material::sidebar:
        return dark ? rgb255(38, 38, 42, 0.88) : rgb255(232, 232, 236, 0.88);
    case Material::titlebar:
    case Material::headerView:
        return dark ? rgb255(40, 40, 44, 0.85) : rgb255(242, 242, 245, 0.85);
    case Material::menu:
    case Material::popover:
        return dark ? rgb255(44, 44, 48, 0.90) : rgb255(248, 248, 250, 0.90);
    case Material::toolTip:
        return dark ? rgb255(50, 50, 54, 0.92) : rgb255(250, 250, 250, 0.92);
    case Material::sheet:
    case Material::windowBackground:
    case Material::contentBackground:
        return dark ? rgb255(32, 32, 36, 0.95) : rgb255(250, 250, 252, 0.95);
    case Material::underWindowBackground:
    case Material::underPageBackground:
        return dark ? rgb255(22, 22, 26, 0.90) : rgb255(226, 226, 230, 0.90);
    case Material::selection:
        return dark ? rgb255(10, 100, 220, 0.30) : rgb255(0, 110, 240, 0.22);
    }
    // The switch has no default label, so compilers can warn about an enumerator without a case;
    // this neutral tint answers a value outside the enum.
    return dark ? rgb255(30, 30, 34, 0.8) : rgb255(244, 244, 246, 0.8);
}

Color VisualEffectBlur::ultraThinColor(bool dark)
{
    return dark ? rgb255(30, 30, 34, 0.30) : rgb255(255, 255, 255, 0.28);
}

void VisualEffectBlur::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    // Resolved at each draw, so an absent m_dark takes the scheme in force at that moment, while a
    // set one wins over it.
    bool dark = m_dark.value_or(isDark(colorScheme(*this)));
    Color fill = materialColor(m_material, dark);
    GdkRGBA color = drawing::rgba(fill);
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    gtk_snapshot_append_color(snapshotRef->gobj(), &color, &bounds);
}

}
