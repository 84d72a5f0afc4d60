#include "settings/UpdateStatusDot.h"

#include "design/Color.h"
#include "design/Drawing.h"
#include "design/SymbolImage.h"
#include "settings/UpdatesSettingsRules.h"

namespace vantrel {

UpdateStatusDot::UpdateStatusDot(UpdateState state)
    : m_state(std::move(state))
{
    add_css_class("vn-update-status-dot");
    set_size_request(static_cast<int>(diameter), static_cast<int>(diameter));
    set_valign(Gtk::Align::CENTER);
    set_can_target(false);
    auto look = UpdatesSettingsRules::dotLook(m_state);
    m_symbol = Gtk::make_managed<SymbolImage>(look.symbol, 13, FontWeight::bold);
    Color colour = Color::fromHex(look.colour);
    m_symbol->setGradient(LinearGradient::evenlySpaced({ colour, colour }, UnitPoint::top(), UnitPoint::bottom()));
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    setChild(m_symbol);

    m_breath.changed().connect([this] {
        queue_draw();
        // Each half of the breath ends where the next one starts, back and
        // forth for as long as the dot is on screen.
        if (!m_breath.isAnimating() && get_mapped())
            m_breath.animateTo(m_breath.target() > 0.5 ? 0 : 1, TimedCurve { breathDuration, CubicBezier::easeInOut() });
    });
    // A dot taken off screen stops its clock; it breathes again when it
    // comes back.
    signal_map().connect([this] { breathe(); });
}

UpdateStatusDot::~UpdateStatusDot() = default;

void UpdateStatusDot::breathe()
{
    m_pulse = true;
    if (!m_breath.isAnimating())
        m_breath.animateTo(m_breath.value() > 0.5 ? 0 : 1, TimedCurve { breathDuration, CubicBezier::easeInOut() });
}

double UpdateStatusDot::discScale() const
{
    return 0.9 + 0.25 * m_breath.value();
}

void UpdateStatusDot::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    Color colour = Color::fromHex(UpdatesSettingsRules::dotLook(m_state).colour);
    double side = diameter * discScale();
    auto bounds = drawing::rect((width - side) / 2, (height - side) / 2, side, side);
    drawing::fillRounded(snapshot, bounds, side / 2, colour.withOpacity(discOpacity));
}

}
