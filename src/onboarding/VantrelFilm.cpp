#include "onboarding/VantrelFilm.h"

#include "design/Accessibility.h"
#include "design/ChildRelease.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace vantrel {

VantrelFilm::VantrelFilm(std::function<void()> onFinish)
    : m_onFinish(std::move(onFinish))
    , m_renderer(L(tagline))
{
    installAreaStylesheet("onboarding.css");
    add_css_class("vn-film");
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    releaseChildrenOnDestroy(*this);

    m_skip = Gtk::make_managed<Gtk::Button>();
    auto* skipLabel = Gtk::make_managed<Gtk::Label>(L("Passer"));
    applyFont(*skipLabel, uiFontName(FontWeight::medium), 12.5);
    m_skip->set_child(*skipLabel);
    m_skip->add_css_class("vn-film-skip");
    // Each button is reached with Tab while it shows (updateControls): a
    // button that has not appeared yet cannot be pressed by a key early.
    m_skip->set_focusable(false);
    setAccessibleName(*m_skip, L("Passer"));
    m_skip->signal_clicked().connect(sigc::mem_fun(*this, &VantrelFilm::finish));
    m_skip->set_parent(*this);

    m_arrow = Gtk::make_managed<Gtk::Button>();
    auto* capsule = Gtk::make_managed<Gtk::Box>();
    capsule->add_css_class("vn-film-arrow-capsule");
    capsule->set_size_request(58, 36);
    auto* symbol = Gtk::make_managed<SymbolImage>("arrow.right", 15, FontWeight::bold);
    symbol->set_hexpand(true);
    symbol->set_halign(Gtk::Align::CENTER);
    symbol->set_valign(Gtk::Align::CENTER);
    capsule->append(*symbol);
    m_arrow->set_child(*capsule);
    m_arrow->add_css_class("vn-film-arrow");
    m_arrow->set_focusable(false);
    PressableStyle::apply(*m_arrow);
    setAccessibleName(*m_arrow, L("Continuer"));
    m_arrow->signal_clicked().connect(sigc::mem_fun(*this, &VantrelFilm::finish));
    m_arrow->set_parent(*this);

    // The renderer draws the tagline word by word; this label, in its
    // place and never drawn, is what a screen reader reads of it.
    m_taglineText = Gtk::make_managed<Gtk::Label>(L(tagline));
    m_taglineText->add_css_class("vn-film-tagline");
    m_taglineText->set_opacity(0);
    m_taglineText->set_can_target(false);
    m_taglineText->set_parent(*this);

    // Escape skips wherever the focus is; Return leads on once the arrow is
    // nearly shown. The keys are taken at the window on their way down, so
    // neither a focused control nor the window's own Return binding takes
    // them first; a key that does nothing here goes on.
    m_keys = Gtk::EventControllerKey::create();
    m_keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return handleKey(keyval); }, false);

    // Each appearance starts the film again at 0.
    signal_map().connect([this] {
        m_start.reset();
        m_now = 0;
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && !m_keysWindow) {
            window->add_controller(m_keys);
            m_keysWindow = window;
        }
        // The clock starts once the main loop has had a moment with nothing
        // else to do. The toolkit announces the program to screen readers
        // from an idle of low priority: an endless film whose frames follow
        // each other without a pause on a slow renderer would hold that back
        // for as long as the onboarding runs. A bound keeps the film from
        // waiting on a loop that is never idle.
        m_clockGate.disconnect();
        m_clockBound.disconnect();
        m_clockGate = Glib::signal_idle().connect([this] {
            startClock();
            return false;
        }, Glib::PRIORITY_LOW);
        m_clockBound = Glib::signal_timeout().connect([this] {
            startClock();
            return false;
        }, clockGateBoundMilliseconds);
        updateControls();
    });
    signal_unmap().connect([this] {
        releaseKeys();
        m_clockGate.disconnect();
        m_clockBound.disconnect();
        if (m_tickID)
            remove_tick_callback(m_tickID);
        m_tickID = 0;
    });
    updateControls();
}

VantrelFilm::~VantrelFilm()
{
    m_clockGate.disconnect();
    m_clockBound.disconnect();
    releaseKeys();
    unparentChildren(*this);
}

void VantrelFilm::releaseKeys()
{
    if (m_keysWindow)
        m_keysWindow->remove_controller(m_keys);
    m_keysWindow = nullptr;
}

