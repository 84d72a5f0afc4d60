/*
 * Lays out and draws the audio focus screen: a column of labels with a return button over a veil
 * and three pulsing rings, with the tab's web view kept as a tiny child. Mapping the widget starts
 * a frame callback that advances the time and asks for a redraw, and unmapping stops it;
 * snapshot_vfunc turns that time into ring sizes and opacities. The web view and the column are
 * parented by hand, so the widget places, draws and releases them itself.
 */
#include "shell/AudioFocusPlaceholder.h"

#include "design/ChildRelease.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Spring.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

// The web layer's header names WebKit types without including WebKit.
#include <webkit/webkit.h>

#include "web/WebViewHost.h"

#include <gtkmm/box.h>

#include <cmath>

namespace vantrel {

namespace {

// Diameters at scale 1, from the innermost ring out. The drawing loop counts to 3 and must match.
constexpr double ringSizes[] = { 90, 130, 170 };

}

AudioFocusPlaceholder::AudioFocusPlaceholder(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Pane pane)
    : m_store(store)
    , m_tab(std::move(tab))
    , m_pane(pane)
{
    add_css_class("vn-audio-focus");
    releaseChildrenOnDestroy(*this);

    // The page stays in the window, one point wide, so its sound goes on.
    if (m_tab) {
        m_host = WebViewHost::create(m_tab);
        m_host->set_opacity(0.01);
        // Pointer events pass the hidden page by, so a click cannot land on it.
        m_host->set_can_target(false);
        m_host->set_hexpand(false);
        m_host->set_vexpand(false);
        m_host->set_parent(*this);
    }

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    column->set_halign(Gtk::Align::CENTER);
    column->set_valign(Gtk::Align::CENTER);
    auto* wave = Gtk::make_managed<SymbolImage>("waveform", 40, FontWeight::medium);
    wave->add_css_class("vn-audio-focus-wave");
    // As large as the widest ring; half of it is the 85 that snapshot_vfunc uses to find the
    // rings' centre, so these numbers change together.
    wave->set_size_request(170, 170);
    column->append(*wave);
    auto* heading = Gtk::make_managed<Gtk::Label>(L("Focus Audio"));
    applyFont(*heading, displayFontName(FontWeight::semibold), 22);
    heading->add_css_class("vn-audio-focus-heading");
    column->append(*heading);
    m_title = Gtk::make_managed<Gtk::Label>(m_tab ? m_tab->displayTitle() : std::string());
    applyFont(*m_title, uiFontName(FontWeight::regular), 12);
    m_title->add_css_class("vn-audio-focus-title");
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    m_title->set_single_line_mode(true);
    m_title->set_max_width_chars(50);
    column->append(*m_title);
    auto* note = Gtk::make_managed<Gtk::Label>(L("Rendu graphique coupé · GPU au repos · seul le son continue"));
    applyFont(*note, uiFontName(FontWeight::regular), 11);
    note->add_css_class("vn-audio-focus-note");
    column->append(*note);
    m_return = Gtk::make_managed<Gtk::Button>(L("Revenir à la page"));
    m_return->add_css_class("vn-audio-focus-return");
    m_return->set_halign(Gtk::Align::CENTER);
    setAccessibleName(*m_return, L("Revenir à la page"));
    m_return->signal_clicked().connect(sigc::mem_fun(*this, &AudioFocusPlaceholder::returnToPage));
    column->append(*m_return);
    m_column = column;
    m_column->set_parent(*this);

    // The rings start pulsing when the placeholder comes on screen.
    signal_map().connect([this] {
        m_pulse = true;
        if (!m_tickID)
            m_tickID = add_tick_callback(sigc::mem_fun(*this, &AudioFocusPlaceholder::tick));
    });
    // Stops the redraws while off screen, and the zero id lets the next map add the callback
    // again. m_startTime is kept, so the pulse resumes at the phase it would have reached by then.
    signal_unmap().connect([this] {
        if (m_tickID)
            remove_tick_callback(m_tickID);
        m_tickID = 0;
    });
}

AudioFocusPlaceholder::~AudioFocusPlaceholder()
{
    // Children parented by hand have to be let go before the widget is finalized.
    unparentChildren(*this);
}

void AudioFocusPlaceholder::returnToPage()
{
    if (!m_tab)
        return;
    // The toggle acts on the active tab: the tab is selected into its own
    // pane, which takes the focus, so the toggle turns off this tab's audio
    // focus rather than that of the tab in the other pane.
    bool split = m_store.tabWithID(m_store.secondaryID.get()) != nullptr;
    m_store.select(m_tab, split ? std::optional<Pane>(m_pane) : std::nullopt);
    if (split)
        m_store.focusedPane.set(m_pane);
    // Checked again after the selection: if another tab were active the toggle would act on that
    // one, and if the focus were already off it would turn it on.
    if (m_store.activeTab() == m_tab && m_tab->isAudioFocus.get())
        m_store.toggleAudioFocus();
}

bool AudioFocusPlaceholder::tick(const Glib::RefPtr<Gdk::FrameClock>& clock)
{
    // Frame times are in microseconds. The negative m_startTime marks the first frame, which makes
    // m_time begin at 0.
    double now = static_cast<double>(clock->get_frame_time()) / 1e6;
    if (m_startTime < 0)
        m_startTime = now;
    m_time = now - m_startTime;
    queue_draw();
    // Returning true keeps the callback installed for the next frame.
    return true;
}

void AudioFocusPlaceholder::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    int ignored = 0;
    // Only the column is asked, so the page's own size never affects the pane. A baseline of -1
    // means none.
    m_column->measure(orientation, forSize, minimum, natural, ignored, ignored);
    minimumBaseline = naturalBaseline = -1;
}

