/*
 * Draws the download state on a small button and opens the panel from it. Two signals of the store
 * drive it: items leads to update, which hands the running flag and overall progress to Face, and
 * pulse leads to pulsed, which schedules the bump on Face's animated scale. Face does its own
 * measuring, placing and drawing, and the button's query methods read back from it. setOpen
 * creates a panel for each opening, while the popover's closed handler takes it away, however the
 * popover came to close. Delayed bumps can outlast the button, so they check a shared flag before
 * touching it.
 */
#include "pagetools/DownloadsButton.h"

#include "design/Accessibility.h"
#include "design/ChildRelease.h"
#include "design/AnimatedValue.h"
#include "design/Drawing.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "library/DownloadStore.h"
#include "pagetools/DownloadsPanel.h"
#include "pagetools/PageToolsStyle.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <gtkmm/popover.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace vantrel {

namespace {

// Holds plain pointers without owning them: the constructor adds each button and the destructor
// removes it. As a function's static, the list is built on first use, whatever the order in which
// other globals start.
std::vector<DownloadsButton*>& liveButtons()
{
    static std::vector<DownloadsButton*> buttons;
    return buttons;
}

}

// The face: a 28 × 26 frame holding the ring and the arrow in a centred
// 20 × 20 frame, scaled about its centre by the bump.
class DownloadsButton::Face : public Gtk::Widget {
public:
    static constexpr int width = 28;
    static constexpr int height = 26;
    static constexpr int ringSide = 20;

    // Face derives straight from Gtk::Widget, which does not manage children for it. It therefore
    // parents the arrow itself, and must also measure, place, draw and unparent it.
    Face()
    {
        releaseChildrenOnDestroy(*this);
        m_arrow = Gtk::make_managed<SymbolImage>("arrow.down", 11, FontWeight::bold);
        m_arrow->set_parent(*this);
        // The scale is applied only while drawing, so a change needs a redraw and no new layout.
        m_scale.changed().connect([this] { queue_draw(); });
    }
    ~Face() override { unparentChildren(*this); }

    void show(bool running, double progress)
    {
        m_running = running;
        // Kept as given; the drawing code limits it to 0 to 1.
        m_progress = progress;
        if (running) {
            m_arrow->add_css_class("vn-accent-text");
            m_arrow->setColorOpacity(1);
        } else {
            m_arrow->remove_css_class("vn-accent-text");
            m_arrow->setColorOpacity(0.62);
        }
        queue_draw();
    }

    bool running() const { return m_running; }
    double progress() const { return m_progress; }
    bool accent() const { return m_arrow->has_css_class("vn-accent-text"); }
    AnimatedValue& scale() { return m_scale; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
        // -1 tells GTK that the widget has no baseline.
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int allocatedWidth, int allocatedHeight, int) override
    {
        int minimum = 0, natural = 0, baseline = 0;
        // GTK expects a child to be measured before it is allocated. The arrow gets its natural
        // size, centred: 12 wide in a width of 28, it would start at x = 8.
        m_arrow->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        int arrowWidth = natural;
        m_arrow->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
        int arrowHeight = natural;
        Gtk::Allocation place((allocatedWidth - arrowWidth) / 2, (allocatedHeight - arrowHeight) / 2, arrowWidth, arrowHeight);
        m_arrow->size_allocate(place, -1);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GtkSnapshot* shot = snapshot->gobj();
        double w = get_width();
        double h = get_height();
        double scale = m_scale.value();
        gtk_snapshot_save(shot);
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(w / 2), static_cast<float>(h / 2));
        // Moves the origin to the centre, scales, then moves it back, so the centre stays fixed.
        // At 28 × 26 and scale 1.35, the point (14, 13) does not move, while the corner (0, 0) is
        // drawn at (-4.9, -4.55).
        gtk_snapshot_translate(shot, &centre);
        gtk_snapshot_scale(shot, static_cast<float>(scale), static_cast<float>(scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-w / 2), static_cast<float>(-h / 2));
        gtk_snapshot_translate(shot, &back);
        if (m_running) {
            Color primary = drawing::foreground(GTK_WIDGET(gobj()));
            Color accent = accentColor();
            graphene_rect_t bounds = drawing::rect(0, 0, w, h);
            cairo_t* cr = gtk_snapshot_append_cairo(shot, &bounds);
            // The 2-wide stroke straddles its path. A radius of 9 puts the outer edge at 10, which
            // fills the 20-wide ring frame exactly.
            double radius = (ringSide - 2) / 2.0;
            cairo_set_line_width(cr, 2);
            cairo_set_source_rgba(cr, primary.r, primary.g, primary.b, 0.12);
            cairo_arc(cr, w / 2, h / 2, radius, 0, 2 * M_PI);
            cairo_stroke(cr);
            double fraction = std::clamp(m_progress, 0.0, 1.0);
            // At zero nothing is drawn, because a round cap would leave a dot even on an arc of no
            // length.
            if (fraction > 0) {
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_source_rgba(cr, accent.r, accent.g, accent.b, accent.a);
                // Starts at the top and runs clockwise, as y points down. A fraction of 0.25 ends
                // at angle 0, on the right.
                cairo_arc(cr, w / 2, h / 2, radius, -M_PI / 2, -M_PI / 2 + fraction * 2 * M_PI);
                cairo_stroke(cr);
            }
            // Releasing the context completes the drawing recorded in the snapshot, so it comes
            // before the arrow is added.
            cairo_destroy(cr);
        }
        // Drawn before the restore, so the arrow grows together with the ring.
        snapshot_child(*m_arrow, snapshot);
        gtk_snapshot_restore(shot);
    }