bool VantrelFilm::handleKey(guint keyval)
{
    if (m_finished || !get_mapped())
        return false;
    if (keyval == GDK_KEY_Escape) {
        finish();
        return true;
    }
    bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    FilmFrame f = frame();
    if (enter && f.arrowTakesReturn) {
        finish();
        return true;
    }
    // "Passer" keeps the keyboard a moment after it has faded (until the
    // arrow can take it): meanwhile it takes no key.
    bool press = enter || keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space;
    if (press && m_skip->has_focus() && !f.skipVisible)
        return true;
    return false;
}

void VantrelFilm::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    updateControls();
    if (m_onFinish)
        m_onFinish();
}

double VantrelFilm::time() const
{
    if (m_fixedTime)
        return *m_fixedTime;
    return m_start ? m_now - *m_start : 0;
}

FilmFrame VantrelFilm::frame() const
{
    return FilmFrame::at(time(), get_width(), get_height());
}

void VantrelFilm::setFixedTime(std::optional<double> seconds)
{
    m_fixedTime = seconds;
    m_start.reset();
    updateControls();
    queue_draw();
}

void VantrelFilm::startClock()
{
    m_clockGate.disconnect();
    m_clockBound.disconnect();
    if (!m_tickID && get_mapped())
        m_tickID = add_tick_callback(sigc::mem_fun(*this, &VantrelFilm::tick));
}

bool VantrelFilm::tick(const Glib::RefPtr<Gdk::FrameClock>& clock)
{
    m_now = static_cast<double>(clock->get_frame_time()) / 1e6;
    if (!m_start)
        m_start = m_now;
    updateControls();
    queue_draw();
    return true;
}

void VantrelFilm::updateControls()
{
    FilmFrame f = frame();
    m_skip->set_opacity(f.skipVisible ? 1 : 0);
    m_skip->set_can_target(f.skipVisible);
    m_arrow->set_opacity(f.arrowOpacity);
    m_arrow->set_can_target(f.arrowTakesClicks);
    // Out of sight, a button is out of a screen reader's hearing too; so are
    // both once the film is over and fading out under the welcome.
    bool skipHeard = f.skipVisible && !m_finished;
    if (skipHeard != m_skipHeard) {
        m_skipHeard = skipHeard;
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_skip->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, skipHeard ? FALSE : TRUE, -1);
    }
    if (m_finished)
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_arrow->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // Tab reaches a button while it shows. The keyboard on "Passer" as it
    // fades goes on to the arrow once the arrow can be pressed.
    bool skipHadFocus = m_skip->has_focus();
    m_skip->set_focusable(skipHeard);
    m_arrow->set_focusable(f.arrowTakesClicks && !m_finished);
    if (skipHadFocus && !f.skipVisible && f.arrowTakesClicks && !m_finished)
        m_arrow->grab_focus();
}

Gtk::SizeRequestMode VantrelFilm::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VantrelFilm::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void VantrelFilm::size_allocate_vfunc(int width, int height, int)
{
    FilmFrame f = FilmFrame::at(time(), width, height);
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    m_arrow->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    int arrowWidth = natural;
    m_arrow->measure(Gtk::Orientation::VERTICAL, arrowWidth, minimum, natural, ignored, ignored);
    int arrowHeight = natural;
    m_arrow->size_allocate(Gtk::Allocation(static_cast<int>(width / 2.0 - arrowWidth / 2.0), static_cast<int>(f.arrowY - arrowHeight / 2.0), arrowWidth, arrowHeight), -1);
    m_skip->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    int skipWidth = natural;
    m_skip->measure(Gtk::Orientation::VERTICAL, skipWidth, minimum, natural, ignored, ignored);
    int skipHeight = natural;
    m_skip->size_allocate(Gtk::Allocation(width - 22 - skipWidth, 22, skipWidth, skipHeight), -1);
    // Across the line where the words rise.
    m_taglineText->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    int taglineHeight = std::max(natural, static_cast<int>(f.wordSize * 1.4));
    m_taglineText->size_allocate(Gtk::Allocation(0, static_cast<int>(f.taglineY - taglineHeight / 2.0), width, taglineHeight), -1);
}

void VantrelFilm::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    FilmFrame f = frame();
    m_renderer.draw(s, f, get_pango_context(), get_scale_factor());
    snapshot_child(*m_skip, snapshot);
    if (f.arrowOpacity > 0) {
        float cx = static_cast<float>(f.width / 2);
        float cy = static_cast<float>(f.arrowY);
        graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
        graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
        gtk_snapshot_save(s);
        gtk_snapshot_translate(s, &centre);
        gtk_snapshot_scale(s, static_cast<float>(f.arrowScale), static_cast<float>(f.arrowScale));
        gtk_snapshot_translate(s, &back);
        snapshot_child(*m_arrow, snapshot);
        gtk_snapshot_restore(s);
    }
}

}
