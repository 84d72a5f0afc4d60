/*
 * Announces a major version over the whole window and starts its installation. The constructor
 * builds the column from the updater's current info, then follows the updater's signals, which
 * refresh the headline, the button's title and the progress bar. Two animated values run the
 * entrance each time the view is mapped: one fades and scales the content and settles the
 * backdrop, the other, started a little later, assembles the globe. The install button starts a
 * download whose callback does not depend on the view, so the installation goes on after the
 * screen has closed.
 */
#include "updates/MajorReleaseView.h"

#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/DecoratedBin.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/Stylesheets.h"
#include "design/HorizonWallpaper.h"
#include "design/Typography.h"
#include "design/VantrelGlobe.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "platform/Localize.h"
#include "updates/FixedWidth.h"
#include "updates/UpdateHighlights.h"
#include "updates/Updater.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace vantrel {

// Black, the sunset horizon filling the screen (a little larger until the
// screen has appeared), and the gradient that darkens towards the bottom.
class MajorReleaseView::Backdrop : public Gtk::Widget {
public:
    // The wallpaper may be missing; the black and the gradient are then drawn alone.
    Backdrop()
        : m_wallpaper(horizonWallpaperImage("coucher", false))
    {
        set_hexpand(true);
        set_vexpand(true);
        add_css_class("vn-major-release-backdrop");
    }

    bool hasWallpaper() const { return static_cast<bool>(m_wallpaper); }

    void setAppearance(double appear)
    {
        m_appear = appear;
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto* s = snapshot->gobj();
        double width = get_width();
        double height = get_height();
        auto bounds = drawing::rect(0, 0, width, height);
        GdkRGBA black { 0, 0, 0, 1 };
        gtk_snapshot_append_color(s, &black, &bounds);
        if (m_wallpaper && width > 0 && height > 0) {
            double textureWidth = m_wallpaper->get_intrinsic_width();
            double textureHeight = m_wallpaper->get_intrinsic_height();
            if (textureWidth > 0 && textureHeight > 0) {
                // Aspect kept, the overflow cut; 1.08 before the screen has
                // appeared, settling to 1.
                double fill = std::max(width / textureWidth, height / textureHeight);
                // An appearance of 0 gives 1.08, 0.5 gives 1.04 and 1 gives 1. The scale
                // multiplies the covering factor: a 1600 by 1200 picture in a 1600 by 900 window
                // has a factor of 1 and ends 1600 by 1200.
                double scale = 1.08 - 0.08 * std::clamp(m_appear, 0.0, 1.2);
                double drawnWidth = textureWidth * fill * scale;
                double drawnHeight = textureHeight * fill * scale;
                // Centred, so the offsets turn negative where the picture overflows: (900 - 1200)
                // / 2 = -150 in that example. The clip cuts the rest.
                auto picture = drawing::rect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
                gtk_snapshot_push_clip(s, &bounds);
                gtk_snapshot_push_opacity(s, 0.9);
                gtk_snapshot_append_texture(s, m_wallpaper->gobj(), &picture);
                // Closes the opacity, then the clip, in the reverse order of the pushes.
                gtk_snapshot_pop(s);
                gtk_snapshot_pop(s);
            }
        }
        drawing::linearGradient(s, bounds,
            LinearGradient::evenlySpaced({ Color { 0, 0, 0, 0.25 }, Color { 0, 0, 0, 0.7 } }, UnitPoint::top(), UnitPoint::bottom()));
    }

private:
    Glib::RefPtr<Gdk::Texture> m_wallpaper;
    double m_appear { 0 };
};

namespace {

// Downloading and installing look the same on this screen: one title, one progress bar, and no new
// start.
bool isPreparing(const UpdateState& state)
{
    return state.is(UpdateState::Case::downloading) || state.is(UpdateState::Case::installing);
}

Gtk::Label* whiteLabel(const std::string& text, const std::string& face, double size)
{
    return wrappingLabel(text, face, size, Gtk::Align::CENTER);
}

}

// The release's own title wins; otherwise the name is followed by the version, or by nothing when
// there is no info.
std::string MajorReleaseView::headline(const Updater& updater)
{
    const auto& info = updater.info.get();
    if (info && info->title)
        return *info->title;
    return L("Vantrel ") + (info ? info->version : std::string());
}

