/*
 * Offers to install the program on a card laid over a backdrop, with a looping picture of a mark
 * flying into a folder. One animated time from 0 to 1 drives the picture: each change queues a
 * redraw, and the drawing turns the time into a pose and paints both children from it. A one-shot
 * timer restarts the flight while the card is mapped. Pressing install sets a moving flag that
 * blocks a second press, keeps the card from being dismissed and stops the loop from restarting; a
 * failure clears the flag and shows the message.
 */
#include "updates/InstallPrompt.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/Stylesheets.h"
#include "design/PillButton.h"
#include "design/QuilmLogoMark.h"
#include "design/Drawing.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Distance from the icon's centre to the folder's, to the right. It equals the mark's last x in
// pose(), 220 * 1 - 110 = 110, so the two must change together or the mark lands beside the
// folder.
constexpr double folderOffset = 110;

Gtk::Label* promptLabel(const std::string& text, const std::string& face, double size)
{
    auto* label = wrappingLabel(text, face, size, Gtk::Align::CENTER);
    label->set_max_width_chars(58);
    return label;
}

// The Applications folder: a blue folder in a vertical gradient, its front
// flap over the back and its tab, with a white badge bearing an "A".
class FolderArt : public Gtk::Widget {
public:
    static constexpr double width = 92;
    static constexpr double height = 76;

    FolderArt() { set_can_target(false); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = static_cast<int>(orientation == Gtk::Orientation::HORIZONTAL ? width : height);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto bounds = drawing::rect(0, 0, width, height);
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        Color top = Color::fromHex("#7FB7FF");
        Color bottom = Color::fromHex("#3F7FE0");
        // Adds a rounded rectangle to the path without painting it, so several can be filled as
        // one shape. The new sub-path keeps the first arc from being joined by a line to the
        // previous shape.
        auto rounded = [cr](double x, double y, double w, double h, double r) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
            cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
        };
        // Fills the pending path and clears it. The gradient spans the widget's full height, not
        // the shape's, so the back and the flap agree at the same y and differ only by the shade.
        // The context holds its own reference to the pattern, so this one can be dropped at once.
        auto fill = [&](double shade) {
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
            cairo_pattern_add_color_stop_rgb(gradient, 0, top.r * shade, top.g * shade, top.b * shade);
            cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r * shade, bottom.g * shade, bottom.b * shade);
            cairo_set_source(cr, gradient);
            cairo_fill(cr);
            cairo_pattern_destroy(gradient);
        };
        // The back with its tab, a shade darker.
        rounded(2, 2, 0.42 * width, 0.3 * height, 6);
        // The tab reaches from y 2 to 24.8 and this body starts at 7.6: they overlap, and a single
        // fill paints both as one outline.
        rounded(2, 0.1 * height, width - 4, 0.88 * height, 9);
        fill(0.82);
        // The front flap.
        rounded(2, 0.24 * height, width - 4, 0.74 * height, 9);
        fill(1);
        // The badge, 26 points, a little below the middle.
        double cx = width / 2;
        double cy = 0.6 * height;
        cairo_arc(cr, cx, cy, 13, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_fill(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        auto font = fontFor(uiFontName(FontWeight::bold), 15);
        pango_layout_set_font_description(layout, font.gobj());
        pango_layout_set_text(layout, "A", -1);
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        // The layout is drawn from its top left corner, so half the measured text is taken off the
        // badge's centre.
        cairo_move_to(cr, cx - textWidth / 2.0, cy - textHeight / 2.0);
        cairo_set_source_rgb(cr, bottom.r, bottom.g, bottom.b);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_destroy(cr);
    }
};

