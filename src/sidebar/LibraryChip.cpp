/*
 * Draws a button for one library section with an illustration, a title and a count badge. The
 * owner passes the click action once and then calls update() with a new count and active flag; the
 * chip follows no store itself. Active state and hover are kept apart and meet in updateLevel(),
 * which picks the surface level from both.
 */
#include "sidebar/LibraryChip.h"

#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/Illustration.h"
#include "design/PressableStyle.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>

namespace vantrel {

LibraryChip::LibraryChip(LibrarySection section, int64_t count, bool active, std::function<void()> action)
    : m_section(section)
{
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-library-chip");
    PressableStyle::apply(*this);
    set_hexpand(true);
    m_surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::field, 11);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    row->set_margin_start(10);
    row->set_margin_end(7);
    row->set_size_request(-1, 34);
    m_illustration = Gtk::make_managed<Illustration>(illustration(section), 17);
    m_illustration->set_valign(Gtk::Align::CENTER);
    row->append(*m_illustration);
    auto* label = makeLabel(title(section), uiFontName(FontWeight::medium), 12.5);
    label->set_hexpand(true);
    label->set_valign(Gtk::Align::CENTER);
    row->append(*label);
    m_badge = makeLabel("", uiFontName(FontWeight::semibold), 10, "vn-library-badge");
    m_badge->set_xalign(0.5);
    m_badge->set_valign(Gtk::Align::CENTER);
    // A minimum size: one digit sits centred in it, and "99+" can widen it.
    m_badge->set_size_request(18, 16);
    row->append(*m_badge);
    m_surface->setChild(row);
    set_child(*m_surface);
    setAccessibleName(*this, title(section));
    setTooltip(*this, title(section));

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    // The action is moved into the signal, which owns it from here on; the chip keeps no copy.
    signal_clicked().connect(std::move(action));
    // Comes last because it writes to the badge and the surface made above.
    update(count, active);
}

std::string LibraryChip::title(LibrarySection section)
{
    switch (section) {
    case LibrarySection::notebook:
        return L("Notebook");
    case LibrarySection::logbook:
        return L("Logbook");
    case LibrarySection::history:
        return L("Historique");
    case LibrarySection::bookmarks:
        return L("Signets");
    }
    // Reached only by a value outside the enum; the cases have no default, so a compiler can warn
    // of a section left out.
    return {};
}

std::string LibraryChip::illustration(LibrarySection section)
{
    switch (section) {
    case LibrarySection::notebook:
        return "ill-livre";
    case LibrarySection::logbook:
        return "ill-calendrier";
    case LibrarySection::history:
        return "ill-globe";
    case LibrarySection::bookmarks:
        return "ill-etoile";
    }
    return {};
}

std::optional<std::string> LibraryChip::badgeText(int64_t count)
{
    // So 0 and negative counts give no badge, 99 gives "99", and 100 gives "99+".
    if (count < 1)
        return std::nullopt;
    if (count >= 100)
        return std::string("99+");
    return std::to_string(count);
}

void LibraryChip::update(int64_t count, bool active)
{
    m_active = active;
    auto badge = badgeText(count);
    m_badge->set_text(badge.value_or(""));
    // Hidden rather than left as an empty pill when there is no count.
    m_badge->set_visible(badge.has_value());
    updateLevel();
}

std::optional<std::string> LibraryChip::shownBadge() const
{
    // Reads the widget itself, so it reports what is drawn and not the last count passed in.
    if (!m_badge->get_visible())
        return std::nullopt;
    return std::string(m_badge->get_text());
}

void LibraryChip::setHover(bool hover)
{
    m_hover = hover;
    m_illustration->set_opacity(1);
    if (hover)
        m_illustration->add_css_class("vn-tilted");
    else
        m_illustration->remove_css_class("vn-tilted");
    updateLevel();
}

void LibraryChip::updateLevel()
{
    // Active wins over hover: a selected chip does not change level under the pointer, though its
    // illustration still tilts.
    m_surface->setLevel(m_active ? ChromeLevel::selected : m_hover ? ChromeLevel::hover : ChromeLevel::field);
}

}