std::string MajorReleaseView::installTitle(const Updater& updater)
{
    const auto& info = updater.info.get();
    return L("Installer Vantrel ") + (info ? info->version : std::string());
}

MajorReleaseView::MajorReleaseView(Updater& updater, std::function<void()> installAction)
    : m_updater(updater)
    , m_installAction(std::move(installAction))
{
    installAreaStylesheet("release-screens.css");
    add_css_class("vn-major-release");
    setColorScheme(*this, ColorScheme::dark);
    set_hexpand(true);
    set_vexpand(true);

    m_backdrop = Gtk::make_managed<Backdrop>();
    set_child(*m_backdrop);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
    column->add_css_class("vn-major-release-content");
    column->set_margin(24);

    m_globe = Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look {
        .size = globeSize, .assemble = 0, .shine = -1, .reflection = true, .shadow = true, .rim = true });
    m_globe->set_halign(Gtk::Align::CENTER);
    m_globe->set_can_target(false);
    column->append(*m_globe);

    // Tracking 2 points, in Pango units of 1/1024 point.
    auto* eyebrow = Gtk::make_managed<Gtk::Label>();
    std::string upper = Glib::ustring(L("Une nouvelle version arrive")).uppercase();
    // The text is escaped after the uppercasing: the other way round, an entity such as "&amp;"
    // would become "&AMP;" and break the markup.
    setMarkupInFont(*eyebrow, "<span letter_spacing=\"2048\">" + Glib::Markup::escape_text(upper) + "</span>", "Unbounded-Medium", 13);
    eyebrow->set_opacity(0.75);
    eyebrow->set_halign(Gtk::Align::CENTER);
    column->append(*eyebrow);

    m_headline = whiteLabel(headline(updater), "Unbounded-Bold", 52);
    m_headline->set_max_width_chars(40);
    column->append(*m_headline);

    // Highlights take precedence, and an empty list counts as none and falls back to the notes.
    // With neither, nothing is added and both accessors return null.
    if (const auto& info = updater.info.get()) {
        if (info->highlights && !info->highlights->empty()) {
            m_highlights = Gtk::make_managed<UpdateHighlights>(*info->highlights, true);
            m_highlights->set_margin(26);
            m_highlights->set_halign(Gtk::Align::START);
            auto* panel = Gtk::make_managed<Gtk::Box>();
            panel->add_css_class("vn-major-release-panel");
            panel->append(*m_highlights);
            auto* sized = Gtk::make_managed<FixedWidth>(highlightsWidth, *panel);
            sized->set_halign(Gtk::Align::CENTER);
            column->append(*sized);
        } else if (info->notes) {
            m_notes = whiteLabel(*info->notes, uiFontName(FontWeight::regular), 16);
            m_notes->set_opacity(0.85);
            auto* sized = Gtk::make_managed<FixedWidth>(notesWidth, *m_notes);
            sized->set_halign(Gtk::Align::CENTER);
            column->append(*sized);
        }
    }

    m_buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_buttons->set_halign(Gtk::Align::CENTER);
    m_later = Gtk::make_managed<Gtk::Button>(L("Plus tard"));
    m_later->set_valign(Gtk::Align::CENTER);
    VnQuietButtonStyle::apply(*m_later);
    setAccessibleName(*m_later, L("Plus tard"));
    m_later->signal_clicked().connect([this] { m_updater.dismiss(); });
    m_buttons->append(*m_later);
    m_install = Gtk::make_managed<Gtk::Button>();
    m_installLabel = Gtk::make_managed<Gtk::Label>();
    m_install->set_child(*m_installLabel);
    m_install->set_valign(Gtk::Align::CENTER);
    VnPrimaryButtonStyle::apply(*m_install, false);
    m_install->signal_clicked().connect([this] { install(); });
    m_buttons->append(*m_install);
    column->append(*m_buttons);

    m_progress = Gtk::make_managed<Gtk::ProgressBar>();
    m_progress->add_css_class("vn-major-release-progress");
    m_progress->set_size_request(progressWidth, -1);
    m_progress->set_halign(Gtk::Align::CENTER);
    setAccessibleName(*m_progress, L("Préparation…"));
    column->append(*m_progress);

    // Only the column goes into this bin, so it fades and scales apart from the backdrop behind
    // it.
    m_content = Gtk::make_managed<DecoratedBin>();
    m_content->setChild(column);
    m_content->set_halign(Gtk::Align::CENTER);
    m_content->set_valign(Gtk::Align::CENTER);
    add_overlay(*m_content);

    // The updater can outlive this view, so these connections are kept and dropped in the
    // destructor. The updater itself is held by reference and must outlive the view.
    m_connections += updater.state.changed().connect([this] { updateState(); });
    m_connections += updater.progress.changed().connect([this] { updateState(); });
    m_connections += updater.info.changed().connect([this] {
        m_headline->set_text(headline(m_updater));
        updateState();
    });
    updateState();

    m_appear.changed().connect([this] { updateAppearance(); });
    m_rise.changed().connect([this] {
        double rise = m_rise.value();
        // The second argument stays at -1 until the globe is practically assembled: 0.998 still
        // passes -1, 0.999 passes 1.
        m_globe->animateTo(rise, rise >= 0.999 ? 1 : -1);
    });
    updateAppearance();
    // Its state starts afresh each time it shows.
    signal_map().connect([this] {
        // Both values go back to 0 before any animation starts, so a second showing does not begin
        // from the finished state.
        m_appear.setValue(0);
        m_rise.setValue(0);
        m_globe->animateTo(0, -1);
        m_appear.animateTo(1, appearSpring);
        m_delay.disconnect();
        // The globe starts 300 ms after the content. The timer runs once and is stored so that
        // hiding or destroying the view can cancel it.
        m_delay = Glib::signal_timeout().connect(
            [this] {
                m_rise.animateTo(1, riseSpring);
                return false;
            },
            static_cast<unsigned>(riseDelay * 1000));
    });
    signal_unmap().connect([this] { m_delay.disconnect(); });
}

