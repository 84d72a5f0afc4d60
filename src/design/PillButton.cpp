/*
 * Builds a button from a caption inside a capsule box and enlarges the whole of it while the
 * pointer is over it. Pointer events set a hover target, the spring moves a value between 0 and 1,
 * each change queues a redraw, and the snapshot turns that value into a scale about the centre.
 * Only drawing is scaled: the allocated size stays the same.
 */
#include "design/PillButton.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

namespace vantrel {

PillButton::PillButton(const std::string& title, bool prominent, std::function<void()> action)
    : m_prominent(prominent)
    , m_action(std::move(action))
{
    const std::string caption = L(title.c_str());
    add_css_class("vn-pill");
    add_css_class(prominent ? "vn-pill-prominent" : "vn-pill-quiet");
    auto* capsule = Gtk::make_managed<Gtk::Box>();
    capsule->add_css_class("vn-pill-capsule");
    capsule->set_size_request(-1, height);
    m_label = Gtk::make_managed<Gtk::Label>(caption);
    applyFont(*m_label, uiFontName(FontWeight::semibold), 13);
    m_label->set_valign(Gtk::Align::CENTER);
    m_label->set_hexpand(true);
    capsule->append(*m_label);
    m_capsule = capsule;
    set_child(*capsule);
    // Has to follow set_child, since the press style works on content already in place.
    PressableStyle::apply(*this);
    setAccessibleName(*this, caption);

    signal_clicked().connect([this] {
        // Calling an empty std::function would throw, and the action is optional.
        if (m_action)
            m_action();
    });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);
    m_hover.changed().connect([this] { queue_draw(); });
    // Hiding the button drops the hover at once, with no spring, so it is not enlarged when shown
    // again.
    signal_unmap().connect([this] { m_hovered = false; m_hover.setValue(0); });
}

double PillButton::scale() const
{
    // A hover value of 0.5 gives 1 + 0.03 × 0.5 = 1.015.
    return 1 + (hoveredScale - 1) * m_hover.value();
}

void PillButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hover.animateTo(hovered ? 1 : 0, hoverSpring);
}

void PillButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double factor = scale();
    if (factor == 1) {
        Gtk::Button::snapshot_vfunc(snapshot);
        return;
    }
    auto* s = snapshot->gobj();
    // Moving to the centre, scaling and moving back keeps the middle fixed, so the growth is equal
    // on all sides.
    graphene_point_t centre = GRAPHENE_POINT_INIT(get_width() / 2.0f, get_height() / 2.0f);
    graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    gtk_snapshot_save(s);
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(factor), static_cast<float>(factor));
    gtk_snapshot_translate(s, &back);
    Gtk::Button::snapshot_vfunc(snapshot);
    gtk_snapshot_restore(s);
}

}
