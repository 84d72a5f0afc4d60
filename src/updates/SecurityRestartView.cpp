/*
 * Builds the screen shown before a security restart and ties it to the SecurityRestartCountdown it
 * owns. The constructor lays a panel with the ring, the texts and the buttons over a veil. Mapping
 * the view starts the countdown and the appearance animation; unmapping stops the countdown.
 * Changes of left go to Ring::setLeft, which sets the number and animates the arc, while the
 * buttons call postpone and restartNow. Header and Ring parent a child by hand, so each must also
 * unparent it.
 */
#include "updates/SecurityRestartView.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/Stylesheets.h"
#include "design/Typography.h"
#include "design/VnPanel.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "platform/Localize.h"
#include "updates/FixedWidth.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdateIllustration.h"
#include "updates/Updater.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double ringLineWidth = 6;

// The panel's header: a deep green gradient with a glow in its middle, the
// ring centred on it.
class Header : public Gtk::Widget {
public:
    // The ring becomes a direct child through set_parent, and GTK expects such a child to be
    // unparented before its parent is finalized. The destroy signal does this when GTK disposes of
    // the widget first, the destructor when the C++ object goes first.
    explicit Header(Gtk::Widget& ring)
        : m_ring(&ring)
    {
        add_css_class("vn-security-restart-header");
        ring.set_parent(*this);
        m_destroyConnection = signal_destroy().connect([this] { release(); });
    }

    ~Header() override
    {
        // Disconnecting comes first so that the handler cannot run on a half-destroyed object.
        // gobj() is null once the GTK object is gone, and then there is nothing left to unparent.
        m_destroyConnection.disconnect();
        if (gobj())
            release();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        // A baseline of -1 tells GTK that the widget has none.
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = orientation == Gtk::Orientation::VERTICAL ? SecurityRestartView::headerHeight : SecurityRestartView::ringSide;
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        if (!m_ring)
            return;
        int side = SecurityRestartView::ringSide;
        // Centres the ring at its fixed side: a header 460 wide and 190 high puts the ring of 128
        // at x 166 and y 31.
        m_ring->size_allocate(Gtk::Allocation((width - side) / 2, (height - side) / 2, side, side), -1);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto* s = snapshot->gobj();
        auto bounds = drawing::rect(0, 0, get_width(), get_height());
        drawing::linearGradient(s, bounds,
            LinearGradient::evenlySpaced({ Color::fromHex("#0E3B32"), Color::fromHex("#071B22") }, UnitPoint::top(), UnitPoint::bottom()));
        Color glow = Color::fromHex("#3FD99A");
        // The glow fades from 0.35 opacity to none in the same green, so it leaves no edge on the
        // gradient below it.
        drawing::radialGradient(s, bounds, UnitPoint::center(), 200, glow.withOpacity(0.35), glow.withOpacity(0));
        if (m_ring)
            snapshot_child(*m_ring, snapshot);
    }

private:
    // Clearing m_ring makes a second call do nothing and keeps allocation and drawing away from a
    // ring that is no longer a child.
    void release()
    {
        if (m_ring)
            m_ring->unparent();
        m_ring = nullptr;
    }

    Gtk::Widget* m_ring;
    sigc::connection m_destroyConnection;
};

Gtk::Label* centredLabel(const std::string& text, const std::string& face, double size)
{
    return wrappingLabel(text, face, size, Gtk::Align::CENTER);
}

}

SecurityRestartView::Ring::Ring()
{
    add_css_class("vn-security-restart-ring");
    m_middle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_middle->set_halign(Gtk::Align::CENTER);
    m_middle->set_valign(Gtk::Align::CENTER);
    auto* picture = makeUpdateIllustration("ill-zen", 46);
    picture->set_halign(Gtk::Align::CENTER);
    m_middle->append(*picture);
    m_number = Gtk::make_managed<Gtk::Label>(std::to_string(SecurityRestartCountdown::seconds));
    applyFont(*m_number, "Unbounded-Bold", 26);
    // Figures of one width, so the number does not wobble as it counts.
    auto attributes = m_number->get_attributes();
    auto features = Pango::Attribute::create_attr_font_features("tnum");
    attributes.insert(features);
    m_number->set_attributes(attributes);
    m_number->add_css_class("vn-security-restart-number");
    m_middle->append(*m_number);
    m_middle->set_parent(*this);
    // The arc is painted in snapshot_vfunc, so each step of the animation has to ask for a new
    // drawing.
    m_fraction.changed().connect([this] { queue_draw(); });
    m_destroyConnection = signal_destroy().connect([this] {
        if (m_middle)
            m_middle->unparent();
        m_middle = nullptr;
    });
}

