/*
 * Edits one site's Boost through switches, a zoom slider and a CSS field, with m_boost as the
 * single copy that the controls display. Each control's handler copies m_boost, alters one field
 * and hands the result to change, which shows, stores and applies it. showBoost writes the values
 * back into the controls, with m_showing raised so that their signals are not taken for user
 * edits. The host is read once, at construction, so the panel keeps editing the same site even if
 * the tab moves on.
 */
#include "pagetools/BoostPanel.h"

#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "library/BoostStore.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"
#include "web/BoostApplication.h"
#include "web/WebTabController.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

Gtk::Box* labelWithSymbol(const std::string& title, const char* symbol, double size)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    auto* image = Gtk::make_managed<SymbolImage>(symbol, size, FontWeight::regular);
    image->set_valign(Gtk::Align::CENTER);
    box->append(*image);
    box->append(*makeLabel(title, uiFontName(FontWeight::regular), size));
    return box;
}

}

std::string BoostPanel::zoomText(double zoom)
{
    // Whole percent, cut towards zero; the small allowance keeps a factor
    // such as 1.15, which a double holds as 1.1499…, at 115 %.
    auto percent = static_cast<long>(std::trunc(zoom * 100 + 1e-6));
    return std::to_string(percent) + " %";
}

// Rounds to a whole number of steps, then divides by 20 rather than multiplying by 0.05. For 1.13:
// 22.6 steps round to 23, and 23 / 20 gives the double nearest 1.15, whereas 23 × 0.05 lands
// slightly above it. The zoom handler relies on this when it compares with ==. Values outside the
// range are clamped: 0.66 becomes 0.65, then 0.7.
double BoostPanel::steppedZoom(double value)
{
    double stepped = std::round(value / zoomStep) / (1 / zoomStep);
    return std::clamp(stepped, smallestZoom, largestZoom);
}

