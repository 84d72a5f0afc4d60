/*
 * Builds one list row as a horizontal box with two buttons side by side: a flat main one that
 * carries the icon, texts and badge, and a small remove one. The constructor makes all widgets
 * once from the content; later only the hover state changes. A motion controller on the whole row
 * calls setHover, which keeps the CSS class and the remove button in step.
 */
#include "pages/LibraryRow.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "pages/PageFavicon.h"
#include "pages/PageLabels.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"

#include <gtkmm/eventcontrollermotion.h>

namespace vantrel {

// `reference` counts only for relative dates and `timeZone` only for times of day; without a date
// the result is empty.
std::string LibraryRow::dateText(const LibraryRowContent& content, Date reference, const std::string& timeZone)
{
    if (!content.date)
        return {};
    return content.timeOnly ? timeOfDay(*content.date, timeZone) : relativeDate(*content.date, reference);
}

LibraryRow::LibraryRow(const LibraryRowContent& content, Date reference, const std::string& timeZone, std::function<void()> action,
    std::function<void()> remove)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4)
    , m_content(content)
{
    add_css_class("vn-library-row");
    set_size_request(-1, height);
    set_hexpand(true);

    m_main = Gtk::make_managed<Gtk::Button>();
    m_main->add_css_class("flat");
    m_main->add_css_class("vn-library-row-main");
    m_main->set_hexpand(true);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    label->set_margin_start(10);
    label->append(*Gtk::make_managed<PageFavicon>(content.host, content.title, 18));
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    texts->append(*pageLabel(content.title, FontWeight::medium, 12.5));
    auto* subtitle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    subtitle->append(*pageLabel(hostWithoutWww(content.host), FontWeight::regular, 10.5, TextTone::secondary));
    // The dot goes in only along with a date, so an undated row does not end in a stray separator.
    if (content.date) {
        subtitle->append(*pageLabel(L("·"), FontWeight::regular, 10.5, TextTone::secondary));
        subtitle->append(*pageLabel(dateText(content, reference, timeZone), FontWeight::regular, 10.5, TextTone::secondary));
    }
    texts->append(*subtitle);
    label->append(*texts);
    if (content.badge) {
        auto* badge = pageLabel(*content.badge, FontWeight::semibold, 10);
        badge->add_css_class("vn-library-row-badge");
        badge->set_valign(Gtk::Align::CENTER);
        badge->set_margin_start(4);
        label->append(*badge);
    }
    m_main->set_child(*label);
    // An untitled entry is announced by its host, so the button still has a name.
    setAccessibleName(*m_main, content.title.empty() ? hostWithoutWww(content.host) : content.title);
    m_main->signal_clicked().connect(std::move(action));
    append(*m_main);

    // A sibling of the main button, not its child, so that a click here does not also run
    // `action`.
    m_remove = symbolButton("xmark", "Retirer", 9.5, std::move(remove));
    m_remove->add_css_class("vn-library-row-remove");
    m_remove->set_size_request(26, 26);
    m_remove->set_margin_end(6);
    append(*m_remove);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    // Sets the resting state; it has to come after m_remove is made, since setHover uses it.
    setHover(false);
}

void LibraryRow::setHover(bool hover)
{
    // Opacity leaves the layout alone: the hidden button keeps its 26 pixels and the title does
    // not shift on hover.
    m_hover = hover;
    if (hover)
        add_css_class("vn-hover");
    else
        remove_css_class("vn-hover");
    // Hidden, the button is not there for the pointer either.
    m_remove->set_opacity(hover ? 1 : 0);
    m_remove->set_can_target(hover);
}

}