SecurityRestartView::Ring::~Ring()
{
    m_destroyConnection.disconnect();
    if (gobj() && m_middle)
        m_middle->unparent();
}

// The number changes at once while the arc glides to its new end, linearly over one second. As
// that equals the tick interval, the arc moves evenly from tick to tick. With 45 seconds left the
// target is 45 / 60 = 0.75; a negative count is shown as 0.
void SecurityRestartView::Ring::setLeft(int left)
{
    int shown = std::max(left, 0);
    m_number->set_text(std::to_string(shown));
    double fraction = std::clamp(shown / double(SecurityRestartCountdown::seconds), 0.0, 1.0);
    m_fraction.animateTo(fraction, TimedCurve { 1.0, CubicBezier::linear() });
}

Gtk::SizeRequestMode SecurityRestartView::Ring::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SecurityRestartView::Ring::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = ringSide;
}

void SecurityRestartView::Ring::size_allocate_vfunc(int width, int height, int)
{
    if (!m_middle)
        return;
    int ignored = 0, middleWidth = 0, middleHeight = 0;
    // The natural width comes first because the height is then asked for that width. The column
    // keeps its natural size and is centred in the ring; the values not needed all go to ignored.
    m_middle->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, middleWidth, ignored, ignored);
    m_middle->measure(Gtk::Orientation::VERTICAL, middleWidth, ignored, middleHeight, ignored, ignored);
    m_middle->size_allocate(Gtk::Allocation((width - middleWidth) / 2, (height - middleHeight) / 2, middleWidth, middleHeight), -1);
}

void SecurityRestartView::Ring::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = get_width();
    double height = get_height();
    auto bounds = drawing::rect(0, 0, width, height);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    // The stroke lies half on each side of its path, so half its width is taken off to keep it
    // inside the widget: a side of 128 gives 64 - 3 = 61.
    double radius = std::min(width, height) / 2 - ringLineWidth / 2;
    double cx = width / 2;
    double cy = height / 2;
    cairo_set_line_width(cr, ringLineWidth);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_stroke(cr);
    double fraction = std::clamp(m_fraction.value(), 0.0, 1.0);
    // An empty arc is skipped, since round caps could still leave a dot at the top.
    if (fraction > 0) {
        // From the top, clockwise.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, cy - radius, 0, cy + radius);
        // The gradient spans the whole circle from top to bottom, not the arc, so the colours stay
        // in place while the arc shortens.
        Color top = Color::fromHex("#7CF2C0");
        Color bottom = Color::fromHex("#1F9A6A");
        cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
        cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
        cairo_set_source(cr, gradient);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_new_sub_path(cr);
        // Cairo's angles start at three o'clock and grow clockwise here because y points down, so
        // -M_PI / 2 is the top. A fraction of 0.75 ends at M_PI, nine o'clock.
        cairo_arc(cr, cx, cy, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * fraction);
        cairo_stroke(cr);
        cairo_pattern_destroy(gradient);
    }
    // The caller owns the context and must destroy it to finish the drawing. The column is added
    // afterwards and so lies above the ring.
    cairo_destroy(cr);
    if (m_middle)
        snapshot_child(*m_middle, snapshot);
}

// The release's own notes take precedence; the general text serves when there is no offer or the
// offer has no notes.
std::string SecurityRestartView::message(const Updater& updater)
{
    const auto& info = updater.info.get();
    if (info && info->notes)
        return *info->notes;
    return L("Une faille vient d'être corrigée. Vos onglets sont enregistrés : Vantrel redémarre et vous les retrouverez tels quels.");
}

std::string SecurityRestartView::footer(const Updater& updater)
{
    const auto& info = updater.info.get();
    return formatL("Vantrel %@ · vérifié par empreinte SHA-256", { info ? info->version : std::string() });
}