// Paints a child centred on (x, y) of the owner. What is drawn meets the transforms last to first:
// the corner shift puts the child's middle on the origin, the scale then works about that middle,
// and the first translation carries it to (x, y). The children must be allocated at (0, 0),
// because snapshot_child adds the child's own position.
void drawAt(Gtk::Widget& owner, Gtk::Widget& child, const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y, double scale, double opacity)
{
    // Returns before the save, so the snapshot's stack stays balanced.
    if (opacity <= 0)
        return;
    auto* s = snapshot->gobj();
    gtk_snapshot_save(s);
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t corner = GRAPHENE_POINT_INIT(-child.get_width() / 2.0f, -child.get_height() / 2.0f);
    gtk_snapshot_translate(s, &corner);
    gtk_snapshot_push_opacity(s, std::clamp(opacity, 0.0, 1.0));
    owner.snapshot_child(child, snapshot);
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}

// Both parts are attached with set_parent, so this widget has to unparent them itself: release()
// does it on the destroy signal or in the destructor, whichever comes first.
InstallPrompt::Icon::Icon()
{
    add_css_class("vn-install-prompt-icon");
    set_can_target(false);
    m_folder = Gtk::make_managed<FolderArt>();
    m_folder->set_parent(*this);
    m_mark = Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields { .size = 78, .grow = 1, .shine = -1, .zidore = 1, .animated = true });
    m_mark->set_parent(*this);
    m_t.changed().connect([this] { queue_draw(); });
    m_destroyConnection = signal_destroy().connect([this] { release(); });
}

InstallPrompt::Icon::~Icon()
{
    // Disconnected first, so the signal cannot call into an object being destroyed. With the C
    // object already gone there is nothing left to unparent.
    m_destroyConnection.disconnect();
    if (gobj())
        release();
}

// Clears the pointers after unparenting: a second call does nothing, and layout and drawing skip
// the parts.
void InstallPrompt::Icon::release()
{
    for (Gtk::Widget* child : { m_folder, static_cast<Gtk::Widget*>(m_mark) }) {
        if (child)
            child->unparent();
    }
    m_folder = nullptr;
    m_mark = nullptr;
}

// x runs evenly from -110 to 110 while y follows half a sine, negative being up: t = 0.5 gives (0,
// -60). The scale holds at 1 until 0.7, then falls to 0.55 at 1; t = 0.85 gives 1 - 0.45 * 0.15 /
// 0.3 = 0.775. The mark disappears at once past 0.97, when it is over the folder.
InstallPrompt::Icon::Pose InstallPrompt::Icon::pose(double t)
{
    return Pose {
        .x = 220 * t - 110,
        .y = -60 * std::sin(M_PI * t),
        .scale = 1 - 0.45 * std::max(t - 0.7, 0.0) / 0.3,
        .opacity = t > 0.97 ? 0.0 : 1.0,
        .folderScale = t > 0.85 ? 1.08 : 1.0,
    };
}

Gtk::SizeRequestMode InstallPrompt::Icon::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void InstallPrompt::Icon::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? iconWidth : iconHeight;
}

void InstallPrompt::Icon::size_allocate_vfunc(int, int, int)
{
    // Each part at its own size; the drawing places it.
    for (Gtk::Widget* child : { m_folder, static_cast<Gtk::Widget*>(m_mark) }) {
        if (!child)
            continue;
        int ignored = 0, width = 0, height = 0;
        // Only the natural sizes are kept; the height is asked for the width just found.
        child->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, width, ignored, ignored);
        child->measure(Gtk::Orientation::VERTICAL, width, ignored, height, ignored, ignored);
        child->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }
}

void InstallPrompt::Icon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    if (!m_folder)
        return;
    double cx = get_width() / 2.0;
    double cy = get_height() / 2.0;
    Pose now = pose(std::clamp(m_t.value(), 0.0, 1.0));
    // The folder grows a little as the mark lands.
    drawAt(*this, *m_folder, snapshot, cx + folderOffset, cy, now.folderScale, 1);
    // Painted after the folder, so the mark passes in front of it.
    drawAt(*this, *m_mark, snapshot, cx + now.x, cy + now.y, now.scale, now.opacity);
}