private:
    SymbolImage* m_arrow { nullptr };
    bool m_running { false };
    double m_progress { 0 };
    AnimatedValue m_scale { *this, 1.0 };
};

const std::vector<DownloadsButton*>& DownloadsButton::all()
{
    return liveButtons();
}

DownloadsButton::DownloadsButton(DownloadStore& store)
    : m_store(store)
{
    liveButtons().push_back(this);
    add_css_class("vn-button");
    add_css_class("vn-downloads-button");
    setTooltip(*this, L("Téléchargements"));
    setAccessibleName(*this, L("Téléchargements"));
    m_face = Gtk::make_managed<Face>();
    set_child(*m_face);
    PressableStyle::apply(*this);

    auto* popover = m_popover.attach(*this);
    popover->set_position(Gtk::PositionType::BOTTOM);
    popover->add_css_class("vn-downloads-popover");
    // Runs after a dismissal by the user as well as after popdown. Resetting m_open here lets the
    // next click open the popover again, and clearing m_panel keeps panel() from returning a
    // widget that has been released.
    popover->signal_closed().connect([this] {
        m_open = false;
        // The panel lives only while it shows.
        if (auto* shown = m_popover.get())
            shown->unset_child();
        m_panel = nullptr;
    });

    signal_clicked().connect([this] { setOpen(!m_open); });
    m_connections += m_store.items.changed().connect([this] { update(); });
    m_connections += m_store.pulse.changed().connect([this] { pulsed(); });
    update();
}

DownloadsButton::~DownloadsButton()
{
    *m_alive = false;
    // The store is held by reference and is not owned here, so its signals must stop reaching this
    // object before its members go.
    m_connections.clear();
    std::erase(liveButtons(), this);
}

void DownloadsButton::setOpen(bool open)
{
    auto* popover = m_popover.get();
    // Asking for the state already held does nothing, so a second setOpen(true) does not replace
    // the panel being shown.
    if (!popover || open == m_open)
        return;
    m_open = open;
    if (open) {
        m_panel = Gtk::make_managed<DownloadsPanel>(m_store);
        popover->set_child(*m_panel);
        popover->popup();
    } else {
        popover->popdown();
    }
}

bool DownloadsButton::showsRing() const
{
    return m_face->running();
}

double DownloadsButton::ringProgress() const
{
    return m_face->progress();
}

bool DownloadsButton::arrowIsAccent() const
{
    return m_face->accent();
}

bool DownloadsButton::isBumped() const
{
    // Looks at the target, not the current value: a spring still settling towards 1.0 no longer
    // counts as a bump.
    return m_face->scale().target() > 1.0;
}

double DownloadsButton::faceScale() const
{
    return m_face->scale().value();
}

void DownloadsButton::update()
{
    bool running = !m_store.active().empty();
    m_face->show(running, running ? m_store.overallProgress() : 0);
}

void DownloadsButton::pulsed()
{
    // Each new download bumps on its own, when its flying icon lands.
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer doesn't keep the flag alive. If the button is gone by the time this runs,
    // the lock fails and `this` is not touched. The return is posted from inside, so it comes 0.65
    // + 0.22 = 0.87 after the pulse.
    MainQueue::postAfter(bumpDelay, [this, alive] {
        if (!alive.lock() || !*alive.lock())
            return;
        m_face->scale().animateTo(bumpScale, Spring { 0.25, 0.45 });
        MainQueue::postAfter(bumpLength, [this, alive] {
            if (auto held = alive.lock(); held && *held)
                m_face->scale().animateTo(1.0, Spring { 0.35, 0.6 });
        });
    });
}

}