void AudioFocusPlaceholder::size_allocate_vfunc(int width, int height, int baseline)
{
    // In an 800 × 600 pane the page gets the single point at (400, 300).
    if (m_host)
        m_host->size_allocate(Gtk::Allocation(width / 2, height / 2, 1, 1), baseline);
    m_column->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void AudioFocusPlaceholder::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    // Painted back to front: veil, page, rings, then the column, so the text and the button stay
    // on top.
    drawing::fillRounded(snapshot, drawing::rect(0, 0, width, height), 0, Color { 0, 0, 0, 0.35 });
    if (m_host)
        snapshot_child(*m_host, snapshotRef);

    // The rings sit behind the wave symbol, at the top of the column.
    int columnHeight = 0;
    int ignored = 0;
    // Takes the column's natural height, because the column is centred in the full height. For a
    // pane 600 high and a column of 340, its top is at 130 and the rings' centre at 215.
    m_column->measure(Gtk::Orientation::VERTICAL, static_cast<int>(width), ignored, columnHeight, ignored, ignored);
    double centerX = width / 2;
    double centerY = (height - columnHeight) / 2 + 85;
    CubicBezier ease = CubicBezier::easeInOut();
    for (int ring = 0; ring < 3; ++ring) {
        // Each ring breathes between 0.94 and 1.08 over 2 s, there and back,
        // starting 0.3 s after the one inside it.
        double phase = 0;
        if (m_pulse) {
            double elapsed = std::max(0.0, m_time - 0.3 * ring);
            // Runs from 0 up to 2 over four seconds; the part above 1 is folded back for the
            // return. At 3 s the inner ring has cycle 1.5 and so 0.5 before easing, while the
            // outer one, 0.6 s behind, has 1.2 and so 0.8.
            double cycle = std::fmod(elapsed, 2 * pulseDuration) / pulseDuration;
            phase = ease(cycle <= 1 ? cycle : 2 - cycle);
        }
        double scale = 0.94 + (1.08 - 0.94) * phase;
        // Fades as the ring grows: the inner ring goes from 84.6 wide at 0.7 to 97.2 wide at 0.2,
        // and the stroke takes a quarter of that opacity.
        double opacity = 0.7 + (0.2 - 0.7) * phase;
        double diameter = ringSizes[ring] * scale;
        auto bounds = drawing::rect(centerX - diameter / 2, centerY - diameter / 2, diameter, diameter);
        drawing::strokeInside(snapshot, bounds, diameter / 2, 1, Color { 1, 1, 1, 0.25 * opacity });
    }
    snapshot_child(*m_column, snapshotRef);
}

}
