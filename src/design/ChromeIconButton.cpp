/*
 * Turns pointer motion, clicks and the active flag into the look of one button. Hover and active
 * changes move the surface's level, while two animated values, one for the hover and one for the
 * bounce, call update() as they change. update() then rewrites the symbol's gradient, opacity and
 * transform from the current state, and a change of accent in the settings takes the same path.
 */
#include "design/ChromeIconButton.h"

#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/eventcontrollermotion.h>

#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

// The bounce of a click: up and back, over a third of a second (the
// platform's bounce played at 1.5 times its speed).
constexpr double bounceDuration = 0.5 / 1.5;
// The peak of the lift, reached halfway through, where the sine in update() is 1.
constexpr double bounceHeight = 3;

}

ChromeIconButton::ChromeIconButton(std::string icon, std::string help, bool active, double size, std::function<void()> action)
    : m_help(std::move(help))
    , m_active(active)
    , m_action(std::move(action))
{
    add_css_class("vn-chrome-icon-button");
    // A click leaves the keyboard focus where it was; Tab still reaches the button.
    set_focus_on_click(false);

    m_symbol = Gtk::make_managed<SymbolImage>(std::move(icon), size, FontWeight::semibold);
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    m_surface = Gtk::make_managed<ChromeSurface>(active ? ChromeLevel::selected : ChromeLevel::none, surfaceRadius);
    m_surface->setChild(m_symbol);
    m_surface->set_size_request(static_cast<int>(frameWidth), static_cast<int>(frameHeight));
    set_child(*m_surface);
    PressableStyle::apply(*this);

    // The argument is a copy, so storing it back into m_help changes nothing; the call is made for
    // the tooltip and the accessible name.
    setHelp(m_help);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    signal_clicked().connect(sigc::mem_fun(*this, &ChromeIconButton::clicked));
    m_hoverAmount.changed().connect(sigc::mem_fun(*this, &ChromeIconButton::update));
    m_bounce.changed().connect(sigc::mem_fun(*this, &ChromeIconButton::update));
    SettingsStore::shared().accent.changed().connect(sigc::mem_fun(*this, &ChromeIconButton::update));
    // No signal has fired yet, so the first look has to be set by hand.
    update();
}

void ChromeIconButton::setHelp(std::string help)
{
    // m_help keeps the text as given, so help() returns that and not what L() makes of it.
    m_help = std::move(help);
    std::string tooltip = L(m_help);
    setTooltip(*this, tooltip);
    setAccessibleName(*this, tooltip);
}

void ChromeIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // A button switched off under the pointer falls back to the hover level, which is why
    // setHover() records m_hover even while the button is active.
    m_surface->setLevel(active ? ChromeLevel::selected : (m_hover ? ChromeLevel::hover : ChromeLevel::none), hoverSpring);
    update();
}

void ChromeIconButton::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    m_hoverAmount.animateTo(hover ? 1 : 0, hoverSpring);
    // While active the selected level stays; only the symbol's growth follows the pointer.
    if (!m_active)
        m_surface->setLevel(hover ? ChromeLevel::hover : ChromeLevel::none, hoverSpring);
}

void ChromeIconButton::clicked()
{
    ++m_taps;
    // Back to the start first, so that a click during a bounce plays a whole new one.
    m_bounce.setValue(0);
    m_bounce.animateTo(1, TimedCurve { bounceDuration, CubicBezier::linear() });
    // Calling an empty function would throw, so a button without an action only bounces.
    if (m_action)
        m_action();
}

void ChromeIconButton::update()
{
    double hover = m_hoverAmount.value();
    if (m_active) {
        m_symbol->setGradient(accentGradient());
        m_symbol->setColorOpacity(1);
    } else {
        m_symbol->setGradient(std::nullopt);
        // Halfway into the hover, 0.62 + 0.30 * 0.5 gives 0.77.
        m_symbol->setColorOpacity(symbolOpacity(false) + (symbolOpacity(true) - symbolOpacity(false)) * hover);
    }
    // Half a sine wave: a quarter of the way the lift is about 2.1, at the middle 3, then back
    // down. At rest it is exactly 0, whatever value the animation ended on.
    double lift = m_bounce.isAnimating() ? std::sin(std::numbers::pi * m_bounce.value()) * bounceHeight : 0;
    m_symbol->setDrawingTransform(1 + (hoverScale - 1) * hover, lift);
}

}