BoostPanel::BoostPanel(std::shared_ptr<BrowserTab> tab, BoostStore& boosts)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_tab(tab)
    , m_boosts(boosts)
{
    add_css_class("vn-boost-panel");
    set_margin(16);
    // The margin of 16 on each side is taken off, so the panel fills its 330 in all: 298 plus 32.
    set_size_request(width - 32, -1);
    if (tab && tab->url.get()) {
        if (auto host = tab->url.get()->host())
            m_host = BoostStore::hostKey(*host);
    }
    // Without a host or a stored entry, editing starts from a default Boost.
    m_boost = m_boosts.boost(m_host.empty() ? std::nullopt : std::optional<std::string>(m_host)).value_or(Boost {});

    // Header: the badge, the titles and the reset link (clear of the
    // sheet's close button).
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* badge = Gtk::make_managed<SymbolImage>("wand.and.stars", 16, FontWeight::semibold);
    badge->add_css_class("vn-boost-badge");
    badge->set_size_request(34, 34);
    badge->set_valign(Gtk::Align::CENTER);
    header->append(*badge);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles->set_valign(Gtk::Align::CENTER);
    titles->append(*makeLabel("Boost", uiFontName(FontWeight::semibold), 15));
    titles->append(*makeLabel(m_host, uiFontName(FontWeight::regular), 11.5, "vn-secondary"));
    titles->set_hexpand(true);
    header->append(*titles);
    auto* resetLabel = makeLabel(L("Réinitialiser"), uiFontName(FontWeight::regular), 11.5);
    m_reset = Gtk::make_managed<Gtk::Button>();
    m_reset->set_child(*resetLabel);
    m_reset->add_css_class("vn-link-button");
    m_reset->set_has_frame(false);
    m_reset->set_valign(Gtk::Align::CENTER);
    m_reset->set_margin_end(28);
    setAccessibleName(*m_reset, L("Réinitialiser"));
    m_reset->signal_clicked().connect([this] { reset(); });
    header->append(*m_reset);
    append(*header);

    m_dark = makeSwitchRow("Mode sombre forcé", "moon.fill", &Boost::dark);
    m_readable = makeSwitchRow("Police lisible et aérée", "textformat", &Boost::readable);
    m_calm = makeSwitchRow("Masquer les distractions", "eye.slash", &Boost::calm);

    // Zoom row.
    auto* zoomRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* zoomTitle = labelWithSymbol(L("Taille"), "textformat.size", 13);
    zoomTitle->set_size_request(80, -1);
    zoomRow->append(*zoomTitle);
    m_zoom = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
    // The range is set before the handler is connected. Raising the scale's initial 0 to 0.7 emits
    // a value change, which would otherwise be taken for an edit while the label and the CSS field
    // do not exist yet.
    m_zoom->set_range(smallestZoom, largestZoom);
    m_zoom->set_increments(zoomStep, zoomStep * 2);
    m_zoom->set_draw_value(false);
    m_zoom->set_hexpand(true);
    setAccessibleName(*m_zoom, L("Taille"));
    m_zoom->signal_value_changed().connect([this] {
        if (m_showing)
            return;
        double zoom = steppedZoom(m_zoom->get_value());
        // Small movements stay on the same step and change nothing. From 1.0, a slider at 1.02
        // still rounds to 1.0, while 1.03 rounds to 1.05, and change then moves the slider onto
        // that step.
        if (zoom == m_boost.zoom) {
            m_zoomLabel->set_text(zoomText(zoom));
            return;
        }
        Boost next = m_boost;
        next.zoom = zoom;
        change(next);
    });
    zoomRow->append(*m_zoom);
    m_zoomLabel = makeLabel("", uiFontName(FontWeight::regular), 11.5, "vn-tabular");
    m_zoomLabel->set_size_request(44, -1);
    m_zoomLabel->set_xalign(1);
    zoomRow->append(*m_zoomLabel);
    append(*zoomRow);

    // Custom CSS.
    auto* cssColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    cssColumn->append(*makeLabel(L("CSS personnalisé"), uiFontName(FontWeight::semibold), 11, "vn-secondary"));
    m_css = Gtk::make_managed<Gtk::TextView>();
    m_css->set_monospace(true);
    m_css->add_css_class("vn-boost-css");
    m_css->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_css->set_left_margin(6);
    m_css->set_right_margin(6);
    m_css->set_top_margin(6);
    m_css->set_bottom_margin(6);
    setAccessibleName(*m_css, L("CSS personnalisé"));
    m_css->get_buffer()->signal_changed().connect([this] {
        if (m_showing)
            return;
        Boost next = m_boost;
        next.css = m_css->get_buffer()->get_text();
        change(next);
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_size_request(-1, 80);
    scroller->add_css_class("vn-boost-css-frame");
    scroller->set_child(*m_css);
    cssColumn->append(*scroller);
    append(*cssColumn);

    auto* footer = makeLabel(L("Le Boost s'applique à chaque visite de ce site, sur cet ordinateur."), uiFontName(FontWeight::regular), 10.5, "vn-tertiary");
    footer->set_wrap(true);
    // A label that ellipsizes or is held to one line would cut this sentence instead of wrapping
    // it, so both are turned off.
    footer->set_ellipsize(Pango::EllipsizeMode::NONE);
    footer->set_single_line_mode(false);
    append(*footer);

    // Comes last because showBoost writes to every control without testing the pointers.
    showBoost();
}

BoostPanel::~BoostPanel() = default;

// The member pointer tells the shared handler which flag of the Boost to write, so one method
// serves all the switches. The row is appended to the panel here, which makes the order of the
// calls the order on screen. The title is passed untranslated.
Gtk::Switch* BoostPanel::makeSwitchRow(const char* title, const char* symbol, bool Boost::*field)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* label = labelWithSymbol(L(title), symbol, 13);
    label->set_hexpand(true);
    row->append(*label);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*toggle, L(title));
    toggle->property_active().signal_changed().connect([this, toggle, field] {
        if (m_showing)
            return;
        Boost next = m_boost;
        next.*field = toggle->get_active();
        change(next);
    });
    row->append(*toggle);
    append(*row);
    return toggle;
}

void BoostPanel::showBoost()
{
    m_showing = true;
    m_dark->set_active(m_boost.dark);
    m_readable->set_active(m_boost.readable);
    m_calm->set_active(m_boost.calm);
    m_zoom->set_value(m_boost.zoom);
    m_zoomLabel->set_text(zoomText(m_boost.zoom));
    // set_text replaces the whole buffer and would move the caret. While the user types, the
    // buffer already equals m_boost.css, so it is left untouched.
    if (std::string(m_css->get_buffer()->get_text()) != m_boost.css)
        m_css->get_buffer()->set_text(m_boost.css);
    // The reset link is offered only when there is something to reset.
    m_reset->set_visible(!m_boost.isNeutral());
    m_showing = false;
}

void BoostPanel::change(const Boost& boost)
{
    // An equal Boost stops here, so nothing is stored or applied again.
    if (boost == m_boost)
        return;
    // m_boost is updated first because showBoost reads from it. The controls are refreshed even
    // without a host; only storing and applying need one.
    m_boost = boost;
    showBoost();
    if (m_host.empty())
        return;
    m_boosts.setBoost(m_boost, m_host);
    auto tab = m_tab.lock();
    // A closed tab, or a controller of another kind, ends in a null pointer here: the Boost is
    // then stored but not applied to a page.
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    if (controller && !controller->isTornDown())
        applyBoost(*controller, m_boost);
}

// Goes through change, so the default values reach the controls, the store and the page the same
// way as an edit.
void BoostPanel::reset()
{
    change(Boost {});
}

}