InstallPrompt::InstallPrompt(std::function<void()> dismiss, ApplicationsInstall::Dependencies installation, bool reduceMotion)
    : m_dismiss(std::move(dismiss))
    , m_installation(std::move(installation))
    , m_reduceMotion(reduceMotion)
{
    installAreaStylesheet("release-screens.css");
    add_css_class("vn-install-prompt");
    set_hexpand(true);
    set_vexpand(true);

    auto* backdrop = Gtk::make_managed<Gtk::Box>();
    backdrop->add_css_class("vn-install-prompt-backdrop");
    backdrop->set_hexpand(true);
    backdrop->set_vexpand(true);
    set_child(*backdrop);

    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
    card->add_css_class("vn-install-prompt-card");
    card->set_halign(Gtk::Align::CENTER);
    card->set_valign(Gtk::Align::CENTER);

    m_icon = Gtk::make_managed<Icon>();
    m_icon->set_halign(Gtk::Align::CENTER);
    card->append(*m_icon);
    card->append(*promptLabel(L("Installer Vantrel dans Applications ?"), uiFontName(FontWeight::semibold), 20));
    auto* explanation = promptLabel(L("Vantrel tourne depuis son dossier téléchargé. Installé, il se met à jour tout seul et retrouve vos réglages à chaque lancement."),
        uiFontName(FontWeight::regular), 13);
    explanation->add_css_class("vn-secondary");
    explanation->set_size_request(textWidth, -1);
    card->append(*explanation);
    m_failure = promptLabel(L("Impossible de copier : glissez le dossier Vantrel dans Applications depuis le gestionnaire de fichiers."),
        uiFontName(FontWeight::regular), 12);
    m_failure->add_css_class("vn-install-prompt-failure");
    m_failure->set_size_request(textWidth, -1);
    card->append(*m_failure);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    buttons->set_halign(Gtk::Align::CENTER);
    m_later = Gtk::make_managed<PillButton>("Plus tard", false, [this] {
        // The copy under way finishes what it started: the card stays.
        if (m_dismiss && !m_moving)
            m_dismiss();
    });
    buttons->append(*m_later);
    m_install = Gtk::make_managed<PillButton>("Installer", true, [this] { install(); });
    buttons->append(*m_install);
    card->append(*buttons);
    add_overlay(*card);

    // Gives the install button its title and hides the failure text before the first show.
    update();
    // Each showing restarts the flight from the left, and hiding stops the timer.
    signal_map().connect([this] { animate(); });
    signal_unmap().connect([this] { m_loop.disconnect(); });
}

InstallPrompt::~InstallPrompt()
{
    // The timer's callback holds a bare pointer to this prompt and must not outlive it.
    m_loop.disconnect();
}

double InstallPrompt::t() const
{
    return m_icon->t();
}

void InstallPrompt::update()
{
    std::string title = m_moving ? L("Installation…") : L("Installer");
    m_install->label().set_text(title);
    setAccessibleName(*m_install, title);
    m_failure->set_visible(m_failed);
}

// Plays one flight and books the next. The flight takes 1.4 s and the timer 2.4 s, which leaves a
// second of rest with the mark in the folder. Dropping the old timer first keeps a single loop
// running, however often this is called.
void InstallPrompt::animate()
{
    m_loop.disconnect();
    // At time 1 the mark has opacity 0 and the folder its enlarged scale of 1.08; no timer is
    // started.
    if (m_reduceMotion) {
        // The mark rests in the folder.
        m_icon->time().setValue(1);
        return;
    }
    m_icon->time().setValue(0);
    m_icon->time().animateTo(1, TimedCurve { flight, CubicBezier::easeInOut() });
    m_loop = Glib::signal_timeout().connect(
        [this] {
            // During an installation the loop ends here with the icon at rest; install() starts it
            // again after a failure.
            if (!m_moving)
                animate();
            return false;
        },
        static_cast<unsigned>(loop * 1000));
}

// The moving flag is set before the installer is called and stays set on success, so both buttons
// remain without effect from then on. Only a failure clears it, which allows another try.
void InstallPrompt::install()
{
    if (m_moving)
        return;
    m_moving = true;
    update();
    m_installation.install([this](bool installed) {
        if (installed)
            return;
        m_moving = false;
        m_failed = true;
        update();
        // A hidden card needs no loop: its next map starts one.
        if (get_mapped())
            animate();
    });
}

}