// The texts, the highlights and the presence of the postpone button are taken from the updater
// once, here. A later change of its info does not alter a view already built.
SecurityRestartView::SecurityRestartView(Updater& updater, SecurityRestartCountdown::Dependencies dependencies)
    : m_countdown(updater, std::move(dependencies))
{
    installAreaStylesheet("release-screens.css");
    add_css_class("vn-security-restart");
    set_hexpand(true);
    set_vexpand(true);

    auto* veil = Gtk::make_managed<Gtk::Box>();
    veil->add_css_class("vn-security-restart-veil");
    veil->set_hexpand(true);
    veil->set_vexpand(true);
    m_veil = veil;
    set_child(*veil);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->add_css_class("vn-security-restart-card");
    content->set_overflow(Gtk::Overflow::HIDDEN);
    m_ring = Gtk::make_managed<Ring>();
    content->append(*Gtk::make_managed<Header>(*m_ring));

    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    // Margins of 24 leave 412 of the panel's 460, enough for the text column of 380.
    body->set_margin(24);
    auto* title = centredLabel(L("Correctif de sécurité important"), displayFontName(FontWeight::semibold), 21);
    body->append(*title);
    m_message = centredLabel(message(updater), uiFontName(FontWeight::regular), 13);
    m_message->add_css_class("vn-secondary");
    auto* messageWidth = Gtk::make_managed<FixedWidth>(textWidth, *m_message);
    messageWidth->set_halign(Gtk::Align::CENTER);
    body->append(*messageWidth);
    if (const auto& info = updater.info.get(); info && info->highlights && !info->highlights->empty()) {
        // The smaller of size and limit keeps the end iterator in range: five highlights give the
        // first three, two give both.
        std::vector<std::string> first(info->highlights->begin(), info->highlights->begin() + std::min(info->highlights->size(), highlightLimit));
        m_highlights = Gtk::make_managed<UpdateHighlights>(first, false);
        m_highlights->set_halign(Gtk::Align::START);
        auto* highlightsWidth = Gtk::make_managed<FixedWidth>(textWidth, *m_highlights);
        highlightsWidth->set_halign(Gtk::Align::CENTER);
        body->append(*highlightsWidth);
    }

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    buttons->set_halign(Gtk::Align::CENTER);
    buttons->set_margin_top(4);
    if (!m_countdown.postponed()) {
        m_postpone = Gtk::make_managed<Gtk::Button>(L("Dans 10 minutes"));
        m_postpone->set_valign(Gtk::Align::CENTER);
        VnQuietButtonStyle::apply(*m_postpone);
        setAccessibleName(*m_postpone, L("Dans 10 minutes"));
        m_postpone->signal_clicked().connect([this] { m_countdown.postpone(); });
        buttons->append(*m_postpone);
    }
    m_restart = Gtk::make_managed<Gtk::Button>(L("Redémarrer maintenant"));
    m_restart->set_valign(Gtk::Align::CENTER);
    VnPrimaryButtonStyle::apply(*m_restart, false);
    setAccessibleName(*m_restart, L("Redémarrer maintenant"));
    m_restart->signal_clicked().connect([this] { m_countdown.restartNow(); });
    buttons->append(*m_restart);
    body->append(*buttons);

    m_footer = centredLabel(footer(updater), uiFontName(FontWeight::regular), 10.5);
    m_footer->add_css_class("vn-tertiary");
    body->append(*m_footer);
    content->append(*body);

    m_panel = Gtk::make_managed<VnPanel>();
    m_panel->setChild(Gtk::make_managed<FixedWidth>(panelWidth, *content));
    m_panel->set_halign(Gtk::Align::CENTER);
    m_panel->set_valign(Gtk::Align::CENTER);
    add_overlay(*m_panel);

    // No first call is needed: left starts at 60 and the ring is built with that number and a full
    // arc.
    m_connections += m_countdown.left.changed().connect([this] { m_ring->setLeft(m_countdown.left.get()); });
    m_appear.changed().connect([this] { updateAppearance(); });
    // m_appear has not changed yet, so its starting value of 0 is applied by hand; otherwise the
    // veil and panel would keep their default look until the animation's first step.
    updateAppearance();
    // The count is tied to mapping, so it runs while the view is mapped and, after an unmap,
    // resumes with the seconds that were left.
    signal_map().connect([this] {
        m_countdown.start();
        m_appear.animateTo(1, appearSpring);
    });
    signal_unmap().connect([this] { m_countdown.stop(); });
}

SecurityRestartView::~SecurityRestartView()
{
    // The ring's updates are cut off before the countdown stops. The countdown's own destructor
    // stops it again, which is harmless because the cancel function is cleared by then.
    m_connections.clear();
    m_countdown.stop();
}

Gtk::Label& SecurityRestartView::numberLabel() const
{
    return m_ring->number();
}

// Maps the animated value to the look: 0 gives no veil and an invisible panel at scale 0.92, 1
// gives the veil 0.5 and the panel full opacity and size. The opacities are clamped because a
// spring can pass its target; the scale may follow it, so 1.05 gives 1.004.
void SecurityRestartView::updateAppearance()
{
    double appear = m_appear.value();
    m_veil->set_opacity(std::clamp(veilOpacity * appear, 0.0, 1.0));
    m_panel->setContentScale(0.92 + 0.08 * appear);
    m_panel->setContentOpacity(std::clamp(appear, 0.0, 1.0));
}

}
