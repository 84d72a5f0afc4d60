/*
 * Draws a round button that mirrors the shared SpeechInput. A click only asks the input to start
 * or stop; the look follows from its isListening and level signals, through update() and two
 * animated values. Every button watches the same input, so all of them turn red together, and
 * m_started marks the one whose click began the listening. The face keeps no copy of this state:
 * it asks for it through callbacks at each draw, so a change must queue a redraw.
 */
#include "design/MicButton.h"

#include "design/Accessibility.h"
#include "design/AnimatedValue.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "platform/SpeechInput.h"

#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace vantrel {

namespace {

// The disc and, while listening, the ring.
class MicFace : public Gtk::Widget {
public:
    MicFace(double size, std::function<bool()> listening, std::function<double()> ring)
        : m_size(size)
        , m_listening(std::move(listening))
        , m_ring(std::move(ring))
    {
        set_size_request(static_cast<int>(size), static_cast<int>(size));
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        double width = get_width();
        double height = get_height();
        // Three times the widget's size, centred on it, leaves room for the ring: at size 30 the
        // area runs from -30 to 60, while a ring at scale 1.9 spans -13.5 to 43.5.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(-static_cast<float>(width), -static_cast<float>(height), static_cast<float>(width * 3), static_cast<float>(height * 3));
        // The wrapper takes over the reference that the snapshot call returned, and releases the
        // context at the end of the draw.
        auto cairo = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(gtk_snapshot_append_cairo(snapshot->gobj(), &bounds), true));
        double radius = std::min(width, height) / 2;
        double centreX = width / 2;
        double centreY = height / 2;
        bool listening = m_listening();
        if (listening) {
            // The ring may grow past the button: it is drawn unclipped.
            cairo->set_source_rgba(1.0, 0.23, 0.19, 0.18);
            cairo->arc(centreX, centreY, radius * m_ring(), 0, 2 * M_PI);
            cairo->fill();
            cairo->set_source_rgba(1.0, 0.23, 0.19, 1.0);
        } else {
            auto color = get_style_context()->get_color();
            cairo->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 0.08);
        }
        cairo->arc(centreX, centreY, radius, 0, 2 * M_PI);
        cairo->fill();
    }

private:
    double m_size;
    std::function<bool()> m_listening;
    std::function<double()> m_ring;
};

}

MicButton::MicButton(double size, std::function<void(const std::string& text)> onFinal)
    : m_size(size)
    , m_onFinal(std::move(onFinal))
{
    installAreaStylesheet("speech.css");
    add_css_class("mic-button");
    auto& input = SpeechInput::shared();
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // The ring callback reads m_shownLevel, which is created further down; the face calls it only
    // when drawn while listening.
    m_face = Gtk::make_managed<MicFace>(size, [&input] { return input.isListening.get(); }, [this] { return ringScale(); });
    overlay->set_child(*m_face);
    m_symbol = Gtk::make_managed<SymbolImage>("mic.fill", 0.42 * size, FontWeight::semibold);
    m_symbol->add_css_class("mic-symbol");
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    m_symbol->set_can_target(false);
    overlay->add_overlay(*m_symbol);
    // The overlay and the button must both let drawing pass their edges, or the ring would be cut
    // off.
    overlay->set_overflow(Gtk::Overflow::VISIBLE);
    set_child(*overlay);
    set_overflow(Gtk::Overflow::VISIBLE);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
    PressableStyle::apply(*this);
    signal_clicked().connect([this] { clicked(); });
    m_connections += input.isListening.changed().connect([this] { update(); });
    m_shownLevel = std::make_unique<AnimatedValue>(*this, 0);
    m_connections += m_shownLevel->changed().connect([this] { m_face->queue_draw(); });
    m_connections += input.level.changed().connect([this] {
        m_shownLevel->animateTo(SpeechInput::shared().level.get(), TimedCurve { 0.12, CubicBezier::easeOut() });
    });
    // While listening the waveform breathes, from full to half colour and back.
    m_pulse = std::make_unique<AnimatedValue>(*this, 1);
    // Each finished leg starts the opposite one: a target of 1 leads to 0.5, and 0.5 back to 1, so
    // a full breath takes 1.2 s. Once listening has ended no new leg starts.
    m_connections += m_pulse->changed().connect([this] {
        m_symbol->set_opacity(m_pulse->value());
        if (!m_pulse->isAnimating() && SpeechInput::shared().isListening.get())
            m_pulse->animateTo(m_pulse->target() > 0.75 ? 0.5 : 1.0, TimedCurve { 0.6, CubicBezier::easeInOut() });
    });
    // Comes last because update() writes to both animated values; it also gives the right look to
    // a button created while the input is already listening.
    update();
}

// Defined here, where AnimatedValue is a complete type, as the unique_ptr members need to delete
// it; the header only declares it.
MicButton::~MicButton() = default;

double MicButton::ringScale() const
{
    // At level 0 the ring has the disc's own radius and is hidden by it; at 0.5 the scale is 1.45,
    // a radius of 21.75 for a button of 30.
    return 1 + 0.9 * m_shownLevel->value();
}

std::string MicButton::helpText() const
{
    auto& input = SpeechInput::shared();
    if (!input.recognizerAvailable())
        return SpeechInput::unavailableText();
    return input.isListening.get() ? L("J'écoute… (cliquez pour arrêter)") : L("Parler aux Narvés");
}

bool MicButton::isDictating() const
{
    // The shared state alone would also be true when another button started the input.
    return m_started && SpeechInput::shared().isListening.get();
}

void MicButton::update()
{
    auto& input = SpeechInput::shared();
    bool listening = input.isListening.get();
    // Forgotten at each stop, so that a later session begun by another button is not taken for
    // this one's.
    if (!listening)
        m_started = false;
    set_sensitive(input.recognizerAvailable());
    if (listening)
        add_css_class("mic-listening");
    else
        remove_css_class("mic-listening");
    // Stopping returns both values to rest at once, without easing. While listening, a pulse
    // already running is left alone, so a repeated update does not restart it.
    if (!listening) {
        m_shownLevel->setValue(0);
        m_pulse->setValue(1);
    } else if (!m_pulse->isAnimating()) {
        m_pulse->animateTo(0.5, TimedCurve { 0.6, CubicBezier::easeInOut() });
    }
    m_symbol->setSymbolName(listening ? "waveform" : "mic.fill");
    std::string help = helpText();
    setTooltip(*this, help);
    setAccessibleName(*this, help);
    m_face->queue_draw();
}

void MicButton::clicked()
{
    auto& input = SpeechInput::shared();
    // Stops whatever session is running, even one begun from another button.
    if (input.isListening.get())
        input.stop(true);
    else {
        input.start(m_onFinal);
        // Read back after the call, so a start that did not lead to listening leaves the button
        // unmarked.
        m_started = input.isListening.get();
    }
}

}
