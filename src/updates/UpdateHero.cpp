/*
 * Lays out and paints a fixed-height banner from three children it parents itself: a star field, a
 * globe and a text column. One animated value drives the globe: each change updates the globe's
 * own animation and asks for a new allocation, which places it from that value. Mapping the widget
 * resets the value and starts a short timer before the spring runs. Since no container owns the
 * children, release() must unparent them before the widget goes away.
 */
#include "updates/UpdateHero.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/TileStars.h"
#include "design/VantrelGlobe.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "updates/UpdateIllustration.h"
#include "updates/UpdatePresentation.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

UpdateHero::UpdateHero(std::string version, UpdateKind kind, double height)
    : m_version(std::move(version))
    , m_kind(kind)
    , m_height(height)
{
    add_css_class("vn-update-hero");
    set_overflow(Gtk::Overflow::HIDDEN);
    const auto& look = kindPresentation(kind);
    double h = height;

    m_stars = Gtk::make_managed<TileStars>(h);
    m_stars->set_parent(*this);
    m_stars->set_opacity(0.7);

    m_globe = Gtk::make_managed<VantrelGlobe>(0.95 * h, 0, -1, true, true, true);
    m_globe->set_can_target(false);
    m_globe->set_parent(*this);

    m_texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    m_texts->add_css_class("vn-update-hero-texts");
    auto* kindRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    kindRow->set_opacity(0.8);
    auto* picture = makeUpdateIllustration(look.illustration, 16);
    picture->set_valign(Gtk::Align::CENTER);
    kindRow->append(*picture);
    m_kindLabel = Gtk::make_managed<Gtk::Label>();
    // Upper-cased before escaping; the other way round, "&amp;" would become "&AMP;", which Pango
    // markup does not know.
    std::string upper = Glib::ustring(L(look.label)).uppercase();
    // Tracking 1.2 points, in Pango units of 1/1024 point.
    setMarkupInFont(*m_kindLabel, "<span letter_spacing=\"1229\">" + Glib::Markup::escape_text(upper) + "</span>", "Unbounded-Medium", 9.5);
    m_kindLabel->set_xalign(0);
    kindRow->append(*m_kindLabel);
    m_texts->append(*kindRow);
    m_title = Gtk::make_managed<Gtk::Label>(formatL("Vantrel %@", { m_version }));
    applyFont(*m_title, "Unbounded-Bold", 0.24 * h);
    m_title->set_xalign(0);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    m_texts->append(*m_title);
    m_texts->set_parent(*this);

    m_rise.changed().connect([this] {
        m_globe->animateTo(m_rise.value(), -1);
        // A new allocation is enough, since the rise moves the globe but leaves the banner's own
        // size unchanged.
        queue_allocate();
    });
    // The globe rises every time the header appears.
    signal_map().connect([this] {
        // Drops a timer left from an earlier appearance, so the rise is not started twice.
        m_delay.disconnect();
        m_rise.setValue(0);
        m_globe->animateTo(0, -1);
        m_delay = Glib::signal_timeout().connect(
            [this] {
                m_rise.animateTo(1, riseSpring);
                // Ends the timer after one run.
                return false;
            },
            static_cast<unsigned>(riseDelay * 1000));
    });
    // A header hidden during the delay does not start its rise out of sight.
    signal_unmap().connect([this] { m_delay.disconnect(); });
    m_destroyConnection = signal_destroy().connect([this] { release(); });
}

UpdateHero::~UpdateHero()
{
    // Disconnected first, so that destroying the widget cannot call release() on a partly
    // destroyed object.
    m_destroyConnection.disconnect();
    m_delay.disconnect();
    // The GTK object may already be gone, and its children with it.
    if (gobj())
        release();
}

// May run twice, from the destroy signal and from the destructor; clearing the pointers makes the
// second run do nothing.
void UpdateHero::release()
{
    m_delay.disconnect();
    if (m_stars)
        m_stars->unparent();
    if (m_globe)
        m_globe->unparent();
    if (m_texts)
        m_texts->unparent();
    m_stars = nullptr;
    m_globe = nullptr;
    m_texts = nullptr;
}

Gtk::SizeRequestMode UpdateHero::get_request_mode_vfunc() const
{
    // The height does not depend on the width, so GTK need not measure one for the other.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void UpdateHero::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = static_cast<int>(std::lround(m_height));
        return;
    }
    int textMinimum = 0, textNatural = 0, ignored = 0;
    if (m_texts)
        m_texts->measure(orientation, -1, textMinimum, textNatural, ignored, ignored);
    int padding = static_cast<int>(std::lround(0.28 * m_height));
    // The minimum leaves the text out, so a long title is ellipsized instead of widening the
    // parent. At height 130 it is 0.28 * 130, rounded to 36.
    minimum = padding;
    natural = textNatural + padding;
}

void UpdateHero::size_allocate_vfunc(int width, int height, int)
{
    if (!m_texts)
        return;
    double h = m_height;
    // A square on the longer side covers the banner: 340 by 130 gives the stars 340 by 340, and
    // the clip in snapshot_vfunc() cuts the rest.
    int starSide = std::max(width, height);
    m_stars->size_allocate(Gtk::Allocation(0, 0, starSide, starSide), -1);

    double side = 0.95 * h;
    double rise = m_rise.value();
    // For 340 by 130 the side is 123.5 and x is 340 - 23.4 - 123.5 + 19.5 = 212.6. Fully risen, y
    // is 29.9, so the globe runs past the lower edge; at rise 0 it sits 41.6 lower.
    double x = width - 0.18 * h - side + 0.15 * h;
    double y = height + 0.18 * h - side + 0.32 * h * (1 - rise);
    m_globe->size_allocate(Gtk::Allocation(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(side), static_cast<int>(side)), -1);

    int padding = static_cast<int>(std::lround(0.14 * h));
    int minimum = 0, natural = 0, ignored = 0;
    m_texts->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // The lower bound is itself capped at the available width, because std::clamp is undefined
    // when its low bound exceeds its high one. At 340 by 130 the padding is 18, leaving 304.
    int textWidth = std::clamp(natural, std::min(minimum, std::max(0, width - 2 * padding)), std::max(0, width - 2 * padding));
    int textMinimumHeight = 0, textHeight = 0;
    m_texts->measure(Gtk::Orientation::VERTICAL, textWidth, textMinimumHeight, textHeight, ignored, ignored);
    // Anchored to the bottom, so a taller text grows upwards until it reaches the top edge.
    m_texts->size_allocate(Gtk::Allocation(padding, std::max(0, height - padding - textHeight), textWidth, textHeight), -1);
}

void UpdateHero::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    double width = get_width();
    double height = get_height();
    auto bounds = drawing::rect(0, 0, width, height);
    // Stars and globe are allocated beyond the banner and would otherwise paint outside it; the
    // pop at the end must match this push.
    gtk_snapshot_push_clip(s, &bounds);
    drawing::linearGradient(s, bounds, nightGradient());
    Color accent = Color::fromHex(kindPresentation(m_kind).accent);
    // The glow is painted after the night gradient and before the children, so it lies behind
    // stars, globe and text.
    drawing::radialGradient(s, bounds, UnitPoint { 0.78, 0.9 }, 1.6 * m_height, accent.withOpacity(0.55), accent.withOpacity(0));
    if (m_stars)
        snapshot_child(*m_stars, snapshot);
    if (m_globe)
        snapshot_child(*m_globe, snapshot);
    if (m_texts)
        snapshot_child(*m_texts, snapshot);
    gtk_snapshot_pop(s);
}

}
