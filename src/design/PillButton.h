// The capsule text button of the onboarding look, also used by the install
// prompt, the terms gate and other screens outside the browser window: a
// filled button for the main action or a quiet translucent one, coloured by
// the scheme it sits in ("vn-dark" / "vn-light"), growing to 1.03 under the
// pointer with a spring and shrinking while pressed (PressableStyle). Its
// accessible name is its caption.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class PillButton : public Gtk::Button {
public:
    static constexpr double hoveredScale = 1.03;
    static constexpr Spring hoverSpring { 0.3, 0.7 };
    static constexpr int height = 34;

    // `title` is looked up as a translation key; a click runs `action` once.
    PillButton(const std::string& title, bool prominent, std::function<void()> action = {});

    bool prominent() const { return m_prominent; }
    bool hovered() const { return m_hovered; }
    // The current scale about the centre (1 at rest, 1.03 hovered).
    double scale() const;

    // The drawn capsule and its caption.
    Gtk::Widget& capsule() { return *m_capsule; }
    Gtk::Label& label() { return *m_label; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHovered(bool hovered);

    bool m_prominent;
    bool m_hovered { false };
    std::function<void()> m_action;
    Gtk::Widget* m_capsule { nullptr };
    Gtk::Label* m_label { nullptr };
    AnimatedValue m_hover { *this, 0 };
};

}
