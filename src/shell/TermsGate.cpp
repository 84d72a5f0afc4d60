#include "shell/TermsGate.h"

#include "design/Color.h"
#include "design/ColorScheme.h"
#include "design/FluidGradient.h"
#include "design/Fonts.h"
#include "design/QuilmLogoMark.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "shell/TermsActions.h"
#include "shell/TermsReader.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <vector>

namespace vantrel {

namespace {

// A plain colour over the whole gate, under the title bar too; it never
// takes the pointer.
class GateFill : public Gtk::Widget {
public:
    explicit GateFill(GdkRGBA color)
        : m_color(color)
    {
        set_hexpand(true);
        set_vexpand(true);
        set_can_target(false);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &m_color, &bounds);
    }

private:
    GdkRGBA m_color;
};

std::vector<Color> gateColors()
{
    std::vector<Color> colors;
    for (const char* hex : { "#141A3C", "#EB6371", "#F28A5C", "#2C9BE0", "#8C3E7C", "#2B3577", "#070A24", "#F08A6A", "#1C2F8F" })
        colors.push_back(Color::fromHex(hex));
    return colors;
}

Gtk::Label* textLabel(const std::string& text, FontWeight weight, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), size);
    label->set_wrap(true);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_max_width_chars(70);
    return label;
}

}

TermsGate::TermsGate(SettingsStore& settings, std::function<void()> quit, std::function<void()> accept)
{
    add_css_class("vn-terms-gate");
    setColorScheme(*this, ColorScheme::dark);
    set_hexpand(true);
    set_vexpand(true);
    // The night colour, the still colour field at half strength, then a
    // veil of black, under the content.
    Color night = Color::fromHex("#07060F");
    set_child(*Gtk::make_managed<GateFill>(GdkRGBA { static_cast<float>(night.r), static_cast<float>(night.g), static_cast<float>(night.b), 1 }));
    m_gradient = Gtk::make_managed<FluidGradient>(gateColors(), false);
    m_gradient->set_opacity(0.5);
    m_gradient->set_can_target(false);
    add_overlay(*m_gradient);
    add_overlay(*Gtk::make_managed<GateFill>(GdkRGBA { 0, 0, 0, 0.25 }));

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    content->add_css_class("vn-terms-content");
    content->set_halign(Gtk::Align::CENTER);
    content->set_valign(Gtk::Align::CENTER);
    content->set_margin(24);
    m_logo = Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields {
        .size = 72, .grow = 1, .shine = -1, .zidore = 1, .look = {}, .blink = false, .mood = ZidoreMood::still, .orbit = true, .animated = true });
    m_logo->set_halign(Gtk::Align::CENTER);
    content->append(*m_logo);
    content->append(*textLabel(L("Avant d'entrer dans Vantrel"), FontWeight::bold, 28));
    auto* subtitle = textLabel(L("Zéro télémétrie, zéro compte. Lisez les conditions, puis acceptez-les ou quittez Vantrel."), FontWeight::regular, 14);
    subtitle->set_opacity(0.7);
    content->append(*subtitle);
    m_reader = Gtk::make_managed<TermsReader>();
    m_reader->set_size_request(readerWidth, readerHeight);
    m_reader->set_halign(Gtk::Align::CENTER);
    content->append(*m_reader);
    m_actions = Gtk::make_managed<TermsActions>(settings, std::move(quit), std::move(accept));
    content->append(*m_actions);
    add_overlay(*content);

    // Return accepts wherever the focus is in the gate: taken on its way down,
    // before a focused section header or button would take it for itself.
    // Space still reaches the focused control.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
                return false;
            m_actions->accept();
            return true;
        },
        false);
    add_controller(keys);

    // With nothing focused the key goes to the window itself: "J'accepte" is
    // the window's default action while the gate shows.
    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            window->set_default_widget(m_actions->acceptButton());
    });
    signal_unmap().connect([this] {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (window && window->get_default_widget() == &m_actions->acceptButton())
            window->unset_default_widget();
    });
}

}