MajorReleaseView::~MajorReleaseView()
{
    // The timer and the updater's signals call back with a bare pointer to this view, so both are
    // cut before its members go.
    m_delay.disconnect();
    m_connections.clear();
}

bool MajorReleaseView::hasWallpaper() const
{
    return m_backdrop->hasWallpaper();
}

// Brings the button and the bar in line with the updater; it can be called at any time, since it
// reads everything afresh. The title is set twice because the accessible name does not follow the
// label here. The fraction is held to 0 to 1.
void MajorReleaseView::updateState()
{
    const auto& state = m_updater.state.get();
    bool preparing = isPreparing(state);
    std::string title = preparing ? L("Préparation…") : installTitle(m_updater);
    m_installLabel->set_text(title);
    setAccessibleName(*m_install, title);
    m_progress->set_visible(preparing);
    m_progress->set_fraction(std::clamp(m_updater.progress.get(), 0.0, 1.0));
}

// An appearance of 0 gives scale 0.96 and opacity 0; 0.5 gives 0.98 and 0.5. The spring may
// overshoot: 1.05 gives a scale of 1.002, while the opacity is held at 1.
void MajorReleaseView::updateAppearance()
{
    double appear = m_appear.value();
    m_content->setContentScale(0.96 + 0.04 * appear);
    m_content->setContentOpacity(std::clamp(appear, 0.0, 1.0));
    m_backdrop->setAppearance(appear);
}

// Starts the download unless one is running, and installs when it succeeds. The view's own flag is
// raised before the call, so a second press is refused even if the updater's state has not changed
// yet.
void MajorReleaseView::install()
{
    // A press while a download runs (this screen's or the updater's own)
    // starts nothing: the running one installs when it is verified.
    if (*m_preparing || m_updater.isDownloading() || isPreparing(m_updater.state.get()))
        return;
    *m_preparing = true;
    // The callback captures no pointer to the view: it takes the updater by reference, a copy of
    // the action and a share of the flag, which all remain usable once the view is destroyed. The
    // updater must still exist when it runs.
    Updater& updater = m_updater;
    auto action = m_installAction;
    // The install follows the download even when the screen has gone.
    updater.download([&updater, action, preparing = m_preparing](bool staged) {
        *preparing = false;
        // The flag is already lowered here, so after a failed download the button works again.
        if (!staged)
            return;
        if (action)
            action();
        else
            updater.installAndRelaunch(true);
    });
}

}
